# The update manager's download (the command and its task) and install (the command that
# installs and restarts), over the archive download, signature check and install.
target_sources(vostrel_app_updater PRIVATE ${CMAKE_CURRENT_LIST_DIR}/download.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/install.cpp)
target_link_libraries(vostrel_app_updater PUBLIC vostrel::vostrel_app_updater_download)
