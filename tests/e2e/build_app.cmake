# Configures and builds the application for the end-to-end tests, in a build tree of its own,
# with the service origin and its hosts pointed at the local test service on loopback:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DPORT=... [-DEXTRA_ARGS=a;b] -P build_app.cmake
# Only the settings change; the program is the one that ships. An existing tree is reused, so
# a second run only rebuilds what changed.
foreach(required SOURCE_DIR BINARY_DIR PORT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_app.cmake needs -D${required}=...")
  endif()
endforeach()

set(configure_args
    -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G Ninja
    -DCMAKE_BUILD_TYPE=Debug
    -DVOSTREL_BUILD_TESTS=OFF
    -DVOSTREL_BUILD_BENCHMARKS=OFF
    -DVOSTREL_SERVICE_DOMAIN=127.0.0.1
    -DVOSTREL_SERVICE_ORIGIN=http://127.0.0.1:${PORT}
    -DVOSTREL_WWW_HOST=www.127.0.0.1
    -DVOSTREL_SUPPORT_HOST=support.127.0.0.1)
foreach(passed CMAKE_C_COMPILER CMAKE_CXX_COMPILER VOSTREL_SHARED_DIR)
  if(DEFINED ${passed})
    list(APPEND configure_args "-D${passed}=${${passed}}")
  endif()
endforeach()
list(APPEND configure_args ${EXTRA_ARGS})

execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the end-to-end application tree failed (${status})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target vostrel-desktop
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the end-to-end application failed (${status})")
endif()
