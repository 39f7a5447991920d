# The windows' icon list, scaled from the default icon, in the GTK backend.
if(VOSTREL_GTK)
  vostrel_unit_test(shell_icon_list_test LABEL shell
    SOURCES ${UNIT_DIR}/icon_list_test.cpp
    DEPS vostrel::vostrel_shell_gtk PkgConfig::GTK3)
endif()
