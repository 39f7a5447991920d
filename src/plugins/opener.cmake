# The link-opener plug-in over the system opener.
vostrel_library(vostrel_plugin_opener
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
  PUBLIC_DEPS vostrel::vostrel_shell vostrel::vostrel_acl)
