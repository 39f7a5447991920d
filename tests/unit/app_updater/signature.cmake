# The update archive's minisign check, on fixtures that the real minisign, tar and gzip make at
# test time.
vostrel_unit_test(updater_signature_test LABEL app_updater
  SOURCES ${UNIT_DIR}/signature_test.cpp
  DEPS vostrel::vostrel_app_updater_signature)
# The hash of pre-hashed signatures, against libsodium's.
vostrel_unit_test(updater_blake2b_test LABEL app_updater
  SOURCES ${UNIT_DIR}/blake2b_test.cpp
  DEPS vostrel::vostrel_app_updater_signature PkgConfig::SODIUM)
