# The allocation counter the benchmarks link. GCC takes the free() inside the replaced delete
# for a mismatch with new, hence the warning switch.
add_library(vostrel_bench_alloc_counter OBJECT ${CMAKE_CURRENT_LIST_DIR}/alloc_counter.cpp)
target_include_directories(vostrel_bench_alloc_counter PUBLIC ${CMAKE_CURRENT_LIST_DIR})
vostrel_defaults(vostrel_bench_alloc_counter)
target_compile_options(vostrel_bench_alloc_counter PRIVATE -Wno-mismatched-new-delete)
