# The window shell's core: no GTK here; the backend seam is implemented in gtk/.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/ipc.js")
file(READ "${CMAKE_CURRENT_LIST_DIR}/ipc.js" VOSTREL_SCRIPT_SOURCE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/ipc_script.h.in"
               "${PROJECT_BINARY_DIR}/generated/shell/ipc_script.h" @ONLY)

vostrel_library(vostrel_shell_runtime
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirs.cpp
  PUBLIC_DEPS Threads::Threads)
target_compile_definitions(vostrel_shell_runtime PUBLIC ASIO_STANDALONE)

vostrel_library(vostrel_shell_ipc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ipc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events.cpp
  PUBLIC_DEPS vostrel::vostrel_web_url vostrel::vostrel_web_codec vostrel::vostrel_web_json vostrel::vostrel_acl
              nlohmann_json::nlohmann_json)

vostrel_library(vostrel_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
  PUBLIC_DEPS vostrel::vostrel_shell_ipc vostrel::vostrel_shell_runtime vostrel::vostrel_context
              vostrel::vostrel_acl)
# The shell's own version, answered by "plugin:app|shell_version": the project's version.
target_compile_definitions(vostrel_shell PRIVATE VOSTREL_SHELL_VERSION="${PROJECT_VERSION}")
