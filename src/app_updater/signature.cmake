# The update archive's minisign signature check over libsodium.
vostrel_library(vostrel_app_updater_signature
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signature.cpp ${CMAKE_CURRENT_LIST_DIR}/blake2b.cpp
  PUBLIC_DEPS vostrel::vostrel_web_codec
  PRIVATE_DEPS PkgConfig::SODIUM)
