# The window shell's core: no GTK here; the backend seam is implemented in gtk/.
vostrel_embed_script("${CMAKE_CURRENT_LIST_DIR}/ipc.js"
  NAMESPACE vostrel::shell NAME kIpcScript
  COMMENT "The internal object script, evaluated by the engine in the documents a grant could admit."
  OUT ipc_script_header)

vostrel_library(vostrel_shell_runtime
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/opener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/restart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dirs.cpp
  PUBLIC_DEPS Threads::Threads
  PRIVATE_DEPS vostrel::vostrel_web_json)
target_compile_definitions(vostrel_shell_runtime PUBLIC ASIO_STANDALONE)

vostrel_library(vostrel_shell_ipc
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/invoke_key.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ipc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events.cpp
  PUBLIC_DEPS vostrel::vostrel_web_url vostrel::vostrel_web_codec vostrel::vostrel_web_json vostrel::vostrel_acl
              nlohmann_json::nlohmann_json)

vostrel_library(vostrel_shell
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_route.cpp
    ${CMAKE_CURRENT_LIST_DIR}/family_arguments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/new_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_commands.cpp
    "${ipc_script_header}"
  PUBLIC_DEPS vostrel::vostrel_shell_ipc vostrel::vostrel_shell_runtime vostrel::vostrel_context
              vostrel::vostrel_acl)
