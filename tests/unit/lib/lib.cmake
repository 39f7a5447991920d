# The main window's bridge script, as the build configured it, run under node against a
# stand-in document.
vostrel_node_test(lib_bridge_script LABEL shell
  SCRIPT "${UNIT_DIR}/bridge_test.js"
  ARGS "${PROJECT_BINARY_DIR}/generated/lib/bridge.js"
       "${VOSTREL_SERVICE_ORIGIN}" "${VOSTREL_LOOPBACK_HOST}"
       "${PROJECT_SOURCE_DIR}/src/lib/bridge.js")
