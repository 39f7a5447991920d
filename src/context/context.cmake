# The application context: the built-in configuration, window entry, package metadata, icon,
# start page and asset lookup. Its literals are generated from config/, dist/ and icons/.
set(context_generated "${PROJECT_BINARY_DIR}/generated/context")
set(context_tool "${PROJECT_SOURCE_DIR}/tools/gen_context.py")
find_program(VOSTREL_BROTLI_TOOL brotli REQUIRED)

# vostrel_context_sources(<generated folder> <settings.json> <app.conf.json> <out var>): the
# rules that turn the configuration into the built-in configuration and the compressed start
# page; <out var> receives the two C++ files. A program variant calls it with its own files.
function(vostrel_context_sources generated settings configuration out)
  add_custom_command(
    OUTPUT "${generated}/built_in_configuration.cpp" "${generated}/configuration.json"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${generated}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/gen_context.py" configuration
            --source "${configuration}"
            --package "${PROJECT_SOURCE_DIR}/config/package.json"
            --out-cpp "${generated}/built_in_configuration.cpp"
            --out-json "${generated}/configuration.json"
            --settings "${settings}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_context.py" "${VOSTREL_LITERALS_TOOL}" "${settings}"
            "${configuration}" "${PROJECT_SOURCE_DIR}/config/package.json"
    COMMENT "Generating the built-in configuration"
    VERBATIM)
  add_custom_command(
    OUTPUT "${generated}/embedded_start_page.cpp" "${generated}/dist/index.html"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${generated}/dist"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/gen_context.py" start-page
            --template "${PROJECT_SOURCE_DIR}/dist/index.html.in"
            --source "${configuration}"
            --brotli "${VOSTREL_BROTLI_TOOL}"
            --out-html "${generated}/dist/index.html"
            --out-cpp "${generated}/embedded_start_page.cpp"
            --settings "${settings}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_context.py" "${VOSTREL_LITERALS_TOOL}" "${settings}"
            "${PROJECT_SOURCE_DIR}/dist/index.html.in"
            "${configuration}"
    COMMENT "Compressing the start page"
    VERBATIM)
  set(${out} "${generated}/built_in_configuration.cpp" "${generated}/embedded_start_page.cpp"
      PARENT_SCOPE)
endfunction()
vostrel_context_sources("${context_generated}" "${VOSTREL_SETTINGS_FILE}"
                        "${PROJECT_SOURCE_DIR}/config/app.conf.json" context_settings_sources)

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
    ${context_settings_sources}
    "${context_generated}/embedded_icon.cpp"
  PUBLIC_DEPS
    vostrel::vostrel_acl
    vostrel::vostrel_web_url
    vostrel::vostrel_web_semver
    vostrel::vostrel_web_codec
    nlohmann_json::nlohmann_json
  PRIVATE_DEPS
    PkgConfig::BROTLI)
