# Application context: configuration and window entry with their JSON form, package metadata,
# icon, asset table and start page, the builder and the start-up thread.
set(vostrel_context_test_settings
    VOSTREL_CONTEXT_SERVICE_ORIGIN="${VOSTREL_SERVICE_ORIGIN}"
    VOSTREL_CONTEXT_IDENTIFIER="${VOSTREL_IDENTIFIER}"
    VOSTREL_CONTEXT_GOLDEN_JSON="${PROJECT_BINARY_DIR}/generated/context/configuration.json"
    VOSTREL_CONTEXT_RENDERED_START_PAGE="${PROJECT_BINARY_DIR}/generated/context/dist/index.html")

vostrel_unit_test(context_configuration_test LABEL context
  SOURCES
    ${UNIT_DIR}/configuration_json_test.cpp
    ${UNIT_DIR}/window_settings_test.cpp
  DEPS vostrel::vostrel_context)

vostrel_unit_test(context_assets_test LABEL context
  SOURCES
    ${UNIT_DIR}/asset_table_test.cpp
    ${UNIT_DIR}/resolve_asset_test.cpp
  DEPS vostrel::vostrel_context PkgConfig::BROTLI)

vostrel_unit_test(context_builder_test LABEL context
  SOURCES
    ${UNIT_DIR}/application_context_test.cpp
    ${UNIT_DIR}/startup_context_test.cpp
  DEPS vostrel::vostrel_lib_startup)

foreach(test IN ITEMS context_configuration_test context_assets_test context_builder_test)
  target_compile_definitions(${test} PRIVATE ${vostrel_context_test_settings})
endforeach()
