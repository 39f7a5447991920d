/*
 * Loads libcurl's entry-point table through the shared loader, then runs libcurl's global
 * initialisation, once per process through curl_library.
 */
#include "app_updater/curl_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {
namespace {

// A global initialisation that does not return CURLE_OK fails the whole load.
bool initialise(const CurlLibrary& curl) {
  return curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

Result<CurlLibrary> load_curl_library(const char* name) {
  return load_shared_library<CurlLibrary>("HTTP", name, initialise);
}

Result<const CurlLibrary*> curl_library() {
  return load_once<CurlLibrary>([] { return load_curl_library(kCurlLibraryName); });
}

}  // namespace vostrel::app_updater
