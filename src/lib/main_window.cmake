# The desktop shell's main window, sign-in rule and setup hook.

vostrel_library(vostrel_lib_oauth_browser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oauth_browser.cpp
  PUBLIC_DEPS vostrel::vostrel_web_url)

vostrel_library(vostrel_lib_main_window
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ad_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cache_reset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_links.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/permission_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
    "${bridge_script_header}"
  PUBLIC_DEPS vostrel::vostrel_lib_oauth_browser vostrel::vostrel_shell
              vostrel::vostrel_plugin_deep_link vostrel::vostrel_plugin_notification
              vostrel::vostrel_plugin_dialog vostrel::vostrel_app_updater)
