# Variants of the program with settings or a configuration of their own (the end-to-end tests'
# programs), built in the same tree and sharing every object that does not depend on them: a
# variant compiles only the generated files (settings header, page scripts, built-in
# configuration, start page, access table) and the files that include a generated header, and
# links them ahead of the tree's libraries, whose members of the same names the linker then
# leaves out. Only .cpp files may include a generated header (the configure step checks), so
# that the list of files to compile again is found by reading the sources.
#
# vostrel_program_variant(<target> OUTPUT <path> CONFIGURATION <app.conf.json>
#                         [SETTINGS NAME=VALUE...] [STRIP_DEBUG])
# STRIP_DEBUG links the program without debug information.

# The headers that the build writes, as code includes them.
set(vostrel_generated_include_regex "#include \"(build_settings|[a-z_/]+_script)\\.h\"")

# Generated files that no setting or configuration feeds, which variants share.
set(vostrel_settings_free_generated embedded_icon.cpp idna_table.cpp)

# Fails the configuration when a header of src/ includes a generated header: a variant would then
# have to find every file that includes that header.
function(vostrel_check_generated_includes)
  file(GLOB_RECURSE headers "${PROJECT_SOURCE_DIR}/src/*.h")
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" found REGEX "${vostrel_generated_include_regex}")
    if(found)
      message(FATAL_ERROR "${header} includes a generated header; only .cpp files may: ${found}")
    endif()
  endforeach()
endfunction()

function(vostrel_program_variant target)
  cmake_parse_arguments(arg "STRIP_DEBUG" "OUTPUT;CONFIGURATION" "SETTINGS" ${ARGN})
  set(root "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(generated "${root}/generated")
  set(default_generated "${PROJECT_BINARY_DIR}/generated")

  # The variant's settings, page scripts, configuration and access table.
  vostrel_write_settings("${generated}" ${arg_SETTINGS})
  set(settings "${generated}/settings.json")
  get_property(scripts GLOBAL PROPERTY VOSTREL_EMBEDDED_SCRIPTS)
  set(headers "")
  foreach(script IN LISTS scripts)
    string(REPLACE "|" ";" fields "${script}")
    list(GET fields 0 source)
    list(GET fields 1 namespace)
    list(GET fields 2 name)
    list(GET fields 3 comment)
    vostrel_embed_script_into("${generated}" "${settings}" "${source}" "${namespace}" "${name}"
                              "${comment}" header)
    list(APPEND headers "${header}")
  endforeach()
  vostrel_context_sources("${generated}/context" "${settings}" "${arg_CONFIGURATION}" context_sources)
  vostrel_acl_sources("${generated}" "${settings}" acl_sources)
  set(variant_generated ${context_sources} ${acl_sources})

  # Per library of the program, the files to compile again: its generated files (found again in
  # the variant's folder) and its sources that include a generated header.
  get_property(libraries GLOBAL PROPERTY VOSTREL_LIBRARIES)
  set(objects "")
  foreach(library IN LISTS libraries)
    get_target_property(sources ${library} SOURCES)
    set(again "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.h$")
        continue()
      endif()
      string(FIND "${source}" "${default_generated}/" at)
      if(at EQUAL 0)
        string(REPLACE "${default_generated}/" "${generated}/" moved "${source}")
        if(NOT moved IN_LIST variant_generated)
          # Only a generated file that no setting or configuration feeds is shared.
          get_filename_component(file_name "${source}" NAME)
          if(NOT file_name IN_LIST vostrel_settings_free_generated)
            message(FATAL_ERROR "${source}: a generated file the variant ${target} does not make; "
                                "add its rule to the variant, or name it among the files no "
                                "setting feeds")
          endif()
          continue()
        endif()
        list(APPEND again "${moved}")
      else()
        file(STRINGS "${source}" found REGEX "${vostrel_generated_include_regex}")
        if(found)
          list(APPEND again "${source}")
        endif()
      endif()
    endforeach()
    if(again)
      set(part ${target}_${library})
      add_library(${part} OBJECT ${again} ${headers})
      # The library's own flags and folders, the variant's generated folder first, and what its
      # dependencies ask of their users.
      target_include_directories(${part} BEFORE PRIVATE "${generated}")
      target_include_directories(${part} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${part} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
      target_link_libraries(${part} PRIVATE $<TARGET_PROPERTY:${library},LINK_LIBRARIES>)
      vostrel_defaults(${part})
      list(APPEND objects $<TARGET_OBJECTS:${part}>)
    endif()
  endforeach()
  list(LENGTH variant_generated expected)
  if(expected EQUAL 0 OR NOT objects)
    message(FATAL_ERROR "the variant ${target} found nothing to compile again")
  endif()

  add_executable(${target} ${objects} $<TARGET_OBJECTS:vostrel_main>)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  get_filename_component(folder "${arg_OUTPUT}" DIRECTORY)
  get_filename_component(name "${arg_OUTPUT}" NAME)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${folder}" OUTPUT_NAME "${name}")
  target_link_libraries(${target} PRIVATE $<TARGET_PROPERTY:vostrel-desktop,LINK_LIBRARIES>)
  target_link_options(${target} PRIVATE $<TARGET_PROPERTY:vostrel-desktop,LINK_OPTIONS>)
  if(arg_STRIP_DEBUG)
    target_link_options(${target} PRIVATE LINKER:--strip-debug)
  endif()
  vostrel_defaults(${target})
  # The web-process extension, which the program loads from beside itself.
  add_dependencies(${target} vostrel_web_extension)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}/web-extensions"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:vostrel_web_extension>"
            "${folder}/web-extensions/"
    VERBATIM)
endfunction()
