# The Linux backend of the window shell. GTK and WebKitGTK link here privately, so nothing above
# the seam can include them.
vostrel_library(vostrel_shell_gtk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
          ${CMAKE_CURRENT_LIST_DIR}/channel_host.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
          ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp
          ${CMAKE_CURRENT_LIST_DIR}/icon_bytes.cpp
          ${CMAKE_CURRENT_LIST_DIR}/indicator_library.cpp
          ${CMAKE_CURRENT_LIST_DIR}/main_job.cpp
          ${CMAKE_CURRENT_LIST_DIR}/menu_bar.cpp
          ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp
          ${CMAKE_CURRENT_LIST_DIR}/page_events.cpp
          ${CMAKE_CURRENT_LIST_DIR}/page_reply.cpp
          ${CMAKE_CURRENT_LIST_DIR}/starting_document.cpp
          ${CMAKE_CURRENT_LIST_DIR}/system_tray.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
          ${CMAKE_CURRENT_LIST_DIR}/window_state.cpp
  PUBLIC_DEPS vostrel::vostrel_shell_ipc
  PRIVATE_DEPS vostrel::vostrel_web_pattern PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::X11
               ${CMAKE_DL_LIBS})
# The indicator library's headers and flags only: the tray loads the library itself
# (indicator_library.h).
target_include_directories(vostrel_shell_gtk PRIVATE
                           $<TARGET_PROPERTY:PkgConfig::APPINDICATOR,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(vostrel_shell_gtk PRIVATE
                       $<TARGET_PROPERTY:PkgConfig::APPINDICATOR,INTERFACE_COMPILE_OPTIONS>)
