# Origin patterns (URL Pattern) and glob patterns for labels and URL texts.
vostrel_library(vostrel_web_pattern
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/glob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/origin_pattern.cpp
    ${CMAKE_CURRENT_LIST_DIR}/origin_pattern_shape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_pattern_canon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_pattern_component.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_pattern_constructor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_pattern_tokenizer.cpp
  PUBLIC_DEPS vostrel::vostrel_web_url
  PRIVATE_DEPS ICU::uc)
