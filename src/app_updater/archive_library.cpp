#include "app_updater/archive_library.h"

#include "base/shared_library.h"

namespace vostrel::app_updater {

Result<ArchiveLibrary> load_archive_library(const char* name) {
  auto opened = open_shared_library("archive", name);
  if (!opened) return err(opened.error());
  SharedLibrary& lib = *opened;
  ArchiveLibrary a;
  const bool found =
      find_entry(lib, "archive_read_new", a.read_new) &&
      find_entry(lib, "archive_read_free", a.read_free) &&
      find_entry(lib, "archive_read_support_filter_gzip", a.read_support_filter_gzip) &&
      find_entry(lib, "archive_read_support_format_tar", a.read_support_format_tar) &&
      find_entry(lib, "archive_read_open_memory", a.read_open_memory) &&
      find_entry(lib, "archive_read_next_header", a.read_next_header) &&
      find_entry(lib, "archive_read_data_block", a.read_data_block) &&
      find_entry(lib, "archive_filter_code", a.filter_code) &&
      find_entry(lib, "archive_error_string", a.error_string) &&
      find_entry(lib, "archive_entry_pathname", a.entry_pathname) &&
      find_entry(lib, "archive_entry_filetype", a.entry_filetype) &&
      find_entry(lib, "archive_entry_perm", a.entry_perm) &&
      find_entry(lib, "archive_entry_hardlink", a.entry_hardlink) &&
      find_entry(lib, "archive_entry_symlink", a.entry_symlink) &&
      find_entry(lib, "archive_entry_size_is_set", a.entry_size_is_set) &&
      find_entry(lib, "archive_entry_size", a.entry_size) &&
      find_entry(lib, "archive_entry_mtime_is_set", a.entry_mtime_is_set) &&
      find_entry(lib, "archive_entry_mtime", a.entry_mtime) &&
      find_entry(lib, "archive_entry_mtime_nsec", a.entry_mtime_nsec);
  if (!found) return missing_entry(lib);
  return a;
}

Result<const ArchiveLibrary*> archive_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<ArchiveLibrary> loaded = load_archive_library(kArchiveLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::app_updater
