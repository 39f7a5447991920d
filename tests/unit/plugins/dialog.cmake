# The dialog plug-in on the fake backend, and its page script under node.
vostrel_unit_test(plugin_dialog_test LABEL shell
  SOURCES ${UNIT_DIR}/dialog_test.cpp
  DEPS vostrel::vostrel_plugin_dialog vostrel::vostrel_lib_main_window)

find_program(VOSTREL_NODE NAMES node nodejs)
if(VOSTREL_NODE)
  add_test(NAME plugin_dialog_script
    COMMAND "${VOSTREL_NODE}" "${UNIT_DIR}/dialog_script_test.js"
            "${PROJECT_SOURCE_DIR}/src/plugins/dialog.js")
  set_tests_properties(plugin_dialog_script PROPERTIES LABELS "unit;shell")
endif()
