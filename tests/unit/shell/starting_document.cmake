# Who started a request, as the GTK backend judges it from the Referer and the extension's report.
if(VOSTREL_GTK)
  vostrel_unit_test(shell_starting_document_test LABEL shell
    SOURCES ${UNIT_DIR}/starting_document_test.cpp
    DEPS vostrel::vostrel_shell_gtk PkgConfig::GTK3)
endif()
