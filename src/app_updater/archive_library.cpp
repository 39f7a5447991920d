/*
 * Loads libarchive's entry-point table through the shared loader; archive_library performs that
 * load once per process and returns its stored outcome.
 */
#include "app_updater/archive_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {

Result<ArchiveLibrary> load_archive_library(const char* name) {
  return load_shared_library<ArchiveLibrary>("archive", name);
}

Result<const ArchiveLibrary*> archive_library() {
  return load_once<ArchiveLibrary>([] { return load_archive_library(kArchiveLibraryName); });
}

}  // namespace vostrel::app_updater
