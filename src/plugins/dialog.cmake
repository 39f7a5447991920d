# The dialog plug-in over the backend's native dialogs; its page script is embedded from
# dialog.js.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/dialog.js")
file(READ "${CMAKE_CURRENT_LIST_DIR}/dialog.js" VOSTREL_DIALOG_SCRIPT_SOURCE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/dialog_script.h.in"
               "${PROJECT_BINARY_DIR}/generated/plugins/dialog_script.h" @ONLY)

vostrel_library(vostrel_plugin_dialog
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  PUBLIC_DEPS vostrel::vostrel_shell vostrel::vostrel_web_codec vostrel::vostrel_web_json)
