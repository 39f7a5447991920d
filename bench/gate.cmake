# The command gate's cost per call, admitted and refused.
add_executable(gate_bench ${CMAKE_CURRENT_LIST_DIR}/gate_bench.cpp)
target_link_libraries(gate_bench PRIVATE vostrel_bench_alloc_counter vostrel::vostrel_acl benchmark::benchmark)
vostrel_defaults(gate_bench)
