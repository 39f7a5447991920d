# The notification plug-in on the fake backend, and its page script under node.
vostrel_unit_test(plugin_notification_test LABEL shell
  SOURCES ${UNIT_DIR}/notification_test.cpp
  DEPS vostrel::vostrel_plugin_notification vostrel::vostrel_lib_main_window)

find_program(VOSTREL_NODE NAMES node nodejs)
if(VOSTREL_NODE)
  add_test(NAME plugin_notification_script
    COMMAND "${VOSTREL_NODE}" "${UNIT_DIR}/notification_script_test.js"
            "${PROJECT_SOURCE_DIR}/src/plugins/notification.js")
  set_tests_properties(plugin_notification_script PROPERTIES LABELS "unit;shell")
endif()
