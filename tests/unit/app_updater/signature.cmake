# The update archive's minisign check, on fixtures that the real minisign, tar and gzip make at
# test time.
vostrel_unit_test(updater_signature_test LABEL app_updater
  SOURCES ${UNIT_DIR}/signature_test.cpp
  DEPS vostrel::vostrel_app_updater_signature)
# The hash of pre-hashed signatures, through the loaded library's table, against the published
# digests and libsodium's own call.
vostrel_unit_test(updater_minisign_hash_test LABEL app_updater
  SOURCES ${UNIT_DIR}/minisign_hash_test.cpp
  DEPS vostrel::vostrel_app_updater_signature PkgConfig::SODIUM)
