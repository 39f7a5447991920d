# context_bench: the start-up's build of the application context, as `run` makes it (time,
# allocations and the heap the finished record keeps), and `context_bench --once` for one build
# under callgrind or with the retained heap printed.
add_executable(context_bench ${CMAKE_CURRENT_LIST_DIR}/context_bench.cpp)
target_link_libraries(context_bench PRIVATE vostrel_bench_alloc_counter vostrel::vostrel_context benchmark::benchmark)
vostrel_defaults(context_bench)
