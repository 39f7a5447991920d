# The URL parser against the web-platform-tests data, and its own cases.
vostrel_unit_test(url_wpt_test LABEL web
  SOURCES ${UNIT_DIR}/url_wpt_test.cpp
  DEPS vostrel::vostrel_web_url nlohmann_json::nlohmann_json)

vostrel_unit_test(url_test LABEL web
  SOURCES ${UNIT_DIR}/url_test.cpp
  DEPS vostrel::vostrel_web_url Threads::Threads)

vostrel_unit_test(url_roundtrip_test LABEL web
  SOURCES ${UNIT_DIR}/url_roundtrip_test.cpp
  DEPS vostrel::vostrel_web_url nlohmann_json::nlohmann_json)

vostrel_unit_test(origin_test LABEL web
  SOURCES ${UNIT_DIR}/origin_test.cpp
  DEPS vostrel::vostrel_web_url)

vostrel_unit_test(url_common_shape_test LABEL web
  SOURCES ${UNIT_DIR}/url_common_shape_test.cpp
  DEPS vostrel::vostrel_web_url nlohmann_json::nlohmann_json)

vostrel_unit_test(idna_test LABEL web
  SOURCES ${UNIT_DIR}/idna_test.cpp
  DEPS vostrel::vostrel_web_url)
