# The ad-image picker on the fake backend.
vostrel_unit_test(shell_ad_image_test LABEL shell
  SOURCES ${UNIT_DIR}/ad_image_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_dialog)
