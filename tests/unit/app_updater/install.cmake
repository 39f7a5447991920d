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
