# The application's commands, deep links and home navigation on the fake backend.
vostrel_unit_test(shell_dispatcher_test LABEL shell
  SOURCES ${UNIT_DIR}/dispatcher_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_deep_link)

vostrel_unit_test(shell_cache_reset_test LABEL shell
  SOURCES ${UNIT_DIR}/cache_reset_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
