# The update archive's minisign signature check over libsodium, which it loads at the first
# check (sodium_library.h).
vostrel_library(vostrel_app_updater_signature
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signature.cpp ${CMAKE_CURRENT_LIST_DIR}/sodium_library.cpp
  PUBLIC_DEPS vostrel::vostrel_web_codec
  PRIVATE_DEPS ${CMAKE_DL_LIBS})
# libsodium's header only.
target_include_directories(vostrel_app_updater_signature PRIVATE
                           $<TARGET_PROPERTY:PkgConfig::SODIUM,INTERFACE_INCLUDE_DIRECTORIES>)
