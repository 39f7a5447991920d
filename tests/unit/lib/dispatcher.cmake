# The application's commands, the setup hook, deep links and home navigation on the fake
# backend; the setup hook's update check asks update_server.py, an HTTPS server on loopback.
vostrel_unit_test(lib_dispatcher_test LABEL lib
  SOURCES ${UNIT_DIR}/dispatcher_test.cpp ${UNIT_DIR}/setup_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_deep_link
       vostrel::vostrel_plugin_updater)
target_compile_definitions(lib_dispatcher_test PRIVATE
    VOSTREL_PYTHON="${Python3_EXECUTABLE}"
    VOSTREL_UPDATE_SERVER="${PROJECT_SOURCE_DIR}/tests/unit/app_updater/update_server.py")

# The one-time web-data reset of the sign-in pages.
vostrel_unit_test(lib_cache_reset_test LABEL lib
  SOURCES ${UNIT_DIR}/cache_reset_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
