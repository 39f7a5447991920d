# The Linux backend of the window shell. GTK and WebKitGTK link here privately, so nothing above
# the seam can include them.
option(VOSTREL_TEST_BUILD
       "Test build trees only: let pages open windows without a user gesture" OFF)

vostrel_library(vostrel_shell_gtk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend.cpp
  PUBLIC_DEPS vostrel::vostrel_shell_ipc
  PRIVATE_DEPS PkgConfig::GTK3 PkgConfig::WEBKIT)
if(VOSTREL_TEST_BUILD)
  target_compile_definitions(vostrel_shell_gtk PRIVATE VOSTREL_TEST_BUILD)
endif()
