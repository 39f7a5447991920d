/*
 * Loads the tray's indicator library by name through the shared-library loader, and keeps one
 * result for the process, made by the first request.
 */
#include "shell/gtk/indicator_library.h"

#include "base/shared_library.h"

namespace vostrel::shell::gtk {

Result<IndicatorLibrary> load_indicator_library(const char* name) {
  return load_shared_library<IndicatorLibrary>("tray", name);
}

Result<const IndicatorLibrary*> indicator_library() {
  return load_once<IndicatorLibrary>([] { return load_indicator_library(kIndicatorLibraryName); });
}

}  // namespace vostrel::shell::gtk
