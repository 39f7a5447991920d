# picker_bench: one picked image's answer from the file to the value the main thread sends: its
# read and encoding on the job's thread, its wrapping for the page channel on the answering
# thread, and what is left for the main thread; prints the times and the peak memory against
# the file's size. Not a test: the figures are read, not judged.
if(VOSTREL_GTK)
  add_executable(picker_bench ${CMAKE_CURRENT_LIST_DIR}/picker_bench.cpp)
  target_link_libraries(picker_bench PRIVATE vostrel::vostrel_lib_main_window
                                             vostrel::vostrel_shell_gtk PkgConfig::GTK3)
  vostrel_defaults(picker_bench)
endif()
