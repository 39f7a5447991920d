#include "app_updater/curl_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {

Result<CurlLibrary> load_curl_library(const char* name) {
  auto opened = open_shared_library("HTTP", name);
  if (!opened) return err(opened.error());
  SharedLibrary& lib = *opened;
  CurlLibrary library;
  decltype(&::curl_global_init) global_init = nullptr;
  const bool found = find_entry(lib, "curl_global_init", global_init) &&
                     find_entry(lib, "curl_easy_init", library.easy_init) &&
                     find_entry(lib, "curl_easy_cleanup", library.easy_cleanup) &&
                     find_entry(lib, "curl_easy_setopt", library.easy_setopt) &&
                     find_entry(lib, "curl_easy_getinfo", library.easy_getinfo) &&
                     find_entry(lib, "curl_easy_perform", library.easy_perform) &&
                     find_entry(lib, "curl_slist_append", library.slist_append) &&
                     find_entry(lib, "curl_slist_free_all", library.slist_free_all);
  if (!found) return missing_entry(lib);
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return failed_initialisation(lib);
  }
  return library;
}

Result<const CurlLibrary*> curl_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<CurlLibrary> loaded = load_curl_library(kCurlLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::app_updater
