#include "shell/gtk/indicator_library.h"

#include <dlfcn.h>

#include <string>

namespace vostrel::shell::gtk {
namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& into, std::string& missing) {
  into = reinterpret_cast<Function>(dlsym(handle, name));
  if (into == nullptr) missing = name;
  return into != nullptr;
}

}  // namespace

Result<IndicatorLibrary> load_indicator_library(const char* name) {
  // The handle stays open for the process's life: the table points into the library, and the
  // entries it builds live until exit.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return err(std::string("cannot load the tray library ") + name + ": " +
               (reason != nullptr ? reason : "unknown error"));
  }
  IndicatorLibrary library;
  std::string missing;
  const bool found =
      resolve(handle, "app_indicator_new", library.indicator_new, missing) &&
      resolve(handle, "app_indicator_new_with_path", library.indicator_new_with_path, missing) &&
      resolve(handle, "app_indicator_set_icon_full", library.set_icon_full, missing) &&
      resolve(handle, "app_indicator_set_menu", library.set_menu, missing) &&
      resolve(handle, "app_indicator_set_status", library.set_status, missing) &&
      resolve(handle, "app_indicator_set_title", library.set_title, missing);
  if (!found) return err(std::string("the tray library ") + name + " has no " + missing);
  return library;
}

Result<const IndicatorLibrary*> indicator_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<IndicatorLibrary> loaded = load_indicator_library(kIndicatorLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::shell::gtk
