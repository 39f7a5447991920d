vostrel_unit_test(web_pattern_test LABEL web
  SOURCES
    ${UNIT_DIR}/glob_test.cpp
    ${UNIT_DIR}/pattern_compile_test.cpp
    ${UNIT_DIR}/pattern_origin_test.cpp
  DEPS vostrel::vostrel_web_pattern)

