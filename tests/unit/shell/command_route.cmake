# Routing of admitted page calls to the command handler and the plug-ins, after the gate.
vostrel_unit_test(shell_command_route_test LABEL shell
  SOURCES ${UNIT_DIR}/command_route_test.cpp
  DEPS vostrel::vostrel_shell)
