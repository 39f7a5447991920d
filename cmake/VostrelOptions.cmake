# The few switches of the build. Tests and benchmarks are on when this is the top-level project.
string(COMPARE EQUAL "${CMAKE_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}" vostrel_top_level)
option(VOSTREL_WERROR "Treat compiler warnings as errors" ON)
option(VOSTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VOSTREL_TSAN "Build with ThreadSanitizer: only the unit tests of the threaded code" OFF)
option(VOSTREL_BUILD_TESTS "Build the unit and end-to-end tests" ${vostrel_top_level})
option(VOSTREL_BUILD_BENCHMARKS "Build the benchmarks" ${vostrel_top_level})
# The GTK backend and what needs it: the web-process extension, the desktop shell's `run`, the
# program and the end-to-end tests. Off, the standards code, the context, the shell core, the
# plug-ins and their unit tests build without GTK or WebKit, as for another platform's backend.
option(VOSTREL_GTK "Build the GTK backend and the programs" ON)
set(VOSTREL_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH
    "Folder holding the external conformance data (testdata/)")

set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
# Every program and module links with lld where it is installed: GNU ld takes four to five times
# as long over the static libraries and their debug information, which a tree links some fifty
# times (each test executable).
find_program(VOSTREL_LLD ld.lld)
if(VOSTREL_LLD)
  add_link_options(-fuse-ld=lld)
endif()
set(CMAKE_CXX_EXTENSIONS OFF)
# The web-process extension is a shared module that links the standards code.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(VOSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The libFuzzer targets of fuzz/ (clang only). Every library is built for coverage and with
# AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz targets link libFuzzer's main.
option(VOSTREL_FUZZ "Build the libFuzzer targets of fuzz/ (clang)" OFF)
if(VOSTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VOSTREL_FUZZ needs clang (the fuzz preset sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VOSTREL_TSAN)
  if(VOSTREL_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The sanitizer does not model stand-alone fences (GCC refuses them under -Werror). Asio's
  # handler queues are guarded by mutexes, which it does see; its extra fences are left out.
  add_compile_definitions(ASIO_DISABLE_FENCED_BLOCK)
endif()
