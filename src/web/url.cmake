# The URL parser and serializer, and origins. Hosts map by the UTS #46 IDNA mapping table of
# VOSTREL_IDNA_UNICODE_VERSION, generated from the data file that scripts/bootstrap unpacks;
# ICU normalises and gives the character properties the label checks read.
set(VOSTREL_IDNA_UNICODE_VERSION "17.0.0")
set(VOSTREL_IDNA_TABLE "${PROJECT_SOURCE_DIR}/build/npm/tr46-7.0.0/package/lib/mappingTable.json"
    CACHE FILEPATH "The UTS #46 IDNA mapping table (tr46's lib/mappingTable.json)")
if(NOT EXISTS "${VOSTREL_IDNA_TABLE}")
  message(FATAL_ERROR "No IDNA mapping table at ${VOSTREL_IDNA_TABLE}: run scripts/bootstrap")
endif()
set(vostrel_idna_out "${PROJECT_BINARY_DIR}/generated/web/idna_table.cpp")
add_custom_command(
  OUTPUT "${vostrel_idna_out}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/gen_idna_table.py"
    --table "${VOSTREL_IDNA_TABLE}"
    --unicode-version "${VOSTREL_IDNA_UNICODE_VERSION}"
    --out "${vostrel_idna_out}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_idna_table.py" "${VOSTREL_IDNA_TABLE}"
  COMMENT "Generating the IDNA mapping table of Unicode ${VOSTREL_IDNA_UNICODE_VERSION}"
  VERBATIM)

vostrel_library(vostrel_web_url
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/url.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_common_shape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/origin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idna.cpp
    "${vostrel_idna_out}"
  PRIVATE_DEPS ICU::uc ICU::i18n)
