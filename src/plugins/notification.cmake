# The notification plug-in over the backend's desktop notifications; its page script is
# embedded from notification.js.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_CURRENT_LIST_DIR}/notification.js")
file(READ "${CMAKE_CURRENT_LIST_DIR}/notification.js" VOSTREL_NOTIFICATION_SCRIPT_SOURCE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/notification_script.h.in"
               "${PROJECT_BINARY_DIR}/generated/plugins/notification_script.h" @ONLY)

vostrel_library(vostrel_plugin_notification
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notification.cpp
  PUBLIC_DEPS vostrel::vostrel_shell)
