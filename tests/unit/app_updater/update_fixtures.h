// The update tests' fixtures: made once per test program by make_update_fixtures.sh with the
// real minisign, tar and gzip (test-only keys made afresh), in a temporary folder removed at exit.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vostrel::testing {

// A folder of its own under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vostrel-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The folder the script filled; the script runs at the first call.
inline const std::filesystem::path& update_fixtures() {
  static TempDir dir("vostrel-fixtures-");
  static const bool made = [] {
    const std::string command = std::string("'") + VOSTREL_SOURCE_DIR +
                                "/tests/unit/app_updater/make_update_fixtures.sh' '" +
                                dir.path().string() + "'";
    return std::system(command.c_str()) == 0;
  }();
  if (!made) ADD_FAILURE() << "make_update_fixtures.sh failed";
  return dir.path();
}

}  // namespace vostrel::testing
