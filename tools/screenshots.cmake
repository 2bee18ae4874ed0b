# vantor-screenshots: renders the bootstrapper's alert and error dialog for
# tools/screenshots.sh.
add_executable(vantor-screenshots screenshots/main.cpp)
target_link_libraries(vantor-screenshots PRIVATE bootstrapper_core bootstrapper_interfaces)

# vantor-progress-screenshots: the progress window at known points of a
# throttled download, for tools/screenshots.sh progress.
add_executable(vantor-progress-screenshots screenshots/progress.cpp)
target_link_libraries(vantor-progress-screenshots PRIVATE bootstrapper_core bootstrapper_interfaces
  vantor_download_server Qt6::Widgets)
