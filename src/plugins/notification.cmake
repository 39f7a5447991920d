# The notification plug-in over the backend's desktop notifications; its page script is
# embedded from notification.js.
vostrel_embed_script("${CMAKE_CURRENT_LIST_DIR}/notification.js"
  NAMESPACE vostrel::plugins NAME kNotificationScript OUT notification_script_header)

vostrel_library(vostrel_plugin_notification
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notification.cpp "${notification_script_header}"
  PUBLIC_DEPS vostrel::vostrel_shell)
