// libayatana-appindicator, loaded when the tray entry is built rather than with the program: the
// library and the ones it brings (libdbusmenu-glib and -gtk3, libayatana-ido3,
// libayatana-indicator3) then load after the main window has started its first load, off the
// path to it. The table holds the entry points that the tray calls, typed as the library's
// header declares them.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

#include "base/result.h"

namespace vostrel::shell::gtk {

struct IndicatorLibrary {
  decltype(&::app_indicator_get_type) get_type = nullptr;
  decltype(&::app_indicator_set_icon_full) set_icon_full = nullptr;
  decltype(&::app_indicator_set_menu) set_menu = nullptr;
  decltype(&::app_indicator_set_status) set_status = nullptr;
  decltype(&::app_indicator_set_title) set_title = nullptr;

  // Each entry point with its symbol, in the order they are looked up (base/shared_library.h).
  template <typename Table, typename Visit>
  static void each_entry(Table& library, Visit&& visit) {
    visit("app_indicator_get_type", library.get_type);
    visit("app_indicator_set_icon_full", library.set_icon_full);
    visit("app_indicator_set_menu", library.set_menu);
    visit("app_indicator_set_status", library.set_status);
    visit("app_indicator_set_title", library.set_title);
  }
};

// Debian's libayatana-appindicator3-1.
inline constexpr const char* kIndicatorLibraryName = "libayatana-appindicator3.so.1";

// The indicator library (kIndicatorLibraryName), loaded once for the process (the first call
// does the work); it stays loaded. Fails, the same way each time, when the library or one of its
// entry points cannot be found.
Result<const IndicatorLibrary*> indicator_library();

// What indicator_library does once: loads the library of that name (never unloaded) and finds
// every entry point.
Result<IndicatorLibrary> load_indicator_library(const char* name);

}  // namespace vostrel::shell::gtk
