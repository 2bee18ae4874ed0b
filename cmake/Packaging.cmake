# What `cmake --install` installs, and the Debian package cpack makes of it
# (docs/deploying.md, "Installing the tools and the launcher").
#
#   <bindir>/vantor-sign-installer        tools/sign-installer    (component deployer)
#   <bindir>/vantor-make-bundle           tools/make-bundle       (component deployer)
#   <libexecdir>/vantor/verify-installer  the verifier of this build, with its held root
#                                                                 (component deployer)
#   <libexecdir>/vantor/launcher          an installed app's main executable, and
#   <libexecdir>/vantor/libvantor-launcher-alert.so   its alert part beside it
#                                         (component launcher): what a runtime's
#                                         Application Installer copies into
#                                         <Name>.app/Contents/MacOS
#   <includedir>/vantor/ObjectRuntime.h   the object runtime a framework builds against
#                                         (component development)
#   <docdir>/*.md, images/                README.md and docs/ (component doc)
#
# The bootstrapper is not installed: each deployer builds it with their own
# root and server and ships it inside "Install <Name>.app" (make-bundle).
# verify-installer is installed because sign-installer needs a verifier;
# it holds the root of the build that made the package, so a package for
# deployers is built with their release configure (docs/deploying.md).

# The guides go where Debian keeps a package's documents, under the package's
# name (GNUInstallDirs would take the project's, "Vantor"), unless the
# cache variable is given.
include(GNUInstallDirs)
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vantor")
  GNUInstallDirs_get_absolute_install_dir(CMAKE_INSTALL_FULL_DOCDIR CMAKE_INSTALL_DOCDIR DOCDIR)
endif()

# ---- the deployer's tools ----------------------------------------------

install(TARGETS verify-installer
  RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/vantor" COMPONENT deployer)

# sign-installer finds the installed verifier relative to its own folder; the
# path is written into the installed copy here, so the source copy keeps
# working from a checkout with --build.
file(RELATIVE_PATH _vantor_verifier_from_bin
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBEXECDIR}/vantor/verify-installer")
file(READ "${PROJECT_SOURCE_DIR}/tools/sign-installer" _vantor_sign_installer)
string(REPLACE "\ninstalled_verifier=\"\"\n" "\ninstalled_verifier=\"${_vantor_verifier_from_bin}\"\n"
       _vantor_sign_installer_installed "${_vantor_sign_installer}")
if(_vantor_sign_installer_installed STREQUAL _vantor_sign_installer)
  message(FATAL_ERROR "tools/sign-installer: no line installed_verifier=\"\" to fill in for the installed copy")
endif()
# Rewritten only when it changes, so an install is not redone for nothing.
file(WRITE "${PROJECT_BINARY_DIR}/packaging/vantor-sign-installer.new" "${_vantor_sign_installer_installed}")
file(COPY_FILE "${PROJECT_BINARY_DIR}/packaging/vantor-sign-installer.new"
     "${PROJECT_BINARY_DIR}/packaging/vantor-sign-installer" ONLY_IF_DIFFERENT)
file(REMOVE "${PROJECT_BINARY_DIR}/packaging/vantor-sign-installer.new")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/tools/sign-installer")

install(PROGRAMS "${PROJECT_BINARY_DIR}/packaging/vantor-sign-installer"
  DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT deployer)
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/make-bundle"
  DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME vantor-make-bundle COMPONENT deployer)

# ---- the launcher ------------------------------------------------------

# The launcher carries a copy of its alert part and works alone; the part is
# installed beside it all the same, because that is the layout an app's
# Contents/MacOS gets (the file beside is used first, and it is the one a
# product may update without relinking the launcher).
#
# The copy lives in a section that is not loaded, and a plain --strip-all
# removes such sections with llvm-strip (GNU strip keeps them): the launcher
# is therefore installed unstripped and stripped here with that section kept,
# whichever strip the build found. It links no library of the build tree, so
# it has no build path to remove.
install(PROGRAMS "$<TARGET_FILE:launcher>"
  DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/vantor" COMPONENT launcher)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all --keep-section=.vantor_launcher_alert
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/vantor/launcher\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT launcher)
install(TARGETS launcher_alert
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/vantor" COMPONENT launcher)

# ---- the object runtime's header -----------------------------------------

install(FILES "${PROJECT_SOURCE_DIR}/platform/include/vantor/ObjectRuntime.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vantor" COMPONENT development)

# ---- documentation ---------------------------------------------------------

install(FILES "${PROJECT_SOURCE_DIR}/README.md"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT doc)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT doc
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# ---- the Debian package ------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VENDOR "Brenmoor Systems")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Deployer tools and application launcher for the Brenmoor Vantor runtime")
set(CPACK_PACKAGE_DESCRIPTION
    "The tools that assemble and sign what the Vantor bootstrapper installs \
(vantor-make-bundle, vantor-sign-installer and the verifier of the build), the \
launcher that is the main executable of every installed application, with its \
alert part, the object-runtime header a runtime framework builds against, and \
the guides.")
set(CPACK_PACKAGE_CONTACT "Vantor team <vantor@brenmoor.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The programs go in without their debug information (the launcher's copy of
# its alert part is a section strip keeps).
set(CPACK_STRIP_FILES ON)
# The libraries of the installed programs, as dpkg-shlibdeps finds them; the
# tools' scripts call commands no program links: openssl (sign-installer),
# plistutil (make-bundle's check of Config.plist) and readelf (make-bundle's
# check that the bootstrapper still carries its GUI module).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openssl, libplist-utils, binutils")
# One package with everything: the components name the parts for
# `cmake --install --component`.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)

# ---- test ------------------------------------------------------------------

# The package made from this build and looked at as a user's machine gets it
# (cmake/package_test.sh): files, control fields, the unpacked tools run.
# The guide's list of packages is that of the build users get (GCC, which
# links with --as-needed); a sanitizer build made with clang links more of
# what Qt names (OpenGL), so there only the essential names are checked.
if(BUILD_TESTING)
  if(VANTOR_SANITIZE)
    set(_vantor_guide -)
  else()
    set(_vantor_guide "${PROJECT_SOURCE_DIR}/docs/deploying.md")
  endif()
  add_test(NAME package_test
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/package_test.sh"
            "${PROJECT_BINARY_DIR}" "${PROJECT_VERSION}" "${PROJECT_BINARY_DIR}/package-test"
            "${_vantor_guide}")
  set_tests_properties(package_test PROPERTIES LABELS package TIMEOUT 300)
endif()
