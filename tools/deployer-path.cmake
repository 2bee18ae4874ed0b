# The deployer's path of docs/deploying.md, run from the guide's own command
# blocks: a PKI made by openssl, a release build of the bootstrapper with that
# root (at a fixed place, so ccache makes its later runs short), the refusals
# of configure, sign-installer and make-bundle, and the bundle installed in
# the emulated Mac.
vantor_add_test(NAME deployer_path_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/deployer_path_test.cpp"
  LIBS vantor_testing vantor_download_server
  LABELS e2e TIMEOUT 1800)
target_compile_definitions(deployer_path_test PRIVATE
  VANTOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VANTOR_DEPLOYER_BUILD_DIR="${PROJECT_BINARY_DIR}/deployer-path-release"
  VANTOR_DEMO_BOOTSTRAPPER="$<TARGET_FILE:bootstrapper>"
  VANTOR_SAMPLE_RUNTIME_INSTALLER="${VANTOR_DEMO_SERVED_DIR}/vantor/3/nai/macos10.9/x86/installer")
add_dependencies(deployer_path_test bootstrapper sample_runtime_installer)
