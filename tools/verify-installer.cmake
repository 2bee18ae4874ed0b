# verify-installer: the bootstrapper's verifier as a deployer's command, with
# the held root of this build compiled in (it links the same library as the
# program). tools/sign-installer runs it from the build the deployer names.
add_executable(verify-installer "${CMAKE_CURRENT_LIST_DIR}/verify-installer/main.cpp")
target_link_libraries(verify-installer PRIVATE bootstrapper_core)
