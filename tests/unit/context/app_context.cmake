# Application context: configuration and window entry with their JSON form, package metadata,
# icon, asset table and start page, and the builder.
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
  DEPS vostrel::vostrel_context)

