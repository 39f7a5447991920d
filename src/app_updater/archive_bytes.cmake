# The downloaded update archive's bytes, held in an in-memory file or a heap vector.
vostrel_library(vostrel_app_updater_archive_bytes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_bytes.cpp
  PUBLIC_DEPS vostrel::vostrel_web_codec)
