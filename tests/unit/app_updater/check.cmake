# The update store, its status record and the gate; the plug-in's check and the update manager
# against update_server.py, an HTTPS server on loopback with a certificate made for the run.
vostrel_unit_test(updater_store_test LABEL app_updater
  SOURCES ${UNIT_DIR}/store_test.cpp
  DEPS vostrel::vostrel_app_updater vostrel::vostrel_lib_main_window)

set(updater_server_definitions
    VOSTREL_PYTHON="${Python3_EXECUTABLE}"
    VOSTREL_UPDATE_SERVER="${UNIT_DIR}/update_server.py")

vostrel_unit_test(updater_endpoint_test LABEL app_updater
  SOURCES ${UNIT_DIR}/endpoint_test.cpp
  DEPS vostrel::vostrel_app_updater_check vostrel::vostrel_lib_main_window)
target_compile_definitions(updater_endpoint_test PRIVATE ${updater_server_definitions})

vostrel_unit_test(updater_check_test LABEL app_updater
  SOURCES ${UNIT_DIR}/check_test.cpp
  DEPS vostrel::vostrel_app_updater vostrel::vostrel_plugin_updater vostrel::vostrel_lib_main_window
       vostrel::vostrel_plugin_dialog)
target_compile_definitions(updater_check_test PRIVATE ${updater_server_definitions})
