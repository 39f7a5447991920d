# The application's executable: `main` calls `run` and nothing else.
if(VOSTREL_GTK)
  add_executable(vostrel-desktop ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(vostrel-desktop PRIVATE vostrel::vostrel_lib
                        vostrel::vostrel_app_updater_install vostrel::vostrel_app_updater_check)
  vostrel_defaults(vostrel-desktop)
  add_dependencies(vostrel-desktop vostrel_web_extension)
endif()
