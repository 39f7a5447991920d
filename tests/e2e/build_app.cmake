# Builds the application in a tree of its own with the service origin and its hosts pointed at a
# local test service on loopback (the benchmarks measure it so: bench/startup.cmake, bench/run):
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DPORT=... [-DNO_MAIN_PROGRAM=path]
#         [-DNO_DEV_ORIGINS_PROGRAM=path] [-DUPDATER_PROGRAM=path] [-DEXTRA_ARGS=a;b]
#         [-DSKIP_DIR=<a build tree inside SOURCE_DIR>] -P build_app.cmake
# Only the build settings change; the program is the one that ships. It grants the development
# origins; with NO_DEV_ORIGINS_PROGRAM the same tree also yields, copied to that path, the
# program as it ships without them.
#
# With NO_MAIN_PROGRAM, the same tree also yields, copied to that path, the program built from a
# configuration whose window entry is labelled "Main" instead of "main" (the start-up must then
# fail). The configuration is read from the source tree, so the sources are mirrored into
# BINARY_DIR/source (unchanged files keep their time stamps) and the one file is switched there
# and back: each run rebuilds only what the configuration feeds.
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_DIR BINARY_DIR PORT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_app.cmake needs -D${required}=...")
  endif()
endforeach()

set(build_dir "${BINARY_DIR}/build")
set(mirror "${BINARY_DIR}/source")
set(config_file "config/app.conf.json")

# Mirror the source tree, leaving out build trees and version control.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(FILTER sources EXCLUDE REGEX "^(build|\\.git|\\.cache)(/|$)")
foreach(skip IN ITEMS "${SKIP_DIR}" "${BINARY_DIR}")
  if(skip)
    file(RELATIVE_PATH skip "${SOURCE_DIR}" "${skip}")
    set(kept "")
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${skip}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(sources "${kept}")
  endif()
endforeach()
file(GLOB_RECURSE mirrored RELATIVE "${mirror}" "${mirror}/*")
foreach(stale IN LISTS mirrored)
  if(NOT stale IN_LIST sources)
    file(REMOVE "${mirror}/${stale}")
  endif()
endforeach()
foreach(source IN LISTS sources)
  if(NOT source STREQUAL config_file)
    get_filename_component(folder "${mirror}/${source}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE_DIR}/${source}" "${mirror}/${source}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
file(MAKE_DIRECTORY "${mirror}/config")

set(configure_args
    -S "${mirror}" -B "${build_dir}" -G Ninja
    # Unoptimised and without debug information: the quickest build of the full program.
    -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0"
    "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0"
    -DVOSTREL_BUILD_TESTS=OFF
    -DVOSTREL_BUILD_BENCHMARKS=OFF
    -DVOSTREL_SERVICE_DOMAIN=localhost
    -DVOSTREL_SERVICE_ORIGIN=http://localhost:${PORT}
    -DVOSTREL_WWW_HOST=www.localhost
    -DVOSTREL_SUPPORT_HOST=support.localhost
    -DVOSTREL_DEV_ORIGINS=ON)
# The mirror leaves out build trees, so the unpacked npm data is named where it is.
foreach(passed CMAKE_C_COMPILER CMAKE_CXX_COMPILER VOSTREL_SHARED_DIR VOSTREL_IDNA_TABLE
               VOSTREL_IDNA_UCD)
  if(DEFINED ${passed})
    list(APPEND configure_args "-D${passed}=${${passed}}")
  endif()
endforeach()
list(APPEND configure_args ${EXTRA_ARGS})

function(build_program)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build_dir}" --target vostrel-desktop
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the end-to-end application failed (${status})")
  endif()
endfunction()

# The configure step runs each time so that changed settings reach the cache.
function(configure_tree)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the end-to-end application tree failed (${status})")
  endif()
endfunction()

# Copies the program just built to `destination`, with the web-extension folder that it loads
# from beside itself.
function(copy_program destination)
  file(GLOB_RECURSE built LIST_DIRECTORIES false "${build_dir}/*")
  list(FILTER built INCLUDE REGEX "/vostrel-desktop$")
  list(LENGTH built count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one vostrel-desktop in ${build_dir}, found: ${built}")
  endif()
  get_filename_component(folder "${destination}" DIRECTORY)
  get_filename_component(built_folder "${built}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}/web-extensions")
  file(COPY_FILE "${built}" "${destination}")
  file(GLOB modules "${built_folder}/web-extensions/*.so")
  foreach(module IN LISTS modules)
    get_filename_component(name "${module}" NAME)
    file(COPY_FILE "${module}" "${folder}/web-extensions/${name}")
  endforeach()
endfunction()

# The configuration of every program of the tree: the source's, with its update endpoint on the
# tests' update server, https://localhost at port PORT + 4.
include("${SOURCE_DIR}/cmake/VostrelTestConfigurations.cmake")
file(READ "${SOURCE_DIR}/${config_file}" source_configuration)
vostrel_test_configuration("${source_configuration}" ${PORT} configuration)

# Makes `text` the mirror's configuration; an unchanged one keeps its time stamp.
function(use_configuration text)
  file(WRITE "${mirror}/${config_file}.next" "${text}")
  file(COPY_FILE "${mirror}/${config_file}.next" "${mirror}/${config_file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${mirror}/${config_file}.next")
endfunction()

# The configuration as it is, for the builds before the one whose configuration is switched.
use_configuration("${configuration}")
if(DEFINED NO_DEV_ORIGINS_PROGRAM)
  configure_tree(-DVOSTREL_DEV_ORIGINS=OFF)
  build_program()
  copy_program("${NO_DEV_ORIGINS_PROGRAM}")
endif()
configure_tree()

if(DEFINED NO_MAIN_PROGRAM)
  vostrel_no_main_configuration("${configuration}" no_main)
  use_configuration("${no_main}")
  build_program()
  copy_program("${NO_MAIN_PROGRAM}")
endif()
# With UPDATER_PROGRAM, the same tree also yields, copied to that path, the program built with
# updates configured, with a test key made once in BINARY_DIR/update-key.
if(DEFINED UPDATER_PROGRAM)
  vostrel_updater_configuration("${configuration}" "${BINARY_DIR}/update-key" updater)
  use_configuration("${updater}")
  build_program()
  copy_program("${UPDATER_PROGRAM}")
endif()
use_configuration("${configuration}")
build_program()
