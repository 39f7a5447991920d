# The main window's bridge script, as the build configured it, run under node against a
# stand-in document.
vostrel_node_test(lib_bridge_script LABEL lib
  SCRIPT "${UNIT_DIR}/bridge_test.js"
  ARGS "${PROJECT_BINARY_DIR}/generated/lib/bridge.js"
       "${VOSTREL_SERVICE_ORIGIN}" "${VOSTREL_LOOPBACK_HOST}"
       "${PROJECT_SOURCE_DIR}/src/lib/bridge.js")

# The start-up thread that builds the application context.
vostrel_unit_test(lib_startup_context_test LABEL lib
  SOURCES ${UNIT_DIR}/startup_context_test.cpp
  DEPS vostrel::vostrel_lib_startup)

# The sign-in hand-off rule.
vostrel_unit_test(lib_oauth_browser_test LABEL lib
  SOURCES ${UNIT_DIR}/oauth_browser_test.cpp
  DEPS vostrel::vostrel_lib_oauth_browser)
