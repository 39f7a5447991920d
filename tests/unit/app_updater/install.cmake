# The install of an update archive, on application folders in temporary folders, with archives
# that the real tar and gzip make at test time; and the install with each file-system step
# failed, or the process killed there.
vostrel_unit_test(updater_install_test LABEL app_updater
  SOURCES ${UNIT_DIR}/install_test.cpp ${UNIT_DIR}/install_fault_test.cpp
  DEPS vostrel::vostrel_app_updater_install)

# The command that installs the downloaded update and restarts, on the update store.
vostrel_unit_test(updater_install_command_test LABEL app_updater
  SOURCES ${UNIT_DIR}/install_command_test.cpp
  DEPS vostrel::vostrel_app_updater vostrel::vostrel_plugin_updater vostrel::vostrel_lib_main_window)

# The install of a bundle only root may replace: a recording set-user-id stand-in for pkexec and
# a stand-in for the installed program (its install mode, with the test key).
add_executable(updater_pkexec_stand_in ${UNIT_DIR}/pkexec_stand_in.c)
add_executable(updater_installed_program_stand_in ${UNIT_DIR}/installed_program_stand_in.cpp)
target_link_libraries(updater_installed_program_stand_in PRIVATE vostrel::vostrel_app_updater_install)
vostrel_defaults(updater_installed_program_stand_in)
vostrel_unit_test(updater_administrator_install_test LABEL app_updater
  SOURCES ${UNIT_DIR}/administrator_install_test.cpp
  DEPS vostrel::vostrel_app_updater_install vostrel::vostrel_app_updater_signature
       vostrel::vostrel_web_codec)
target_compile_definitions(updater_administrator_install_test PRIVATE
    VOSTREL_PKEXEC_STAND_IN="$<TARGET_FILE:updater_pkexec_stand_in>"
    VOSTREL_INSTALLED_PROGRAM_STAND_IN="$<TARGET_FILE:updater_installed_program_stand_in>")
add_dependencies(updater_administrator_install_test updater_pkexec_stand_in
                 updater_installed_program_stand_in)

# The extraction's cost on a deep archive, in openat calls: a program of its own, as it replaces
# the C library's openat to count them.
vostrel_unit_test(updater_unpack_cost_test LABEL app_updater
  SOURCES ${UNIT_DIR}/unpack_cost_test.cpp
  DEPS vostrel::vostrel_app_updater_install ${CMAKE_DL_LIBS})
