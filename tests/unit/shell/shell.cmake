# The window shell's logic on a fake backend, and its standalone parts.
vostrel_unit_test(shell_core_test LABEL shell
  SOURCES
    ${UNIT_DIR}/ipc_test.cpp
    ${UNIT_DIR}/events_test.cpp
    ${UNIT_DIR}/runtime_test.cpp
    ${UNIT_DIR}/opener_test.cpp
  DEPS vostrel::vostrel_shell)

vostrel_unit_test(shell_app_test LABEL shell
  SOURCES
    ${UNIT_DIR}/app_test.cpp
    ${UNIT_DIR}/new_window_test.cpp
    ${UNIT_DIR}/oauth_browser_test.cpp
    ${UNIT_DIR}/app_plugin_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_opener)

# The shell's IPC page script, run as JavaScript against a stand-in window.
find_program(VOSTREL_NODE NAMES node nodejs)
if(VOSTREL_NODE)
  add_test(NAME shell_ipc_script
    COMMAND "${VOSTREL_NODE}" "${UNIT_DIR}/ipc_script_test.js"
            "${PROJECT_SOURCE_DIR}/src/shell/ipc.js")
  set_tests_properties(shell_ipc_script PROPERTIES LABELS "unit;shell")
endif()
# Whether the tree grants the development origins, which the main window's admission then names.
target_compile_definitions(shell_app_test PRIVATE
    VOSTREL_DEV_ORIGINS_GRANTED=$<BOOL:${VOSTREL_DEV_ORIGINS}>)
