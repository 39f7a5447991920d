# Build settings: where the service lives, who the application is, and the names that page
# scripts share with native code. This file is their one source. At configure time they are
# written to generated/settings.json, which every generator reads (source files name a setting as
# @VOSTREL_NAME@), and to the header generated/build_settings.h, which C++ code and tests include
# (vostrel::settings::kServiceOrigin, ...). Test build trees override the cache variables on the
# command line; the shipped build uses the defaults and has no test switches.
set(VOSTREL_SERVICE_DOMAIN "vostrel.fr" CACHE STRING "Domain of the remote service")
set(VOSTREL_SERVICE_ORIGIN "https://${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "Origin of the remote service")
set(VOSTREL_WWW_HOST "www.${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "The service's www host")
set(VOSTREL_SUPPORT_HOST "support.${VOSTREL_SERVICE_DOMAIN}" CACHE STRING "Host of the support site")
set(VOSTREL_IDENTIFIER "fr.vostrel.desktop" CACHE STRING "Application identifier")
set(VOSTREL_LOOPBACK_HOST "localhost" CACHE STRING "Loopback host name of the development origins")
set(VOSTREL_LOOPBACK_IPV4 "127.0.0.1" CACHE STRING "IPv4 loopback address of the development origins")
set(VOSTREL_PACKAGE_KIND "deb" CACHE STRING
    "Package kind the update plug-in reports for Linux (deb, rpm or appimage)")
set_property(CACHE VOSTREL_PACKAGE_KIND PROPERTY STRINGS deb rpm appimage)
# The capability's development origins (the loopback host and address on port 3000) reach every
# command it grants, so only development trees grant them; the shipped build leaves them out.
option(VOSTREL_DEV_ORIGINS "Grant the capability's development origins" OFF)

# Not settings a tree changes: the project's version (the shell's and the updater's version), and
# the global name of the shell's internal object, which the page scripts and the native code that
# evaluates scripts in pages both use.
set(VOSTREL_VERSION "${PROJECT_VERSION}")
set(VOSTREL_INTERNALS_OBJECT "__VOSTREL_INTERNALS__")

set(vostrel_text_settings
    VOSTREL_SERVICE_DOMAIN VOSTREL_SERVICE_ORIGIN VOSTREL_WWW_HOST VOSTREL_SUPPORT_HOST
    VOSTREL_IDENTIFIER VOSTREL_LOOPBACK_HOST VOSTREL_LOOPBACK_IPV4 VOSTREL_PACKAGE_KIND
    VOSTREL_VERSION VOSTREL_INTERNALS_OBJECT)
set(vostrel_switch_settings VOSTREL_DEV_ORIGINS)

# The origin, the hosts and the object name land inside JavaScript text literals and origin
# patterns: only plain URL and name characters are accepted.
if(NOT VOSTREL_SERVICE_ORIGIN MATCHES "^[a-z][a-z0-9+.-]*://[A-Za-z0-9.:-]+$")
  message(FATAL_ERROR "VOSTREL_SERVICE_ORIGIN is not a plain origin: ${VOSTREL_SERVICE_ORIGIN}")
endif()
foreach(host VOSTREL_SERVICE_DOMAIN VOSTREL_WWW_HOST VOSTREL_SUPPORT_HOST VOSTREL_LOOPBACK_HOST
             VOSTREL_LOOPBACK_IPV4)
  if(NOT ${host} MATCHES "^[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "${host} is not a plain host name: ${${host}}")
  endif()
endforeach()
if(NOT VOSTREL_INTERNALS_OBJECT MATCHES "^[A-Za-z_$][A-Za-z0-9_$]*$")
  message(FATAL_ERROR "VOSTREL_INTERNALS_OBJECT is not a JavaScript name: ${VOSTREL_INTERNALS_OBJECT}")
endif()

set(VOSTREL_SETTINGS_FILE "${PROJECT_BINARY_DIR}/generated/settings.json")
set(VOSTREL_LITERALS_TOOL "${PROJECT_SOURCE_DIR}/tools/literals.py")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOSTREL_LITERALS_TOOL}")

# vostrel_write_settings(<generated folder> [NAME=VALUE...]): writes settings.json and
# build_settings.h into the folder, from this tree's settings with the given ones replaced.
function(vostrel_write_settings folder)
  foreach(name IN LISTS vostrel_text_settings vostrel_switch_settings)
    set(value_${name} "${${name}}")
  endforeach()
  foreach(override IN LISTS ARGN)
    string(REGEX MATCH "^([A-Z0-9_]+)=(.*)$" matched "${override}")
    if(NOT matched OR NOT (CMAKE_MATCH_1 IN_LIST vostrel_text_settings OR
                           CMAKE_MATCH_1 IN_LIST vostrel_switch_settings))
      message(FATAL_ERROR "not a build setting: ${override}")
    endif()
    set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  set(args "")
  foreach(name IN LISTS vostrel_text_settings)
    list(APPEND args "--string=${name}=${value_${name}}")
  endforeach()
  foreach(name IN LISTS vostrel_switch_settings)
    if(value_${name})
      list(APPEND args "--bool=${name}=ON")
    else()
      list(APPEND args "--bool=${name}=OFF")
    endif()
  endforeach()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${VOSTREL_LITERALS_TOOL}" settings
            --out-json "${folder}/settings.json" --out-header "${folder}/build_settings.h" ${args}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "writing the build settings into ${folder} failed")
  endif()
endfunction()
vostrel_write_settings("${PROJECT_BINARY_DIR}/generated")

# vostrel_embed_script(<source.js> NAMESPACE <ns> NAME <constant> [COMMENT <text>] OUT <var>)
# Fills the settings into a page script at build time: the filled script goes to
# generated/<folder>/<file>.js (which its tests run) and into the header
# generated/<folder>/<file>_script.h as a string_view constant. <var> receives the header's path;
# list it among the sources of the library whose code includes it. Each script is also recorded
# (the global property VOSTREL_EMBEDDED_SCRIPTS), so that a program variant with settings of its
# own fills it in again (cmake/VostrelVariants.cmake).
function(vostrel_embed_script source)
  cmake_parse_arguments(arg "" "NAMESPACE;NAME;COMMENT;OUT" "" ${ARGN})
  vostrel_embed_script_into("${PROJECT_BINARY_DIR}/generated" "${VOSTREL_SETTINGS_FILE}" "${source}"
                            "${arg_NAMESPACE}" "${arg_NAME}" "${arg_COMMENT}" header)
  set_property(GLOBAL APPEND PROPERTY VOSTREL_EMBEDDED_SCRIPTS
               "${source}|${arg_NAMESPACE}|${arg_NAME}|${arg_COMMENT}")
  set(${arg_OUT} "${header}" PARENT_SCOPE)
endfunction()

# vostrel_embed_script_into(<generated folder> <settings.json> <source.js> <ns> <constant>
#                           <comment> <out var>): the rule behind vostrel_embed_script.
function(vostrel_embed_script_into generated settings source namespace name comment out)
  get_filename_component(folder "${source}" DIRECTORY)
  get_filename_component(folder "${folder}" NAME)
  get_filename_component(stem "${source}" NAME_WE)
  set(script "${generated}/${folder}/${stem}.js")
  set(header "${generated}/${folder}/${stem}_script.h")
  add_custom_command(
    OUTPUT "${header}" "${script}"
    COMMAND Python3::Interpreter "${VOSTREL_LITERALS_TOOL}" embed
            --settings "${settings}" --source "${source}"
            --out-script "${script}" --out-header "${header}"
            --namespace "${namespace}" --name "${name}" "--comment=${comment}"
    DEPENDS "${source}" "${VOSTREL_LITERALS_TOOL}" "${settings}"
    COMMENT "Filling in ${folder}/${stem}.js"
    VERBATIM)
  set(${out} "${header}" PARENT_SCOPE)
endfunction()
