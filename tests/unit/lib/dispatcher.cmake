# The application's commands, the setup hook, deep links and home navigation on the fake
# backend.
vostrel_unit_test(lib_dispatcher_test LABEL lib
  SOURCES ${UNIT_DIR}/dispatcher_test.cpp ${UNIT_DIR}/setup_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_deep_link)

# The one-time web-data reset of the sign-in pages.
vostrel_unit_test(lib_cache_reset_test LABEL lib
  SOURCES ${UNIT_DIR}/cache_reset_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
