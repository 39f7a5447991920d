# The update plug-in: its configuration entry, read once at start, and the check of the update
# endpoints over libcurl.
vostrel_library(vostrel_plugin_updater
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater_http.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater_manifest.cpp
  PUBLIC_DEPS
    vostrel::vostrel_shell
    vostrel::vostrel_web_url
    vostrel::vostrel_web_semver
    vostrel::vostrel_web_time
    vostrel::vostrel_web_json
    vostrel::vostrel_web_codec
  PRIVATE_DEPS CURL::libcurl)
