# The desktop shell's library: `run` and the start-up thread that builds the application context.
vostrel_library(vostrel_lib
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup_context.cpp
  PUBLIC_DEPS
    vostrel::vostrel_context
    vostrel::vostrel_lib_main_window
    vostrel::vostrel_shell_gtk
    Threads::Threads)
