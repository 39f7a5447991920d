# The shell's web-process extension: WebKit loads every module of its directory into each web
# process. The directory holds this one module and stands beside the program, where the backend
# looks for it.
set(VOSTREL_WEB_EXTENSION_DIR "${PROJECT_BINARY_DIR}/src/web-extensions")

add_library(vostrel_web_extension MODULE
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/entry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/documents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/page_calls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/starters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_extension/script_errors.cpp)
set_target_properties(vostrel_web_extension PROPERTIES
    OUTPUT_NAME vostrel-web-extension
    LIBRARY_OUTPUT_DIRECTORY "${VOSTREL_WEB_EXTENSION_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(vostrel_web_extension PRIVATE "${PROJECT_SOURCE_DIR}/src")
# Only the entry point leaves the module: the standards code linked in stays private to it.
target_link_options(vostrel_web_extension PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
target_link_libraries(vostrel_web_extension PRIVATE PkgConfig::WEBKIT_EXTENSION
                                                    vostrel::vostrel_web_pattern)
vostrel_defaults(vostrel_web_extension)
