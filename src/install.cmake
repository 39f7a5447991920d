# What `cmake --install` lays out: the program with its web-extension folder beside it (where it
# looks for it) under the library folder, a link to it among the programs, the desktop entry
# that claims the application's URL scheme, and the icon in the hicolor theme at each of its
# sizes. Only the GTK build has a program to install.
if(VOSTREL_GTK)
  # The theme's sizes, scaled from icons/icon.png; built with the program, which the install
  # takes them beside.
  set(vostrel_icon_sizes 16 24 32 48 64 128 256 512)
  set(vostrel_theme_icons_dir "${PROJECT_BINARY_DIR}/generated/theme-icons")
  set(vostrel_theme_icons "")
  foreach(size IN LISTS vostrel_icon_sizes)
    list(APPEND vostrel_theme_icons "${vostrel_theme_icons_dir}/${size}.png")
  endforeach()
  add_custom_command(
    OUTPUT ${vostrel_theme_icons}
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/theme_icons.py"
            --png "${PROJECT_SOURCE_DIR}/icons/icon.png" --out-dir "${vostrel_theme_icons_dir}"
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/theme_icons.py" "${PROJECT_SOURCE_DIR}/tools/make_icons.py"
            "${PROJECT_SOURCE_DIR}/tools/gen_context.py" "${PROJECT_SOURCE_DIR}/icons/icon.png"
    COMMENT "Scaling the icon to the icon theme's sizes")
  add_custom_target(vostrel_theme_icons DEPENDS ${vostrel_theme_icons})
  add_dependencies(vostrel-desktop vostrel_theme_icons)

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
  foreach(size IN LISTS vostrel_icon_sizes)
    install(FILES "${vostrel_theme_icons_dir}/${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME "${VOSTREL_IDENTIFIER}.png")
  endforeach()
  # A theme folder with an index has a cache that the toolkit reads instead of the folders: it
  # must know the new icons. A folder without one (a user's own, usually) is read as it is. A
  # staged install (DESTDIR) leaves that to the system it is unpacked on.
  install(CODE "
    set(theme \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor\")
    find_program(icon_cache_tool gtk-update-icon-cache)
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND EXISTS \"\${theme}/index.theme\" AND icon_cache_tool)
      execute_process(COMMAND \"\${icon_cache_tool}\" --quiet --force \"\${theme}\")
    endif()")
endif()
