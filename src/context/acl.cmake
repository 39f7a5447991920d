# The permission model: manifests, the command access table resolved from the capability at
# build time, the command authority with its gate, and the opener's URL scope.
set(vostrel_acl_out "${PROJECT_BINARY_DIR}/generated/context")
file(GLOB vostrel_acl_inputs CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/config/permissions/*.json"
  "${PROJECT_SOURCE_DIR}/config/capabilities/*.json")
add_custom_command(
  OUTPUT
    "${vostrel_acl_out}/acl_manifests.cpp"
    "${vostrel_acl_out}/acl_table.cpp"
    "${vostrel_acl_out}/opener_link_script.cpp"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/gen_acl.py"
    --permissions "${PROJECT_SOURCE_DIR}/config/permissions"
    --capabilities "${PROJECT_SOURCE_DIR}/config/capabilities"
    --opener-link-script "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js"
    --out-dir "${vostrel_acl_out}"
    --settings "${VOSTREL_SETTINGS_FILE}"
  DEPENDS
    "${PROJECT_SOURCE_DIR}/tools/gen_acl.py"
    "${VOSTREL_LITERALS_TOOL}"
    "${VOSTREL_SETTINGS_FILE}"
    "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js"
    ${vostrel_acl_inputs}
  COMMENT "Resolving the permission manifests and the capability into the command access table"
  VERBATIM)

vostrel_library(vostrel_acl
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/acl_literals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_answer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_arguments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_authority.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_call.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_gate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grant_index.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grant_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opener_scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/permission_manifest.cpp
    "${vostrel_acl_out}/acl_manifests.cpp"
    "${vostrel_acl_out}/acl_table.cpp"
    "${vostrel_acl_out}/opener_link_script.cpp"
  PUBLIC_DEPS
    vostrel::vostrel_web_pattern
    vostrel::vostrel_web_url
    vostrel::vostrel_web_json
    nlohmann_json::nlohmann_json)
