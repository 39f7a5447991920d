# What `cmake --install` lays out: the program with its web-extension folder beside it (where it
# looks for it) under the library folder, a link to it among the programs, the desktop entry
# that claims the application's URL scheme, and the icon in the hicolor theme.
# Only the GTK build has a program to install.
if(VOSTREL_GTK)
  include(GNUInstallDirs)
  set(vostrel_install_dir "${CMAKE_INSTALL_LIBDIR}/vostrel-desktop")
  install(TARGETS vostrel-desktop RUNTIME DESTINATION "${vostrel_install_dir}")
  install(TARGETS vostrel_web_extension LIBRARY DESTINATION "${vostrel_install_dir}/web-extensions")
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${vostrel_install_dir}/vostrel-desktop\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vostrel-desktop\" SYMBOLIC)")

  # The entry names the installed program, wherever the installation puts it, so it is written at
  # install time; its file is named after the application identifier.
  install(CODE "
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${VOSTREL_IDENTIFIER}.desktop\")
    message(STATUS \"Installing: \${entry}\")
    execute_process(
      COMMAND \"${Python3_EXECUTABLE}\" \"${VOSTREL_LITERALS_TOOL}\" fill
              --settings \"${VOSTREL_SETTINGS_FILE}\"
              --source \"${PROJECT_SOURCE_DIR}/dist/app.desktop.in\" --out \"\${entry}\"
              --value=VOSTREL_PRODUCT_NAME=Vostrel
              \"--value=VOSTREL_INSTALLED_PROGRAM=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vostrel-desktop\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"writing the desktop entry failed\")
    endif()")
  install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps"
          RENAME "${VOSTREL_IDENTIFIER}.png")
endif()
