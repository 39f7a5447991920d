// The libraries loaded at their first use, one row each: libcurl at the first request, libsodium
// at the first signature check, libarchive at the first unpack and, with the GTK backend, the
// indicator library when the tray entry is built. The program does not carry one until then,
// the loaded table has every entry point and is one for the process, and a library that cannot
// be loaded or is not the one named fails with a text naming it instead of crashing. Then the
// signature check run with a library of libsodium's name that is not libsodium: every step
// answers the loader's text.
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app_updater/archive_library.h"
#include "app_updater/curl_library.h"
#include "app_updater/signature.h"
#include "app_updater/sodium_library.h"
#include "app_updater/unpack.h"
#include "app_updater/update_fixtures.h"  // TempDir
#include "maps_library.h"
#include "web/base64.h"
#ifdef VOSTREL_TEST_INDICATOR
#include "shell/gtk/indicator_library.h"
#endif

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

// A library's table as the process holds it: its address, and each entry point by its symbol.
struct Table {
  const void* address = nullptr;
  std::vector<std::pair<std::string, const void*>> entries;
};

struct LazyLibrary {
  const char* name;
  const char* file;                  // the start of its file name ("libcurl.so")
  std::function<void()> first_use;   // what the program does with it first, and its checks
  std::function<Result<Table>()> table;                          // the process's
  std::function<Result<void>(const char* file_name)> load_from;  // a load of another file
  const char* missing_text;  // how a load of libvostrel-no-such-library.so.0 starts
  const char* not_it_text;   // a load of libc.so.6
};

template <typename Library>
LazyLibrary lazy_library(const char* name, const char* file, std::function<void()> first_use,
                         Result<const Library*> (*once)(), Result<Library> (*load)(const char*),
                         const char* missing_text, const char* not_it_text) {
  auto table = [once]() -> Result<Table> {
    auto loaded = once();
    if (!loaded.ok()) return err(loaded.error());
    Table out{*loaded, {}};
    Library::each_entry(**loaded, [&](const char* symbol, const auto& entry) {
      out.entries.emplace_back(symbol, reinterpret_cast<const void*>(entry));
    });
    return out;
  };
  auto load_from = [load](const char* file_name) -> Result<void> {
    auto loaded = load(file_name);
    if (!loaded.ok()) return err(loaded.error());
    return {};
  };
  return {name, file, std::move(first_use), table, load_from, missing_text, not_it_text};
}

const LazyLibrary kLibraries[] = {
    lazy_library<CurlLibrary>(
        "libcurl", "libcurl.so",
        [] {
          // The table drives a real handle.
          auto curl = curl_library();
          ASSERT_TRUE(curl.ok()) << curl.error();
          CURL* easy = (*curl)->easy_init();
          ASSERT_NE(easy, nullptr);
          EXPECT_EQ((*curl)->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
          (*curl)->easy_cleanup(easy);
        },
        curl_library, load_curl_library,
        "cannot load the HTTP library libvostrel-no-such-library.so.0: ",
        "the HTTP library libc.so.6 has no curl_global_init"),
    lazy_library<SodiumLibrary>(
        "libsodium", "libsodium.so",
        [] {
          EXPECT_EQ(check_texts(), std::string(kMinisignVerificationFailed) + "\n(read)\n" +
                                       std::string(kMinisignVerificationFailed) + "\n" +
                                       std::string(kMinisignVerificationFailed) + "\n");
          // The table drives the real functions.
          auto sodium = sodium_library();
          ASSERT_TRUE(sodium.ok()) << sodium.error();
          const std::array<std::uint8_t, 4> a{1, 2, 3, 4};
          const std::array<std::uint8_t, 4> b{1, 2, 3, 5};
          EXPECT_EQ((*sodium)->memcmp(a.data(), a.data(), a.size()), 0);
          EXPECT_NE((*sodium)->memcmp(a.data(), b.data(), b.size()), 0);
        },
        sodium_library, load_sodium_library,
        "cannot load the signature library libvostrel-no-such-library.so.0: ",
        "the signature library libc.so.6 has no sodium_init"),
    lazy_library<ArchiveLibrary>(
        "libarchive", "libarchive.so",
        [] {
          testing::TempDir into;
          const std::vector<std::uint8_t> not_an_archive(64, 'x');
          auto unpacked = unpack_update_archive(not_an_archive, into.path(), 0755);
          ASSERT_FALSE(unpacked.ok());  // libarchive's own text: it read the bytes
          EXPECT_FALSE(unpacked.error().starts_with("cannot load")) << unpacked.error();
        },
        archive_library, load_archive_library,
        "cannot load the archive library libvostrel-no-such-library.so.0: ",
        "the archive library libc.so.6 has no archive_read_new"),
#ifdef VOSTREL_TEST_INDICATOR
    lazy_library<shell::gtk::IndicatorLibrary>(
        "indicator", "libayatana-appindicator3.so",
        [] {
          ASSERT_FALSE(maps_library("libdbusmenu-gtk3.so"));  // nor what it brings
          auto indicator = shell::gtk::indicator_library();
          ASSERT_TRUE(indicator.ok()) << indicator.error();
        },
        shell::gtk::indicator_library, shell::gtk::load_indicator_library,
        "cannot load the tray library libvostrel-no-such-library.so.0: ",
        "the tray library libc.so.6 has no app_indicator_get_type"),
#endif
};

class LazyLibraryTest : public ::testing::TestWithParam<LazyLibrary> {
 protected:
  void SetUp() override {
    if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "the child's run";
  }
};

TEST_P(LazyLibraryTest, LoadedAtTheFirstUseWithEveryEntryPoint) {
  const LazyLibrary& library = GetParam();
  // Nothing in this test links the library, as nothing in the program does.
  ASSERT_FALSE(maps_library(library.file)) << library.file << " is loaded before its first use";
  library.first_use();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(maps_library(library.file));
  auto first = library.table();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_FALSE(first->entries.empty());
  for (const auto& [symbol, entry] : first->entries) EXPECT_NE(entry, nullptr) << symbol;
  auto again = library.table();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->address, first->address);  // one table for the process
}

TEST_P(LazyLibraryTest, ALibraryThatIsNotThereOrNotItFailsWithItsName) {
  const LazyLibrary& library = GetParam();
  struct Case {
    const char* name;
    const char* file;
    std::string text_start;
  };
  const Case cases[] = {
      {"missing", "libvostrel-no-such-library.so.0", library.missing_text},
      {"another library", "libc.so.6", library.not_it_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = library.load_from(c.file);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.error().starts_with(c.text_start)) << loaded.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, LazyLibraryTest, ::testing::ValuesIn(kLibraries),
                         [](const auto& row) { return std::string(row.param.name); });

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
