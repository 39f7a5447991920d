// libarchive, loaded at the first unpack rather than with the program: only an update's install
// needs it (and with it libnettle, libacl, liblzma, ...), and most runs install nothing. The
// table holds the entry points that the unpacking calls, typed as libarchive's headers declare
// them.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "base/result.h"

namespace vostrel::app_updater {

struct ArchiveLibrary {
  decltype(&::archive_read_new) read_new = nullptr;
  decltype(&::archive_read_free) read_free = nullptr;
  decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
  decltype(&::archive_read_support_format_tar) read_support_format_tar = nullptr;
  decltype(&::archive_read_open_memory) read_open_memory = nullptr;
  decltype(&::archive_read_next_header) read_next_header = nullptr;
  decltype(&::archive_read_data_block) read_data_block = nullptr;
  decltype(&::archive_filter_code) filter_code = nullptr;
  decltype(&::archive_error_string) error_string = nullptr;
  decltype(&::archive_entry_pathname) entry_pathname = nullptr;
  decltype(&::archive_entry_filetype) entry_filetype = nullptr;
  decltype(&::archive_entry_perm) entry_perm = nullptr;
  decltype(&::archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&::archive_entry_symlink) entry_symlink = nullptr;
  decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
  decltype(&::archive_entry_size) entry_size = nullptr;
  decltype(&::archive_entry_mtime_is_set) entry_mtime_is_set = nullptr;
  decltype(&::archive_entry_mtime) entry_mtime = nullptr;
  decltype(&::archive_entry_mtime_nsec) entry_mtime_nsec = nullptr;

  // Each entry point with its symbol, in the order they are looked up (base/shared_library.h).
  template <typename Table, typename Visit>
  static void each_entry(Table& a, Visit&& visit) {
    visit("archive_read_new", a.read_new);
    visit("archive_read_free", a.read_free);
    visit("archive_read_support_filter_gzip", a.read_support_filter_gzip);
    visit("archive_read_support_format_tar", a.read_support_format_tar);
    visit("archive_read_open_memory", a.read_open_memory);
    visit("archive_read_next_header", a.read_next_header);
    visit("archive_read_data_block", a.read_data_block);
    visit("archive_filter_code", a.filter_code);
    visit("archive_error_string", a.error_string);
    visit("archive_entry_pathname", a.entry_pathname);
    visit("archive_entry_filetype", a.entry_filetype);
    visit("archive_entry_perm", a.entry_perm);
    visit("archive_entry_hardlink", a.entry_hardlink);
    visit("archive_entry_symlink", a.entry_symlink);
    visit("archive_entry_size_is_set", a.entry_size_is_set);
    visit("archive_entry_size", a.entry_size);
    visit("archive_entry_mtime_is_set", a.entry_mtime_is_set);
    visit("archive_entry_mtime", a.entry_mtime);
    visit("archive_entry_mtime_nsec", a.entry_mtime_nsec);
  }
};

inline constexpr const char* kArchiveLibraryName = "libarchive.so.13";  // Debian's libarchive13

// libarchive (kArchiveLibraryName), loaded once for the process (any thread; the first call
// does the work); it stays loaded. Fails, the same way each time, when the library or one of its
// entry points cannot be found.
Result<const ArchiveLibrary*> archive_library();

// What archive_library does once: loads the library of that name (never unloaded) and finds
// every entry point.
Result<ArchiveLibrary> load_archive_library(const char* name);

}  // namespace vostrel::app_updater
