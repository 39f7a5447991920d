# The install of a downloaded update archive over libarchive.
vostrel_library(vostrel_plugin_updater_install
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_install.cpp
  PRIVATE_DEPS vostrel::vostrel_shell_runtime LibArchive::LibArchive)
