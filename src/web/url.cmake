# The URL parser and serializer, and origins; IDNA through ICU's UTS #46 processing.
vostrel_library(vostrel_web_url
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/url.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_common_shape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/origin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idna.cpp
  PRIVATE_DEPS ICU::uc ICU::i18n)
