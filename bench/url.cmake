# url_bench: nanoseconds per URL over the web-platform-tests inputs and the program's own URLs.
# Given VOSTREL_ADA_SOURCE, a folder with ada's single-file form (ada.h, ada.cpp), ada is built
# beside it with the parser's own flags (the tree's build type, C++20, a section a function) and
# called directly, to be measured against; it is linked into this benchmark alone.
set(VOSTREL_ADA_SOURCE "" CACHE PATH "A folder with ada.h and ada.cpp to compare url_bench with")
add_executable(url_bench ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp)
target_link_libraries(url_bench PRIVATE vostrel_bench_alloc_counter vostrel::vostrel_web_url nlohmann_json::nlohmann_json
                                        benchmark::benchmark ${CMAKE_DL_LIBS})
target_compile_definitions(url_bench PRIVATE
    VOSTREL_TESTDATA_DIR="${VOSTREL_SHARED_DIR}/testdata")
vostrel_defaults(url_bench)
if(VOSTREL_ADA_SOURCE)
  foreach(file ada.h ada.cpp)
    if(NOT EXISTS "${VOSTREL_ADA_SOURCE}/${file}")
      message(FATAL_ERROR "VOSTREL_ADA_SOURCE: no ${VOSTREL_ADA_SOURCE}/${file}")
    endif()
  endforeach()
  add_library(vostrel_bench_ada STATIC "${VOSTREL_ADA_SOURCE}/ada.cpp")
  target_compile_features(vostrel_bench_ada PUBLIC cxx_std_20)
  target_compile_options(vostrel_bench_ada PRIVATE -ffunction-sections)
  target_include_directories(vostrel_bench_ada SYSTEM PUBLIC "${VOSTREL_ADA_SOURCE}")
  target_link_libraries(url_bench PRIVATE vostrel_bench_ada)
  target_compile_definitions(url_bench PRIVATE VOSTREL_BENCH_ADA=1)
endif()
