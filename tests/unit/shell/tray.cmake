# The tray entry and its menu handler on the fake backend.
vostrel_unit_test(shell_tray_test LABEL shell
  SOURCES ${UNIT_DIR}/tray_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
