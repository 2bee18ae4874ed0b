# The bootstrapper in a desktop session on Xvfb with a real window manager,
# in the emulated Mac: closing windows, a display that refuses or goes away.
vantor_bootstrapper_download_e2e_test(NAME bootstrapper_desktop_e2e_test
  SOURCES e2e/desktop_session_test.cpp
  LABELS e2e gui
  TIMEOUT 600)
# Not beside the launcher's alert test: while this test's window manager
# runs, that test's own X server was seen to lose its clients (cause not yet
# found), so the two never run at the same time.
set_tests_properties(bootstrapper_desktop_e2e_test PROPERTIES RESOURCE_LOCK vantor_window_manager)
