# Every library comes from Debian's packages; nothing is downloaded at build time.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The desktop stack links to the GTK backend only.
pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(LIBNOTIFY IMPORTED_TARGET libnotify)
pkg_check_modules(SODIUM IMPORTED_TARGET libsodium)
find_package(CURL)
find_package(LibArchive)

if(VOSTREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VOSTREL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
