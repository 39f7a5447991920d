# The dialog plug-in over the backend's native dialogs; its page script is embedded from
# dialog.js.
vostrel_embed_script("${CMAKE_CURRENT_LIST_DIR}/dialog.js"
  NAMESPACE vostrel::plugins NAME kDialogScript OUT dialog_script_header)

vostrel_library(vostrel_plugin_dialog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp "${dialog_script_header}"
  PUBLIC_DEPS vostrel::vostrel_shell vostrel::vostrel_web_codec vostrel::vostrel_web_json)
