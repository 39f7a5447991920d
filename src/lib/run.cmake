# The start-up thread that builds the application context (no window shell, so it is tested
# without a display), and the desktop shell's library with `run`.
vostrel_library(vostrel_lib_startup
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_context.cpp
  PUBLIC_DEPS
    vostrel::vostrel_context
    Threads::Threads)

if(VOSTREL_GTK)
  vostrel_library(vostrel_lib
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/run.cpp
    PUBLIC_DEPS
      vostrel::vostrel_lib_startup
      vostrel::vostrel_context
      vostrel::vostrel_lib_main_window
      vostrel::vostrel_shell_gtk
      vostrel::vostrel_plugin_opener
      vostrel::vostrel_plugin_notification
      vostrel::vostrel_plugin_deep_link
      vostrel::vostrel_plugin_updater
      vostrel::vostrel_app_updater
      vostrel::vostrel_plugin_dialog
      Threads::Threads)
endif()
