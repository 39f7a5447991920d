# The GTK backend's tray: the icon file written from the built-in icon's PNG bytes.
if(VOSTREL_GTK)
  vostrel_unit_test(shell_tray_test LABEL shell
    SOURCES ${UNIT_DIR}/tray_test.cpp
    DEPS vostrel::vostrel_shell_gtk vostrel::vostrel_context PkgConfig::GTK3)
  target_include_directories(shell_tray_test PRIVATE
                             $<TARGET_PROPERTY:PkgConfig::APPINDICATOR,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
