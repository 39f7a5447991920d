# The notification plug-in on the fake backend, and its page script (as the build filled it in)
# under node.
vostrel_unit_test(plugin_notification_test LABEL shell
  SOURCES ${UNIT_DIR}/notification_test.cpp
  DEPS vostrel::vostrel_plugin_notification vostrel::vostrel_lib_main_window)

vostrel_node_test(plugin_notification_script LABEL shell
  SCRIPT "${UNIT_DIR}/notification_script_test.js"
  ARGS "${PROJECT_BINARY_DIR}/generated/plugins/notification.js")
