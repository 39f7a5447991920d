# Small standards modules: byte and text codecs, semantic versions, dates, JSON helpers.
vostrel_library(vostrel_web_codec
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
    ${CMAKE_CURRENT_LIST_DIR}/percent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8.cpp
    ${CMAKE_CURRENT_LIST_DIR}/whitespace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/z85.cpp)

vostrel_library(vostrel_web_semver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/semver.cpp)

vostrel_library(vostrel_web_time
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cpp)

vostrel_library(vostrel_web_json
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/json_bounded.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_read.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_write.cpp
  PUBLIC_DEPS nlohmann_json::nlohmann_json)
