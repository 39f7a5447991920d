# The update archive's minisign check, on fixtures that the real minisign, tar and gzip make at
# test time.
vostrel_unit_test(updater_signature_test LABEL app_updater
  SOURCES ${UNIT_DIR}/signature_test.cpp
  DEPS vostrel::vostrel_app_updater_signature)
# The hash of pre-hashed signatures, against libsodium's.
vostrel_unit_test(updater_blake2b_test LABEL app_updater
  SOURCES ${UNIT_DIR}/blake2b_test.cpp
  DEPS vostrel::vostrel_app_updater_signature PkgConfig::SODIUM)
# libsodium loaded at the first check; the check with a library of its name that is not it.
vostrel_unit_test(updater_sodium_library_test LABEL app_updater
  SOURCES ${UNIT_DIR}/sodium_library_test.cpp
  DEPS vostrel::vostrel_app_updater_signature vostrel::vostrel_web_codec ${CMAKE_DL_LIBS})
target_include_directories(updater_sodium_library_test PRIVATE
                           $<TARGET_PROPERTY:PkgConfig::SODIUM,INTERFACE_INCLUDE_DIRECTORIES>)
