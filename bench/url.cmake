# url_bench: nanoseconds per URL over the web-platform-tests inputs and the program's own URLs.
add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
target_link_libraries(url_bench PRIVATE vostrel_bench_alloc_counter vostrel::vostrel_web_url nlohmann_json::nlohmann_json
                                        benchmark::benchmark ${CMAKE_DL_LIBS})
target_compile_definitions(url_bench PRIVATE
    VOSTREL_TESTDATA_DIR="${VOSTREL_SHARED_DIR}/testdata")
vostrel_defaults(url_bench)
