# Every library comes from Debian's packages; nothing is downloaded at build time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(CURL REQUIRED)
find_package(LibArchive REQUIRED)

# The desktop stack links to the GTK backend only, and is not looked for without it.
if(VOSTREL_GTK)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
  # Xlib, for the system tray's selection owner (the tray's status icon).
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()

if(VOSTREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The page scripts' tests run under node; vostrel_node_test lists them either way.
  find_program(VOSTREL_NODE NAMES node nodejs)
endif()
if(VOSTREL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
