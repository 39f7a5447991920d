# The shell's window, web-view and path command families on the fake backend.
vostrel_unit_test(shell_window_commands_test LABEL shell
  SOURCES ${UNIT_DIR}/window_commands_test.cpp
  DEPS vostrel::vostrel_lib_main_window)
