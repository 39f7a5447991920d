# pattern_bench: nanoseconds per origin test, label test and opener-scope test, and allocations
# per test (the "allocs" counter, which must read 0 for the matchers).
add_executable(pattern_bench ${CMAKE_CURRENT_LIST_DIR}/pattern_bench.cpp)
target_link_libraries(pattern_bench PRIVATE vostrel::vostrel_web_pattern benchmark::benchmark)
vostrel_defaults(pattern_bench)
# The bench replaces the global operator new/delete to count allocations; GCC then takes the
# free() inside the replaced delete for a mismatch.
target_compile_options(pattern_bench PRIVATE -Wno-mismatched-new-delete)
