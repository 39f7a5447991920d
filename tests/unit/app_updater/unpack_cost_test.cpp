// The extraction's cost on a deep archive, counted in openat calls: a test program of its own,
// since it replaces the C library's openat (forwarding every call to it) to count them. A walk
// that opened every folder from the top for each entry would make depth × entries calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdarg.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app_updater/unpack.h"
#include "app_updater/update_fixtures.h"
#include "sanitized.h"

namespace {

std::atomic<bool> counting = false;
std::atomic<long> calls = 0;

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt next_definition(const char* name) { return reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, name)); }

int counted(OpenAt real, int dir, const char* path, int flags, va_list args) {
  const mode_t mode =
      (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, unsigned int)) : 0;
  if (counting) ++calls;
  return real(dir, path, flags, mode);
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  static const OpenAt real = next_definition("openat");
  va_list args;
  va_start(args, flags);
  const int fd = counted(real, dir, path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  static const OpenAt real = next_definition("openat64");
  va_list args;
  va_start(args, flags);
  const int fd = counted(real, dir, path, flags, args);
  va_end(args);
  return fd;
}

namespace vostrel::app_updater {
namespace {

// The fixture: 1,000 folders deep, 300 files at the bottom, the program at the top.
constexpr long kDepth = 1000;
constexpr long kEntries = kDepth + 300 + 2;

TEST(UnpackCost, ADeepArchiveCostsOpensInProportionToItsEntries) {
  // The sanitizers replace openat themselves; a second replacement would hide theirs.
#ifdef VOSTREL_SANITIZED
  GTEST_SKIP() << "the sanitizers replace openat themselves";
#endif
  const std::vector<std::uint8_t> archive =
      vostrel::testing::read_bytes(vostrel::testing::update_fixtures() / "hostile" / "deep.tar.gz");
  ASSERT_FALSE(archive.empty());
  vostrel::testing::TempDir into;
  calls = 0;
  counting = true;
  auto unpacked = unpack_update_archive(archive, into.path(), 0755);
  counting = false;
  ASSERT_TRUE(unpacked.ok()) << unpacked.error();
  std::filesystem::path bottom = into.path();
  for (long i = 0; i < kDepth; ++i) bottom /= "d";
  EXPECT_TRUE(std::filesystem::exists(bottom / "f299"));
  // Every file is made by one openat, so the count sees the walk's calls. The walk that holds
  // its folders makes under 9,000; one that opens each folder from the top makes 1.8 million.
  EXPECT_GE(calls.load(), 300);
  EXPECT_LE(calls.load(), 10 * (kEntries + kDepth)) << "openat calls";
}

}  // namespace
}  // namespace vostrel::app_updater
