# Helpers that give every target of the project the same language level and warnings.

function(vostrel_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wimplicit-fallthrough)
  # Each function in a section of its own, which the program's link may place (src/app.cmake).
  target_compile_options(${target} PRIVATE -ffunction-sections)
  if(VOSTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vostrel_library(<name> SOURCES <files...> [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# A static library whose headers are included as "web/url.h", "context/...", etc.
function(vostrel_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  add_library(vostrel::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC_DEPS} PRIVATE ${arg_PRIVATE_DEPS})
  vostrel_defaults(${name})
  set_property(GLOBAL APPEND PROPERTY VOSTREL_LIBRARIES ${name})
endfunction()

# vostrel_unit_test(<name> LABEL <area> SOURCES <files...> DEPS <targets...>)
# A GoogleTest executable; its cases are registered with CTest under the label <area>. Every
# test that is not labelled "e2e" counts as a unit test.
function(vostrel_unit_test name)
  cmake_parse_arguments(arg "" "LABEL" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/unit")
  target_compile_definitions(${name} PRIVATE
      VOSTREL_TESTDATA_DIR="${VOSTREL_SHARED_DIR}/testdata"
      VOSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VOSTREL_GENERATED_DIR="${PROJECT_BINARY_DIR}/generated")
  vostrel_defaults(${name})
  # In a ThreadSanitizer tree every test carries the label "tsan", which its test preset runs.
  if(VOSTREL_TSAN)
    set(arg_LABEL tsan)
  endif()
  set_property(GLOBAL APPEND PROPERTY VOSTREL_UNIT_TESTS ${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${arg_LABEL})
endfunction()

# vostrel_node_test(<name> LABEL <area> SCRIPT <test.js> [ARGS <arguments...>])
# A JavaScript test run by node's test runner. Without node the test is still listed, and fails
# saying so: a missing runtime must not make tests vanish.
function(vostrel_node_test name)
  cmake_parse_arguments(arg "" "LABEL;SCRIPT" "ARGS" ${ARGN})
  if(VOSTREL_NODE)
    add_test(NAME ${name} COMMAND "${VOSTREL_NODE}" "${arg_SCRIPT}" ${arg_ARGS})
  else()
    add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" -P "${PROJECT_SOURCE_DIR}/cmake/NodeMissing.cmake")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${arg_LABEL})
endfunction()

# Includes every *.cmake fragment of the calling folder, so each module keeps its own list.
macro(vostrel_include_fragments)
  file(GLOB vostrel_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT vostrel_fragments)
  foreach(fragment IN LISTS vostrel_fragments)
    include("${fragment}")
  endforeach()
endmacro()
