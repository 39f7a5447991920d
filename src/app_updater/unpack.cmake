# The install of a downloaded update archive: the unpacking over libarchive, and the swap of the
# application folders.
vostrel_library(vostrel_app_updater_install
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp ${CMAKE_CURRENT_LIST_DIR}/swap.cpp
  PRIVATE_DEPS vostrel::vostrel_shell_runtime LibArchive::LibArchive)
