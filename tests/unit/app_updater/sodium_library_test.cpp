// libsodium reached at the first signature check: the program does not carry it until then, the
// loaded table has every entry point, a library that cannot be loaded or is not libsodium fails
// with a text naming it, and that failure is the signature check's answer instead of a crash.
#include "app_updater/sodium_library.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_updater/signature.h"
#include "app_updater/update_fixtures.h"  // TempDir
#include "maps_library.h"
#include "web/base64.h"

namespace vostrel::app_updater {
namespace {

// Set in the child that runs with a library of libsodium's name that is not libsodium.
constexpr const char* kChildVariable = "VOSTREL_TEST_WRONG_SODIUM";

std::string base64_of(const std::string& text) {
  return web::base64_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Well-formed minisign key and signature files of one key identifier, whose signatures hold
// over nothing: everything up to the cryptography passes.
struct Files {
  std::string key_base64;
  std::string signature_base64;
};
Files well_formed_files() {
  auto line = [](const std::string& bytes) { return base64_of(bytes); };
  const std::string id(8, '\x11');
  const std::string key_line = "Ed" + id + std::string(32, '\x22');
  const std::string signature_line = "ED" + id + std::string(64, '\x33');
  return {base64_of("untrusted comment: key\n" + line(key_line) + "\n"),
          base64_of("untrusted comment: signature\n" + line(signature_line) +
                    "\ntrusted comment: t\n" + line(std::string(64, '\x44')) + "\n")};
}

// The texts of each step of the check on the well-formed files, one line each.
std::string check_texts() {
  const std::vector<std::uint8_t> message{'m'};
  const Files files = well_formed_files();
  auto text = [](const Result<void>& r) { return r.ok() ? std::string("(passed)") : r.error(); };
  std::string out;
  out += text(verify_minisign(message, files.key_base64, files.signature_base64)) + "\n";
  auto read = read_minisign(files.key_base64, files.signature_base64);
  out += (read.ok() ? std::string("(read)") : read.error()) + "\n";
  MinisignCheck check;  // as read_minisign gives it, had it loaded the library
  check.prehashed = true;
  out += text(verify_minisign_message(check, message)) + "\n";
  out += text(verify_minisign_hash(check, MinisignHash{})) + "\n";
  return out;
}

TEST(SodiumLibrary, LoadedAtTheFirstCheckWithEveryEntryPoint) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "the child's run";
  // Nothing in this test links libsodium, as nothing in the program does.
  ASSERT_FALSE(maps_library("libsodium.so")) << "libsodium is loaded before its first use";
  EXPECT_EQ(check_texts(), std::string(kMinisignVerificationFailed) + "\n(read)\n" +
                               std::string(kMinisignVerificationFailed) + "\n" +
                               std::string(kMinisignVerificationFailed) + "\n");
  EXPECT_TRUE(maps_library("libsodium.so"));
  auto first = sodium_library();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_NE((*first)->sign_verify_detached, nullptr);
  EXPECT_NE((*first)->memcmp, nullptr);
  auto again = sodium_library();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *first);  // one table for the process

  // The table drives the real functions.
  const std::array<std::uint8_t, 4> a{1, 2, 3, 4};
  const std::array<std::uint8_t, 4> b{1, 2, 3, 5};
  EXPECT_EQ((*first)->memcmp(a.data(), a.data(), a.size()), 0);
  EXPECT_NE((*first)->memcmp(a.data(), b.data(), b.size()), 0);
}

TEST(SodiumLibrary, ALibraryThatIsNotThereOrNotLibsodiumFailsWithItsName) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "the child's run";
  struct Case {
    const char* name;
    const char* library;
    std::string text_start;
  };
  const Case cases[] = {
      {"missing", "libvostrel-no-such-library.so.0",
       "cannot load the signature library libvostrel-no-such-library.so.0: "},
      {"not libsodium", "libc.so.6", "the signature library libc.so.6 has no sodium_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_sodium_library(c.library);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with(c.text_start)) << loaded.error();
  }
}

TEST(SodiumLibrary, ALibraryThatIsNotLibsodiumIsEveryChecksFailure) {
  if (std::getenv(kChildVariable) != nullptr) {
    // The child: every step that needs the library answers the loader's text.
    std::fputs(check_texts().c_str(), stdout);
    return;
  }
  // A folder where libsodium's name leads to the C library, searched first by the child's
  // loader.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info), 0);
  testing::TempDir dir;
  std::filesystem::create_symlink(info.dli_fname, dir.path() / kSodiumLibraryName);
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  ASSERT_GT(length, 0);
  const std::string command = std::string("LD_LIBRARY_PATH='") + dir.path().string() + "' " +
                              kChildVariable + "=1 '" + std::string(self.data(), length) +
                              "' --gtest_filter=SodiumLibrary.ALibraryThatIsNotLibsodium"
                              "IsEveryChecksFailure --gtest_brief=1 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), child) != nullptr) output += buffer.data();
  EXPECT_EQ(pclose(child), 0) << output;
  const std::string text =
      std::string("the signature library ") + kSodiumLibraryName + " has no sodium_init\n";
  EXPECT_NE(output.find(text + text + text + text), std::string::npos) << output;
}

}  // namespace
}  // namespace vostrel::app_updater
