# The ad-image picker: its records and reads, and the command on the fake backend.
vostrel_unit_test(lib_ad_image_test LABEL lib
  SOURCES ${UNIT_DIR}/ad_image_test.cpp
  DEPS vostrel::vostrel_lib_main_window vostrel::vostrel_plugin_dialog)
