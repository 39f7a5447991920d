# The update plug-in: its settings, read once at start.
vostrel_library(vostrel_plugin_updater
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater.cpp
  PUBLIC_DEPS vostrel::vostrel_shell)
