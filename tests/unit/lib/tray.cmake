# The tray entry and its menu handler on the fake backend.
vostrel_unit_test(lib_tray_test LABEL lib
  SOURCES ${UNIT_DIR}/tray_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
