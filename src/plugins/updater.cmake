# The update plug-in: its configuration entry, read once at start into the update settings, and
# its page commands that check, download and install a release.
vostrel_library(vostrel_plugin_updater
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater_commands.cpp
  PUBLIC_DEPS
    vostrel::vostrel_app_updater_download
    vostrel::vostrel_shell
    vostrel::vostrel_web_json
    vostrel::vostrel_web_codec)
