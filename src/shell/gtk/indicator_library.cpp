#include "shell/gtk/indicator_library.h"

#include "base/shared_library.h"

namespace vostrel::shell::gtk {

Result<IndicatorLibrary> load_indicator_library(const char* name) {
  auto opened = open_shared_library("tray", name);
  if (!opened) return err(opened.error());
  SharedLibrary& lib = *opened;
  IndicatorLibrary library;
  const bool found = find_entry(lib, "app_indicator_get_type", library.get_type) &&
                     find_entry(lib, "app_indicator_set_icon_full", library.set_icon_full) &&
                     find_entry(lib, "app_indicator_set_menu", library.set_menu) &&
                     find_entry(lib, "app_indicator_set_status", library.set_status) &&
                     find_entry(lib, "app_indicator_set_title", library.set_title);
  if (!found) return missing_entry(lib);
  return library;
}

Result<const IndicatorLibrary*> indicator_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<IndicatorLibrary> loaded = load_indicator_library(kIndicatorLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::shell::gtk
