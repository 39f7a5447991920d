# The download of a release's archive with its signature check.
vostrel_library(vostrel_app_updater_download
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_download.cpp ${CMAKE_CURRENT_LIST_DIR}/archive_join.cpp
  PUBLIC_DEPS vostrel::vostrel_app_updater_archive_bytes
              vostrel::vostrel_app_updater_check vostrel::vostrel_app_updater_install
              vostrel::vostrel_app_updater_signature vostrel::vostrel_shell)
