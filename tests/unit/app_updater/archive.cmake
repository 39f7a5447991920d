# The held update archive (in-memory file or heap vector) and the joiner that appends and hashes a
# download's chunks.
vostrel_unit_test(updater_archive_bytes_test LABEL app_updater
  SOURCES ${UNIT_DIR}/archive_bytes_test.cpp
  DEPS vostrel::vostrel_app_updater_download)
