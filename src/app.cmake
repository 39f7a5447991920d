# The application's executable: `main` calls `run` and nothing else.
if(VOSTREL_GTK)
  # `main` is an object of its own, which the test variants of the program link too.
  add_library(vostrel_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(vostrel_main PRIVATE vostrel::vostrel_lib
                        vostrel::vostrel_app_updater_install vostrel::vostrel_app_updater_check)
  vostrel_defaults(vostrel_main)
  add_executable(vostrel-desktop $<TARGET_OBJECTS:vostrel_main>)
  set_target_properties(vostrel-desktop PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(vostrel-desktop PRIVATE vostrel::vostrel_lib
                        vostrel::vostrel_app_updater_install vostrel::vostrel_app_updater_check)
  vostrel_defaults(vostrel-desktop)
  # WebKitGTK's pkg-config flags export every symbol of the program (gmodule's
  # -Wl,--export-dynamic), which nothing looks up: the program's own C++ names would fill its
  # dynamic symbol table, and be read in at every start. The flag undoing it goes among the
  # libraries, after the imported targets' link options.
  target_link_libraries(vostrel-desktop PRIVATE -Wl,--no-export-dynamic)
  # The functions a start runs (startup_functions.txt, listed by tools/startup_order.py) are
  # placed side by side: the kernel maps code in 64 KiB windows around each page touched, and
  # scattered over the program they made a start map nearly all of its code. lld places them;
  # a sanitizer's build has no use for it, and without lld the program links as it is.
  if(VOSTREL_LLD AND NOT VOSTREL_SANITIZE AND NOT VOSTREL_TSAN AND NOT VOSTREL_FUZZ)
    set(startup_functions "${CMAKE_CURRENT_LIST_DIR}/startup_functions.txt")
    target_link_options(vostrel-desktop PRIVATE "LINKER:--symbol-ordering-file=${startup_functions}"
                        "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET vostrel-desktop APPEND PROPERTY LINK_DEPENDS "${startup_functions}")
  elseif(NOT VOSTREL_LLD)
    message(STATUS "ld.lld not found: the program's start-up functions are not gathered")
  endif()
  add_dependencies(vostrel-desktop vostrel_web_extension)
endif()
