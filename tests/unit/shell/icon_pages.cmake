# The release of the default icon's resident pages, in the GTK backend.
if(VOSTREL_GTK)
  vostrel_unit_test(shell_icon_pages_test LABEL shell
    SOURCES ${UNIT_DIR}/icon_pages_test.cpp
    DEPS vostrel::vostrel_shell_gtk PkgConfig::GTK3)
endif()
