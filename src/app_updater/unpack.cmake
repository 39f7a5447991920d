# The install of a downloaded update archive: the unpacking over libarchive, the swap of the
# application folders, and the administrator's install that checks the signature again.
vostrel_library(vostrel_app_updater_install
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp ${CMAKE_CURRENT_LIST_DIR}/swap.cpp
          ${CMAKE_CURRENT_LIST_DIR}/privileged_install.cpp
  PRIVATE_DEPS vostrel::vostrel_shell_runtime vostrel::vostrel_web_codec LibArchive::LibArchive
               vostrel::vostrel_app_updater_check vostrel::vostrel_app_updater_signature)
