# The deep-link plug-in: URLs of the application's own schemes, at start and from later launches.
vostrel_library(vostrel_plugin_deep_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/deep_link.cpp
                PUBLIC_DEPS vostrel::vostrel_shell)
