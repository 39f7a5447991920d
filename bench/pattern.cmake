# pattern_bench: nanoseconds per origin test, label test and opener-scope test, and allocations
# per test (the "allocs" counter, which must read 0 for the matchers).
add_executable(pattern_bench ${CMAKE_CURRENT_LIST_DIR}/pattern_bench.cpp)
target_link_libraries(pattern_bench PRIVATE vostrel_bench_alloc_counter vostrel::vostrel_web_pattern benchmark::benchmark)
vostrel_defaults(pattern_bench)
