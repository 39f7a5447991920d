# download_bench: one update download (with its status events) and one extraction as the
# application runs them, on the fake backend of the shell's tests; bench/run times it beside curl
# and tar on the same archive.
add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp)
target_link_libraries(download_bench PRIVATE vostrel::vostrel_app_updater vostrel::vostrel_plugin_updater
                                             vostrel::vostrel_lib_main_window)
target_include_directories(download_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests/unit")
vostrel_defaults(download_bench)
