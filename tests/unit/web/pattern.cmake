vostrel_unit_test(web_pattern_test LABEL web
  SOURCES
    ${UNIT_DIR}/glob_test.cpp
    ${UNIT_DIR}/pattern_compile_test.cpp
    ${UNIT_DIR}/pattern_origin_test.cpp
  DEPS vostrel::vostrel_web_pattern)
# The remote origins under test are formed from the same settings as the shipped table.
target_compile_definitions(web_pattern_test PRIVATE
  VOSTREL_TEST_SERVICE_DOMAIN="${VOSTREL_SERVICE_DOMAIN}"
  VOSTREL_TEST_SERVICE_ORIGIN="${VOSTREL_SERVICE_ORIGIN}"
  VOSTREL_TEST_WWW_HOST="${VOSTREL_WWW_HOST}"
  VOSTREL_TEST_LOOPBACK_HOST="${VOSTREL_LOOPBACK_HOST}"
  VOSTREL_TEST_LOOPBACK_IPV4="${VOSTREL_LOOPBACK_IPV4}")
