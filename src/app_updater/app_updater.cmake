# The update manager: the update store and its status record, whether updates are configured,
# the status event, and the check at start and on request.
vostrel_library(vostrel_app_updater
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/emit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configured.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store.cpp
  PUBLIC_DEPS
    vostrel::vostrel_shell
    vostrel::vostrel_app_updater_check
    vostrel::vostrel_web_json
    vostrel::vostrel_web_codec)
# The running version, fixed at build time: the project's version, which the configuration's is.
