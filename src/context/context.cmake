# The application context: the built-in configuration, window entry, package metadata, icon,
# start page and asset lookup. Its literals are generated from config/, dist/ and icons/.
set(context_generated "${PROJECT_BINARY_DIR}/generated/context")
set(context_tool "${PROJECT_SOURCE_DIR}/tools/gen_context.py")
find_program(VOSTREL_BROTLI_TOOL brotli REQUIRED)

add_custom_command(
  OUTPUT "${context_generated}/built_in_configuration.cpp" "${context_generated}/configuration.json"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${context_generated}"
  COMMAND Python3::Interpreter "${context_tool}" configuration
          --source "${PROJECT_SOURCE_DIR}/config/app.conf.json"
          --package "${PROJECT_SOURCE_DIR}/config/package.json"
          --out-cpp "${context_generated}/built_in_configuration.cpp"
          --out-json "${context_generated}/configuration.json"
          --settings "${VOSTREL_SETTINGS_FILE}"
  DEPENDS "${context_tool}" "${VOSTREL_LITERALS_TOOL}" "${VOSTREL_SETTINGS_FILE}"
          "${PROJECT_SOURCE_DIR}/config/app.conf.json" "${PROJECT_SOURCE_DIR}/config/package.json"
  COMMENT "Generating the built-in configuration"
  VERBATIM)

add_custom_command(
  OUTPUT "${context_generated}/embedded_start_page.cpp" "${context_generated}/dist/index.html"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${context_generated}/dist"
  COMMAND Python3::Interpreter "${context_tool}" start-page
          --template "${PROJECT_SOURCE_DIR}/dist/index.html.in"
          --source "${PROJECT_SOURCE_DIR}/config/app.conf.json"
          --brotli "${VOSTREL_BROTLI_TOOL}"
          --out-html "${context_generated}/dist/index.html"
          --out-cpp "${context_generated}/embedded_start_page.cpp"
          --settings "${VOSTREL_SETTINGS_FILE}"
  DEPENDS "${context_tool}" "${VOSTREL_LITERALS_TOOL}" "${VOSTREL_SETTINGS_FILE}"
          "${PROJECT_SOURCE_DIR}/dist/index.html.in"
          "${PROJECT_SOURCE_DIR}/config/app.conf.json"
  COMMENT "Compressing the start page"
  VERBATIM)

add_custom_command(
  OUTPUT "${context_generated}/embedded_icon.cpp"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${context_generated}"
  COMMAND Python3::Interpreter "${context_tool}" icon
          --png "${PROJECT_SOURCE_DIR}/icons/icon.png"
          --out-cpp "${context_generated}/embedded_icon.cpp"
  DEPENDS "${context_tool}" "${VOSTREL_LITERALS_TOOL}" "${PROJECT_SOURCE_DIR}/icons/icon.png"
  COMMENT "Embedding the icon's pixels"
  VERBATIM)

vostrel_library(vostrel_context
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_configuration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/application_context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/built_in_literals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/content_type.cpp
    ${CMAKE_CURRENT_LIST_DIR}/icon_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resolve_asset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_settings.cpp
    "${context_generated}/built_in_configuration.cpp"
    "${context_generated}/embedded_start_page.cpp"
    "${context_generated}/embedded_icon.cpp"
  PUBLIC_DEPS
    vostrel::vostrel_acl
    vostrel::vostrel_web_url
    vostrel::vostrel_web_semver
    vostrel::vostrel_web_codec
    nlohmann_json::nlohmann_json
  PRIVATE_DEPS
    PkgConfig::BROTLI)
