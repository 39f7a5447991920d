#include "app_updater/archive_library.h"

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

Result<ArchiveLibrary> load_archive_library(const char* name) {
  // The handle stays open for the process's life: the table points into the library.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return err(std::string("cannot load the archive library ") + name + ": " +
               (reason != nullptr ? reason : "unknown error"));
  }
  ArchiveLibrary a;
  std::string missing;
  const bool found =
      resolve(handle, "archive_read_new", a.read_new, missing) &&
      resolve(handle, "archive_read_free", a.read_free, missing) &&
      resolve(handle, "archive_read_support_filter_gzip", a.read_support_filter_gzip, missing) &&
      resolve(handle, "archive_read_support_format_tar", a.read_support_format_tar, missing) &&
      resolve(handle, "archive_read_open_memory", a.read_open_memory, missing) &&
      resolve(handle, "archive_read_next_header", a.read_next_header, missing) &&
      resolve(handle, "archive_read_data_block", a.read_data_block, missing) &&
      resolve(handle, "archive_filter_code", a.filter_code, missing) &&
      resolve(handle, "archive_error_string", a.error_string, missing) &&
      resolve(handle, "archive_entry_pathname", a.entry_pathname, missing) &&
      resolve(handle, "archive_entry_filetype", a.entry_filetype, missing) &&
      resolve(handle, "archive_entry_perm", a.entry_perm, missing) &&
      resolve(handle, "archive_entry_hardlink", a.entry_hardlink, missing) &&
      resolve(handle, "archive_entry_symlink", a.entry_symlink, missing) &&
      resolve(handle, "archive_entry_size_is_set", a.entry_size_is_set, missing) &&
      resolve(handle, "archive_entry_size", a.entry_size, missing) &&
      resolve(handle, "archive_entry_mtime_is_set", a.entry_mtime_is_set, missing) &&
      resolve(handle, "archive_entry_mtime", a.entry_mtime, missing) &&
      resolve(handle, "archive_entry_mtime_nsec", a.entry_mtime_nsec, missing);
  if (!found) return err(std::string("the archive library ") + name + " has no " + missing);
  return a;
}

Result<const ArchiveLibrary*> archive_library() {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const Result<ArchiveLibrary> loaded = load_archive_library(kArchiveLibraryName);
  if (!loaded) return err(loaded.error());
  return &*loaded;
}

}  // namespace vostrel::app_updater
