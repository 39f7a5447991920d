# The update download, and the plug-in's page commands that download and install, against the
# loopback HTTPS update server (with the answers a download needs), on the fake backend.
vostrel_unit_test(updater_download_test LABEL app_updater
  SOURCES ${UNIT_DIR}/download_test.cpp
  DEPS vostrel::vostrel_app_updater vostrel::vostrel_plugin_updater vostrel::vostrel_lib_main_window)
target_compile_definitions(updater_download_test PRIVATE
    VOSTREL_PYTHON="${Python3_EXECUTABLE}"
    VOSTREL_UPDATE_SERVER="${UNIT_DIR}/download_server.py")

# Checks, downloads, installs and status reads from several threads at once, and page calls
# answered from worker threads: what the ThreadSanitizer build runs these for.
vostrel_unit_test(updater_concurrency_test LABEL app_updater
  SOURCES ${UNIT_DIR}/concurrency_test.cpp
  DEPS vostrel::vostrel_app_updater vostrel::vostrel_plugin_updater vostrel::vostrel_lib_main_window)
target_compile_definitions(updater_concurrency_test PRIVATE
    VOSTREL_PYTHON="${Python3_EXECUTABLE}"
    VOSTREL_UPDATE_SERVER="${UNIT_DIR}/download_server.py")
