# Deployment inputs (see the README, "Deploying"). Every value is a cache
# variable so a deployer sets it with -D on the cmake command line.

set(VANTOR_DEMO_ROOT_CERT "${PROJECT_SOURCE_DIR}/demo-pki/DEMO-KEYS-root-ca.cert.der")

set(VANTOR_ROOT_CERT_DER "${VANTOR_DEMO_ROOT_CERT}" CACHE FILEPATH
    "DER file of the self-signed root certificate the bootstrapper trusts")
set(VANTOR_DOWNLOAD_SERVER "https://download.vantor.test:8443" CACHE STRING
    "Scheme, host and optional port of the runtime download server (no trailing /)")
set(VANTOR_RUNTIME_DOWNLOAD_PAGE "https://www.vantor.test/runtime" CACHE STRING
    "Address of the runtime download page named in the messages")
set(VANTOR_SYSTEM_REQUIREMENTS_PAGE "https://www.vantor.test/runtime/requirements" CACHE STRING
    "Address of the system-requirements page linked from the 'update not available' message")
option(VANTOR_RELEASE "Release build: refuse the demo deployment inputs" OFF)

# Inputs that would build a bootstrapper unable to install anything are
# refused in every build (the demo inputs pass).
include("${CMAKE_CURRENT_LIST_DIR}/CheckDeploymentInputs.cmake")
vantor_check_deployment_inputs()

if(VANTOR_RELEASE)
  file(SHA256 "${VANTOR_ROOT_CERT_DER}" _root_sum)
  file(SHA256 "${VANTOR_DEMO_ROOT_CERT}" _demo_sum)
  if(_root_sum STREQUAL _demo_sum)
    message(FATAL_ERROR "VANTOR_ROOT_CERT_DER: is the demo root, whose key is public (VANTOR_RELEASE); give your own root certificate (docs/deploying.md)")
  endif()
  foreach(_v VANTOR_DOWNLOAD_SERVER VANTOR_RUNTIME_DOWNLOAD_PAGE VANTOR_SYSTEM_REQUIREMENTS_PAGE)
    if("${${_v}}" MATCHES "\\.test([:/]|$)")
      message(FATAL_ERROR "${_v}: ${${_v}} names a .test host of the demo (VANTOR_RELEASE); give your own server's address")
    endif()
  endforeach()
endif()

# Generated header with the string inputs, as narrow and wide literals.
configure_file("${PROJECT_SOURCE_DIR}/cmake/VantorDeployment.h.in"
               "${PROJECT_BINARY_DIR}/generated/VantorDeployment.h" @ONLY)
# The program version, from project(): the one place it is written.
configure_file("${PROJECT_SOURCE_DIR}/cmake/VantorVersion.h.in"
               "${PROJECT_BINARY_DIR}/generated/VantorVersion.h" @ONLY)
add_library(vantor_deployment INTERFACE)
target_include_directories(vantor_deployment INTERFACE "${PROJECT_BINARY_DIR}/generated")
