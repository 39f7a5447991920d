// The install tests' fixture: installed application folders in a temporary folder, the
// archives that the real tar and gzip made for this run, and what a finished install leaves.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_updater/update_fixtures.h"
#include "app_updater/swap.h"

namespace vostrel::app_updater::testing {

namespace fs = std::filesystem;
using vostrel::testing::read_bytes;
using vostrel::testing::read_file;
using vostrel::testing::TempDir;
using vostrel::testing::update_fixtures;
using vostrel::testing::write_file;

// Everything below `root`, relative, with a mark for links and their targets.
inline std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::end(it);
       it.increment(error)) {
    std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) name += " -> " + fs::read_symlink(it->path()).string();
    names.insert(name);
  }
  return names;
}

// The names directly in `folder`.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

inline const std::set<std::string> kNewApp = {"vostrel-desktop",
                                              "lib",
                                              "lib/data.txt",
                                              "web-extensions",
                                              "web-extensions/extension.so",
                                              "data-link -> lib/data.txt"};
// The new build's program, as the fixtures made it for this machine.
inline std::string new_program() {
  return read_file(update_fixtures() / "tree" / "app" / "vostrel-desktop");
}
inline const std::set<std::string> kOldApp = {"vostrel-desktop", "old.txt", "lib", "lib/old.so"};

// This thread loses the right to ignore file permissions, as an ordinary user has none; a
// program it starts gets the user's full rights back, as pkexec would.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) {
      ADD_FAILURE() << "capget";
      return;
    }
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    EXPECT_TRUE(active_) << "capset";
  }
  ~WithoutPermissionOverride() {
    if (active_) (void)::syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(update_fixtures() / "update.tar.gz"));
    system_temp_ = root_.path() / "system-temp";
    fs::create_directories(system_temp_);
  }

  // An installed application folder, named `name`, in a folder of its own.
  fs::path make_bundle(const std::string& name) {
    const fs::path bundle = root_.path() / "apps" / name;
    fs::create_directories(bundle / "lib");
    write_file(bundle / "vostrel-desktop", "old program\n");
    write_file(bundle / "old.txt", "old\n");
    write_file(bundle / "lib" / "old.so", "old library\n");
    return bundle;
  }

  InstallSettings settings_for(const fs::path& bundle) const {
    InstallSettings settings;
    settings.bundle = bundle;
    settings.system_temp = system_temp_;
    settings.pkexec = root_.path() / "no-pkexec-here";
    return settings;
  }

  static std::vector<std::uint8_t> archive(const std::string& name) {
    return read_bytes(update_fixtures() / name);
  }

  // The bundle as it was, and nothing left of the install's own folders.
  void expect_untouched(const fs::path& bundle) const {
    EXPECT_EQ(listing(bundle), kOldApp);
    EXPECT_EQ(read_file(bundle / "old.txt"), "old\n");
    EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>({bundle.filename().string()}))
        << "beside the bundle";
  }

  TempDir root_;
  fs::path system_temp_;
};

}  // namespace vostrel::app_updater::testing
