# The Linux backend of the window shell. GTK and WebKitGTK link here privately, so nothing above
# the seam can include them.
vostrel_library(vostrel_shell_gtk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  PUBLIC_DEPS vostrel::vostrel_shell_ipc
  PRIVATE_DEPS PkgConfig::GTK3 PkgConfig::WEBKIT)
