# The main window's bridge script: bridge.js with the service origin and the loopback host filled
# in by the build, kept as generated/lib/bridge.js (which the script's tests run) and embedded in
# the header lib/bridge_script.h as kBridgeScript. The header sits in the generated include
# folder that every library of the project already has, so nothing needs to link for it.

# Both settings land inside JavaScript text literals: only plain URL characters are accepted.
if(NOT VOSTREL_SERVICE_ORIGIN MATCHES "^[a-z][a-z0-9+.-]*://[A-Za-z0-9.:-]+$")
  message(FATAL_ERROR "VOSTREL_SERVICE_ORIGIN is not a plain origin: ${VOSTREL_SERVICE_ORIGIN}")
endif()
if(NOT VOSTREL_LOOPBACK_HOST MATCHES "^[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "VOSTREL_LOOPBACK_HOST is not a plain host name: ${VOSTREL_LOOPBACK_HOST}")
endif()

# Every setting the script names must be set: configure_file would leave an empty text.
file(READ "${CMAKE_CURRENT_LIST_DIR}/bridge.js" bridge_source)
string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" bridge_settings "${bridge_source}")
foreach(setting IN LISTS bridge_settings)
  string(REPLACE "@" "" setting "${setting}")
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "bridge.js names a build setting that is not set: ${setting}")
  endif()
endforeach()

set(VOSTREL_BRIDGE_SCRIPT "${PROJECT_BINARY_DIR}/generated/lib/bridge.js")
configure_file("${CMAKE_CURRENT_LIST_DIR}/bridge.js" "${VOSTREL_BRIDGE_SCRIPT}" @ONLY)

file(READ "${VOSTREL_BRIDGE_SCRIPT}" VOSTREL_BRIDGE_SCRIPT_SOURCE)
string(FIND "${VOSTREL_BRIDGE_SCRIPT_SOURCE}" ")vostrel_bridge\"" delimiter_at)
if(NOT delimiter_at EQUAL -1)
  message(FATAL_ERROR "bridge.js holds the raw string delimiter )vostrel_bridge\"")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/bridge_script.h.in"
               "${PROJECT_BINARY_DIR}/generated/lib/bridge_script.h" @ONLY)
