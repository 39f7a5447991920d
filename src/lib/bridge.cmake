# The main window's bridge script: bridge.js with the service origin, the loopback host and the
# internal object's name filled in by the build, kept as generated/lib/bridge.js (which the
# script's tests run) and embedded in the header lib/bridge_script.h as kBridgeScript, a source of
# vostrel_lib_main_window (main_window.cmake).
vostrel_embed_script("${CMAKE_CURRENT_LIST_DIR}/bridge.js"
  NAMESPACE vostrel::lib NAME kBridgeScript
  COMMENT "The main window's initialization script: page markers, sign-in address rewriting and the page API object __VOSTREL_DESKTOP__."
  OUT bridge_script_header)
