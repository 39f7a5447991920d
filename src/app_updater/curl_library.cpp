#include "app_updater/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace vostrel::app_updater {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& into, std::string& missing) {
  into = reinterpret_cast<Function>(dlsym(handle, name));
  if (into == nullptr) missing = name;
  return into != nullptr;
}

}  // namespace

Result<CurlLibrary> load_curl_library(const char* name) {
  // The handle stays open for the process's life: the table points into the library.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return err(std::string("cannot load the HTTP library ") + name + ": " +
               (reason != nullptr ? reason : "unknown error"));
  }
  CurlLibrary library;
  decltype(&::curl_global_init) global_init = nullptr;
  std::string missing;
  const bool found = resolve(handle, "curl_global_init", global_init, missing) &&
                     resolve(handle, "curl_easy_init", library.easy_init, missing) &&
                     resolve(handle, "curl_easy_cleanup", library.easy_cleanup, missing) &&
                     resolve(handle, "curl_easy_setopt", library.easy_setopt, missing) &&
                     resolve(handle, "curl_easy_getinfo", library.easy_getinfo, missing) &&
                     resolve(handle, "curl_easy_perform", library.easy_perform, missing) &&
                     resolve(handle, "curl_slist_append", library.slist_append, missing) &&
                     resolve(handle, "curl_slist_free_all", library.slist_free_all, missing);
  if (!found) return err(std::string("the HTTP library ") + name + " has no " + missing);
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return err(std::string("the HTTP library ") + name + " cannot be initialised");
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
