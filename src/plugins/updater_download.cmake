# The update plug-in's download with its signature check, and its page commands that download
# and install a release.
vostrel_library(vostrel_plugin_updater_download
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_download.cpp ${CMAKE_CURRENT_LIST_DIR}/archive_hash.cpp
  PUBLIC_DEPS vostrel::vostrel_plugin_archive_bytes
              vostrel::vostrel_plugin_updater vostrel::vostrel_plugin_updater_install
              vostrel::vostrel_plugin_updater_signature vostrel::vostrel_shell)
