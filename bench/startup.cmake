# Start-up and round-trip benchmarks: the application beside a bare GTK + WebKitGTK program that
# loads the same page. `cmake --build <tree> --target bench-startup` (or `bench-roundtrip`) builds
# the application for a local service on loopback in a RelWithDebInfo tree of its own
# (bench-startup-app, bench-roundtrip-app) and prints the figures. Not CTest tests: the figures
# are read, not judged.
if(VOSTREL_GTK)
  add_executable(bare-webview "${CMAKE_CURRENT_LIST_DIR}/startup/bare_webview.c")
  target_link_libraries(bare-webview PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
  target_compile_options(bare-webview PRIVATE -O2 -Wall -Wextra -Wpedantic
                                              $<$<BOOL:${VOSTREL_WERROR}>:-Werror>)

  set(bench_startup_port 18441)
  set(bench_startup_app "${PROJECT_BINARY_DIR}/bench-startup-app")
  add_custom_target(bench-startup
      COMMAND "${CMAKE_COMMAND}"
              "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
              "-DBINARY_DIR=${bench_startup_app}"
              "-DPORT=${bench_startup_port}"
              "-DEXTRA_ARGS=-DCMAKE_BUILD_TYPE=RelWithDebInfo"
              "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
              "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
              "-DVOSTREL_SHARED_DIR=${VOSTREL_SHARED_DIR}"
              -P "${PROJECT_SOURCE_DIR}/tests/e2e/build_app.cmake"
      COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/startup/run_startup.py"
              --app "${bench_startup_app}" --bare "$<TARGET_FILE:bare-webview>"
              --port ${bench_startup_port}
      DEPENDS bare-webview
      USES_TERMINAL
      COMMENT "Start-up of vostrel-desktop beside a bare GTK + WebKitGTK program")

  # Page-to-native round trips: invoke in the application, a script-message echo in the bare
  # program, on a cross-origin isolated page that the driver serves itself.
  set(bench_roundtrip_port 18451)
  set(bench_roundtrip_app "${PROJECT_BINARY_DIR}/bench-roundtrip-app")
  add_custom_target(bench-roundtrip
      COMMAND "${CMAKE_COMMAND}"
              "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
              "-DBINARY_DIR=${bench_roundtrip_app}"
              "-DPORT=${bench_roundtrip_port}"
              "-DEXTRA_ARGS=-DCMAKE_BUILD_TYPE=RelWithDebInfo"
              "-DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}"
              "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
              "-DVOSTREL_SHARED_DIR=${VOSTREL_SHARED_DIR}"
              -P "${PROJECT_SOURCE_DIR}/tests/e2e/build_app.cmake"
      COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/startup/run_roundtrip.py"
              --app "${bench_roundtrip_app}" --bare "$<TARGET_FILE:bare-webview>"
              --port ${bench_roundtrip_port}
      DEPENDS bare-webview
      USES_TERMINAL
      COMMENT "Page-to-native round trips of vostrel-desktop beside a bare WebKitGTK echo")
endif()
