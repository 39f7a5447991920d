// libarchive reached at the first unpack: the program does not carry it until then, the loaded
// table has every entry point, and a library that cannot be loaded or is not libarchive fails
// with a text naming it.
#include "app_updater/archive_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app_updater/unpack.h"
#include "app_updater/update_fixtures.h"  // TempDir
#include "maps_library.h"

namespace vostrel::app_updater {
namespace {

TEST(ArchiveLibrary, LoadedAtTheFirstUnpackWithEveryEntryPoint) {
  // Nothing in this test links libarchive, as nothing in the program does.
  ASSERT_FALSE(maps_library("libarchive.so")) << "libarchive is loaded before its first use";
  testing::TempDir into;
  const std::vector<std::uint8_t> not_an_archive(64, 'x');
  auto unpacked = unpack_update_archive(not_an_archive, into.path(), 0755);
  ASSERT_FALSE(unpacked.ok());  // libarchive's own text: it read the bytes
  EXPECT_FALSE(unpacked.error().starts_with("cannot load")) << unpacked.error();
  EXPECT_TRUE(maps_library("libarchive.so"));

  auto first = archive_library();
  ASSERT_TRUE(first.ok()) << first.error();
  const ArchiveLibrary& a = **first;
  const void* entries[] = {
      reinterpret_cast<const void*>(a.read_new),
      reinterpret_cast<const void*>(a.read_free),
      reinterpret_cast<const void*>(a.read_support_filter_gzip),
      reinterpret_cast<const void*>(a.read_support_format_tar),
      reinterpret_cast<const void*>(a.read_open_memory),
      reinterpret_cast<const void*>(a.read_next_header),
      reinterpret_cast<const void*>(a.read_data_block),
      reinterpret_cast<const void*>(a.filter_code),
      reinterpret_cast<const void*>(a.error_string),
      reinterpret_cast<const void*>(a.entry_pathname),
      reinterpret_cast<const void*>(a.entry_filetype),
      reinterpret_cast<const void*>(a.entry_perm),
      reinterpret_cast<const void*>(a.entry_hardlink),
      reinterpret_cast<const void*>(a.entry_symlink),
      reinterpret_cast<const void*>(a.entry_size_is_set),
      reinterpret_cast<const void*>(a.entry_size),
      reinterpret_cast<const void*>(a.entry_mtime_is_set),
      reinterpret_cast<const void*>(a.entry_mtime),
      reinterpret_cast<const void*>(a.entry_mtime_nsec),
  };
  for (const void* entry : entries) EXPECT_NE(entry, nullptr);
  auto again = archive_library();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);  // one table for the process
}

TEST(ArchiveLibrary, ALibraryThatIsNotThereOrNotLibarchiveFailsWithItsName) {
  struct Case {
    const char* name;
    const char* library;
    std::string text_start;
  };
  const Case cases[] = {
      {"missing", "libvostrel-no-such-library.so.0",
       "cannot load the archive library libvostrel-no-such-library.so.0: "},
      {"not libarchive", "libc.so.6", "the archive library libc.so.6 has no archive_read_new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_archive_library(c.library);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with(c.text_start)) << loaded.error();
  }
}

}  // namespace
}  // namespace vostrel::app_updater
