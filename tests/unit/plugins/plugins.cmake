# The shell's plug-ins on the fake backend.
vostrel_unit_test(plugins_deep_link_test LABEL shell
  SOURCES ${UNIT_DIR}/deep_link_test.cpp
  DEPS vostrel::vostrel_plugin_deep_link vostrel::vostrel_lib_main_window)
target_include_directories(plugins_deep_link_test PRIVATE "${UNIT_DIR}/..")
