# Permission model: manifests, the command access table, the gate and the opener's URL scope.
set(vostrel_acl_test_settings
    VOSTREL_ACL_SERVICE_DOMAIN="${VOSTREL_SERVICE_DOMAIN}"
    VOSTREL_ACL_SERVICE_ORIGIN="${VOSTREL_SERVICE_ORIGIN}"
    VOSTREL_ACL_WWW_HOST="${VOSTREL_WWW_HOST}"
    VOSTREL_ACL_LOOPBACK_HOST="${VOSTREL_LOOPBACK_HOST}"
    VOSTREL_ACL_LOOPBACK_IPV4="${VOSTREL_LOOPBACK_IPV4}"
    VOSTREL_ACL_DEV_ORIGINS=$<BOOL:${VOSTREL_DEV_ORIGINS}>)

foreach(test IN ITEMS permission_manifest acl_table gate scope)
  vostrel_unit_test(context_${test}_test LABEL context
    SOURCES ${UNIT_DIR}/${test}_test.cpp
    DEPS vostrel::vostrel_acl)
  target_compile_definitions(context_${test}_test PRIVATE ${vostrel_acl_test_settings})
endforeach()

vostrel_unit_test(context_acl_context_test LABEL context
  SOURCES ${UNIT_DIR}/acl_context_test.cpp
  DEPS vostrel::vostrel_context)

# The opener link script, run as JavaScript against a stand-in window.
find_program(VOSTREL_NODE NAMES node nodejs)
if(VOSTREL_NODE)
  add_test(NAME context_opener_link_script
    COMMAND "${VOSTREL_NODE}" "${UNIT_DIR}/scope_opener_link_test.js"
            "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js")
  set_tests_properties(context_opener_link_script PROPERTIES LABELS context)
endif()

# The access-table generator on small manifests of the test's own.
add_test(NAME context_acl_generator
  COMMAND "${Python3_EXECUTABLE}" "${UNIT_DIR}/acl_generator_test.py" "${PROJECT_SOURCE_DIR}/tools")
set_tests_properties(context_acl_generator PROPERTIES LABELS context)
