# The window shell's logic on a fake backend, and its standalone parts.
vostrel_unit_test(shell_core_test LABEL shell
  SOURCES
    ${UNIT_DIR}/ipc_test.cpp
    ${UNIT_DIR}/events_test.cpp
    ${UNIT_DIR}/runtime_test.cpp
    ${UNIT_DIR}/opener_test.cpp
    ${UNIT_DIR}/invoke_key_test.cpp
  DEPS vostrel::vostrel_shell)

vostrel_unit_test(shell_app_test LABEL shell
  SOURCES
    ${UNIT_DIR}/app_test.cpp
    ${UNIT_DIR}/new_window_test.cpp
    ${UNIT_DIR}/app_plugin_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_opener)

# The shell's IPC page script, as the build filled it in, run as JavaScript against a stand-in
# window.
vostrel_node_test(shell_ipc_script LABEL shell
  SCRIPT "${UNIT_DIR}/ipc_script_test.js"
  ARGS "${PROJECT_BINARY_DIR}/generated/shell/ipc.js")
