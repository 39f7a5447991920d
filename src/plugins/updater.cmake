# The update plug-in: its configuration entry, read once at start, and the check of the update
# endpoints over libcurl.
set(VOSTREL_PACKAGE_KIND "deb" CACHE STRING
    "Package kind of this build, as update manifests name it (deb, rpm, appimage)")
set_property(CACHE VOSTREL_PACKAGE_KIND PROPERTY STRINGS deb rpm appimage)
if(NOT CURL_FOUND)
  message(FATAL_ERROR "the update plug-in needs libcurl (libcurl4-openssl-dev)")
endif()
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
target_compile_definitions(vostrel_plugin_updater PRIVATE
    VOSTREL_UPDATER_VERSION="${PROJECT_VERSION}"
    VOSTREL_PACKAGE_KIND="${VOSTREL_PACKAGE_KIND}")
