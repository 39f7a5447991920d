# Permission model: manifests, the command access table, the gate and the opener's URL scope.
foreach(test IN ITEMS permission_manifest acl_table gate command_arguments grant_index grant_list scope)
  vostrel_unit_test(context_${test}_test LABEL context
    SOURCES ${UNIT_DIR}/${test}_test.cpp
    DEPS vostrel::vostrel_acl)
endforeach()

vostrel_unit_test(context_acl_context_test LABEL context
  SOURCES ${UNIT_DIR}/acl_context_test.cpp
  DEPS vostrel::vostrel_context)

# The opener link script, run as JavaScript against a stand-in window.
vostrel_node_test(context_opener_link_script LABEL context
  SCRIPT "${UNIT_DIR}/scope_opener_link_test.js"
  ARGS "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js")

# The access-table generator on small manifests of the test's own.
add_test(NAME context_acl_generator
  COMMAND "${Python3_EXECUTABLE}" "${UNIT_DIR}/acl_generator_test.py" "${PROJECT_SOURCE_DIR}/tools")
set_tests_properties(context_acl_generator PROPERTIES LABELS context)

# The generators' shared helper for placeholders and C++ literals.
add_test(NAME context_literals
  COMMAND "${Python3_EXECUTABLE}" "${UNIT_DIR}/literals_test.py" "${PROJECT_SOURCE_DIR}/tools")
set_tests_properties(context_literals PROPERTIES LABELS context)
