# The main window's bridge script, as the build configured it, run under node against a
# stand-in document.
find_program(VOSTREL_NODE NAMES node nodejs)
if(VOSTREL_NODE)
  add_test(NAME lib_bridge_script
    COMMAND "${VOSTREL_NODE}" "${UNIT_DIR}/bridge_test.js"
            "${PROJECT_BINARY_DIR}/generated/lib/bridge.js"
            "${VOSTREL_SERVICE_ORIGIN}" "${VOSTREL_LOOPBACK_HOST}"
            "${PROJECT_SOURCE_DIR}/src/lib/bridge.js")
  set_tests_properties(lib_bridge_script PROPERTIES LABELS "shell")
endif()
