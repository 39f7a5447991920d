vostrel_unit_test(web_codec_test LABEL web
  SOURCES
    ${UNIT_DIR}/base64_test.cpp
    ${UNIT_DIR}/percent_test.cpp
    ${UNIT_DIR}/utf8_test.cpp
    ${UNIT_DIR}/whitespace_test.cpp
    ${UNIT_DIR}/z85_test.cpp
  DEPS vostrel::vostrel_web_codec)

vostrel_unit_test(web_semver_test LABEL web
  SOURCES ${UNIT_DIR}/semver_test.cpp
  DEPS vostrel::vostrel_web_semver)

vostrel_unit_test(web_time_test LABEL web
  SOURCES ${UNIT_DIR}/rfc3339_test.cpp
  DEPS vostrel::vostrel_web_time)

vostrel_unit_test(web_json_test LABEL web
  SOURCES
    ${UNIT_DIR}/json_bounded_test.cpp
    ${UNIT_DIR}/json_read_test.cpp
    ${UNIT_DIR}/json_write_test.cpp
  DEPS vostrel::vostrel_web_json)
