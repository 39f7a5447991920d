# The install of a downloaded update archive: the unpacking over libarchive, which it loads at the
# first unpack (archive_library.h), the swap of the application folders, and the administrator's
# install that checks the signature again.
vostrel_library(vostrel_app_updater_install
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp ${CMAKE_CURRENT_LIST_DIR}/archive_library.cpp
          ${CMAKE_CURRENT_LIST_DIR}/swap.cpp ${CMAKE_CURRENT_LIST_DIR}/privileged_install.cpp
  PRIVATE_DEPS vostrel::vostrel_shell_runtime vostrel::vostrel_web_codec ${CMAKE_DL_LIBS}
               vostrel::vostrel_app_updater_check vostrel::vostrel_app_updater_signature)
# libarchive's headers only.
target_include_directories(vostrel_app_updater_install PRIVATE
                           $<TARGET_PROPERTY:LibArchive::LibArchive,INTERFACE_INCLUDE_DIRECTORIES>)
