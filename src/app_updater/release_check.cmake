# The check of the update endpoints over libcurl: the configuration entry as read, the manifest,
# the platform entry and the version comparison; and the settings every check starts from.
vostrel_library(vostrel_app_updater_check
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/release_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http.cpp
    ${CMAKE_CURRENT_LIST_DIR}/curl_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/manifest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  PUBLIC_DEPS
    vostrel::vostrel_shell
    vostrel::vostrel_web_url
    vostrel::vostrel_web_semver
    vostrel::vostrel_web_time
    vostrel::vostrel_web_json
    vostrel::vostrel_web_codec
  PRIVATE_DEPS ${CMAKE_DL_LIBS})
# libcurl's header only: the library itself is loaded at the first request (curl_library.h).
target_include_directories(vostrel_app_updater_check PRIVATE
                           $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
