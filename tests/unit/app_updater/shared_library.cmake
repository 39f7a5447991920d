# The libraries loaded at their first use, one table: libcurl at the first request, libsodium at
# the first check, libarchive at the first unpack and, with the GTK backend, the indicator
# library; and the signature check with a library of libsodium's name that is not it. Their
# headers only: the test links none of them, as the program does not.
vostrel_unit_test(updater_shared_library_test LABEL app_updater
  SOURCES ${UNIT_DIR}/shared_library_test.cpp
  DEPS vostrel::vostrel_app_updater_check vostrel::vostrel_app_updater_signature
       vostrel::vostrel_app_updater_install vostrel::vostrel_web_codec ${CMAKE_DL_LIBS})
target_include_directories(updater_shared_library_test PRIVATE
    $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::SODIUM,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:LibArchive::LibArchive,INTERFACE_INCLUDE_DIRECTORIES>)
if(VOSTREL_GTK)
  target_link_libraries(updater_shared_library_test PRIVATE vostrel::vostrel_shell_gtk PkgConfig::GTK3)
  target_include_directories(updater_shared_library_test PRIVATE
      $<TARGET_PROPERTY:PkgConfig::APPINDICATOR,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(updater_shared_library_test PRIVATE
      $<TARGET_PROPERTY:PkgConfig::APPINDICATOR,INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(updater_shared_library_test PRIVATE VOSTREL_TEST_INDICATOR)
endif()
