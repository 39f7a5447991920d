# The permission model: manifests, the command access table resolved from the capability at
# build time, the command authority with its gate, and the opener's URL scope.

# vostrel_acl_sources(<generated folder> <settings.json> <out var>): the rule that resolves the
# manifests and the capability into the command access table; <out var> receives its C++ files.
# A program variant calls it with settings of its own.
function(vostrel_acl_sources generated settings out)
  set(acl_out "${generated}/context")
  file(GLOB inputs CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/config/permissions/*.json"
    "${PROJECT_SOURCE_DIR}/config/capabilities/*.json")
  add_custom_command(
    OUTPUT
      "${acl_out}/acl_manifests.cpp"
      "${acl_out}/acl_table.cpp"
      "${acl_out}/opener_link_script.cpp"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${acl_out}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/gen_acl.py"
      --permissions "${PROJECT_SOURCE_DIR}/config/permissions"
      --capabilities "${PROJECT_SOURCE_DIR}/config/capabilities"
      --opener-link-script "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js"
      --out-dir "${acl_out}"
      --settings "${settings}"
    DEPENDS
      "${PROJECT_SOURCE_DIR}/tools/gen_acl.py"
      "${VOSTREL_LITERALS_TOOL}"
      "${settings}"
      "${PROJECT_SOURCE_DIR}/src/plugins/opener_link.js"
      ${inputs}
    COMMENT "Resolving the permission manifests and the capability into the command access table"
    VERBATIM)
  set(${out} "${acl_out}/acl_manifests.cpp" "${acl_out}/acl_table.cpp"
      "${acl_out}/opener_link_script.cpp" PARENT_SCOPE)
endfunction()
vostrel_acl_sources("${PROJECT_BINARY_DIR}/generated" "${VOSTREL_SETTINGS_FILE}" vostrel_acl_generated)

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
    ${vostrel_acl_generated}
  PUBLIC_DEPS
    vostrel::vostrel_web_pattern
    vostrel::vostrel_web_url
    vostrel::vostrel_web_json
    nlohmann_json::nlohmann_json)
