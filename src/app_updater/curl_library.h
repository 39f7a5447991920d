// libcurl, loaded at the first request rather than with the program: libcurl and the libraries
// it needs (TLS, SSH, LDAP, Kerberos, ...) cost memory and start-up work in every run, and most
// runs make no request or make it seconds after start. The table holds the entry points that
// the HTTP client calls, typed as libcurl's header declares them.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace vostrel::app_updater {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;

  // Each entry point with its symbol, in the order they are looked up (base/shared_library.h).
  template <typename Table, typename Visit>
  static void each_entry(Table& curl, Visit&& visit) {
    visit("curl_global_init", curl.global_init);
    visit("curl_easy_init", curl.easy_init);
    visit("curl_easy_cleanup", curl.easy_cleanup);
    visit("curl_easy_setopt", curl.easy_setopt);
    visit("curl_easy_getinfo", curl.easy_getinfo);
    visit("curl_easy_perform", curl.easy_perform);
    visit("curl_slist_append", curl.slist_append);
    visit("curl_slist_free_all", curl.slist_free_all);
  }
};

inline constexpr const char* kCurlLibraryName = "libcurl.so.4";  // Debian's libcurl4

// libcurl (kCurlLibraryName), loaded and globally initialised once for the process (any thread;
// the first call does the work); it stays loaded. Fails, the same way each time, when the library
// or one of its entry points cannot be found, or its initialisation fails.
Result<const CurlLibrary*> curl_library();

// What curl_library does once: loads the library of that name (never unloaded), finds every
// entry point and initialises it. Not thread-safe (libcurl's global initialisation is not).
Result<CurlLibrary> load_curl_library(const char* name);

}  // namespace vostrel::app_updater
