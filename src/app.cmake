# The application's executable: `main` calls `run` and nothing else.
if(VOSTREL_GTK)
  add_executable(vostrel-desktop ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(vostrel-desktop PRIVATE vostrel::vostrel_lib
                        vostrel::vostrel_app_updater_install vostrel::vostrel_app_updater_check)
  vostrel_defaults(vostrel-desktop)
  # WebKitGTK's pkg-config flags export every symbol of the program (gmodule's
  # -Wl,--export-dynamic), which nothing looks up: the program's own C++ names would fill its
  # dynamic symbol table, and be read in at every start. The flag undoing it goes among the
  # libraries, after the imported targets' link options.
  target_link_libraries(vostrel-desktop PRIVATE -Wl,--no-export-dynamic)
  add_dependencies(vostrel-desktop vostrel_web_extension)
endif()
