// The install of an update archive, on application folders in temporary folders, with archives
// that the real tar and gzip made for this run (hostile ones among them) and a recording pkexec
// stand-in for the privileged swap.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app_updater/install_support.h"

namespace vostrel::app_updater {
namespace {

using namespace vostrel::app_updater::testing;
using vostrel::testing::read_file;
using vostrel::testing::write_file;

// The real file-system steps, with `before` called ahead of every rename (its paths in hand).
InstallFileSystem watching_renames(std::function<void(const char* from, const char* to)> before) {
  InstallFileSystem fs = real_install_file_system();
  fs.rename = [real = fs.rename, before](const char* from, const char* to, unsigned int flags) {
    before(from, to);
    return real(from, to, flags);
  };
  return fs;
}

TEST_F(InstallTest, ReplacesTheFolderWithTheArchivesTopLevelFolder) {
  const char* const names[] = {"Vostrel", "with spaces and 'single' \"double\" quotes $(x) `y`"};
  for (const bool exchange : {true, false}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (exchange ? " exchanged" : " two renames"));
      const fs::path bundle = make_bundle(name);
      InstallSettings settings = settings_for(bundle);
      settings.exchange = exchange;
      bool moved_aside = false;
      settings.fs = watching_renames(
          [&](const char* from, const char*) { moved_aside |= fs::path(from) == bundle; });
      auto installed = install_update(archive("update.tar.gz"), settings);
      ASSERT_TRUE(installed.ok()) << installed.error();
      // The exchange leaves no moment without a folder at the bundle path.
      EXPECT_EQ(moved_aside, !exchange);
      // The folder keeps its own name whatever the archive's top-level name ("app").
      EXPECT_EQ(listing(bundle), kNewApp);
      EXPECT_EQ(read_file(bundle / "vostrel-desktop"), "#!/bin/sh\necho new\n");
      EXPECT_EQ(mode_of(bundle / "vostrel-desktop"), 0755u);
      EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
      EXPECT_EQ(names_in(bundle.parent_path()),
                std::set<std::string>({bundle.filename().string()}));
      fs::remove_all(bundle.parent_path());
    }
  }
}

TEST_F(InstallTest, HostileArchivesFailAndLeaveTheFolderAsItWas) {
  struct Row {
    const char* archive;
    const char* entry;  // named in the failure
  };
  const Row rows[] = {
      {"dotdot", "top/../evil.txt"},    {"absolute", "/hostile/evil.txt"},
      {"symlink_out", "top/up-link"},   {"symlink_absolute", "top/abs-link"},
      {"symlink_chain", "top/t"},       {"late_link", "top/t"},
      {"late_chain", "top/t/evil.txt"}, {"hardlink_out", "top/b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    const fs::path bundle = make_bundle("Vostrel");
    auto installed = install_update(archive(std::string("hostile/") + row.archive + ".tar.gz"),
                                    settings_for(bundle));
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find("outside the extraction folder"), std::string::npos)
        << installed.error();
    EXPECT_NE(installed.error().find(row.entry), std::string::npos) << installed.error();
    expect_untouched(bundle);
    EXPECT_FALSE(fs::exists(root_.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(root_.path() / "outside"));
    EXPECT_FALSE(fs::exists(root_.path() / "apps" / "evil.txt"));
    fs::remove_all(bundle.parent_path());
  }
}

TEST_F(InstallTest, ArchivesThatCannotBeReadFail) {
  struct Row {
    const char* archive;
    const char* text;  // empty: the reader's own text
  };
  const Row rows[] = {{"hostile/not_gzip.tar", "the update archive is not a gzip stream"},
                      {"hostile/truncated.tar.gz", ""},
                      {"key.pub", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    const fs::path bundle = make_bundle("Vostrel");
    auto installed = install_update(archive(row.archive), settings_for(bundle));
    ASSERT_FALSE(installed.ok());
    if (*row.text != '\0') {
      EXPECT_EQ(installed.error(), row.text);
    }
    EXPECT_FALSE(installed.error().empty());
    expect_untouched(bundle);
    fs::remove_all(bundle.parent_path());
  }
}

TEST_F(InstallTest, LinksInsideAndPermissionBitsAreUnpackedAsTheyShould) {
  const fs::path bundle = make_bundle("Vostrel");
  ASSERT_TRUE(install_update(archive("hostile/through_link.tar.gz"), settings_for(bundle)).ok());
  EXPECT_EQ(listing(bundle), std::set<std::string>({"ok.txt", "sub", "alias -> sub", "sub/f.txt"}));
  EXPECT_EQ(read_file(bundle / "sub" / "f.txt"), "inside\n");

  ASSERT_TRUE(install_update(archive("hostile/hardlink_in.tar.gz"), settings_for(bundle)).ok());
  EXPECT_TRUE(fs::equivalent(bundle / "a", bundle / "b"));
  EXPECT_EQ(read_file(bundle / "b"), "a\n");

  ASSERT_TRUE(install_update(archive("hostile/special_bits.tar.gz"), settings_for(bundle)).ok());
  EXPECT_EQ(mode_of(bundle / "tool"), 0755u);
  EXPECT_EQ(mode_of(bundle / "shared"), 0775u);
  EXPECT_EQ(mode_of(bundle / "sticky"), 0777u);
  EXPECT_EQ(mode_of(bundle), 0755u);  // the top-level entry's mode
  EXPECT_EQ(mode_of(bundle / "ok.txt"), 0644u);
}

TEST_F(InstallTest, TemporaryFoldersStayOnTheBundlesFileSystem) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const fs::path bundle = make_bundle("Vostrel");
  EXPECT_EQ(temporary_parent(bundle, system_temp_), system_temp_);
  EXPECT_EQ(temporary_parent(bundle, "/dev/shm"), bundle.parent_path());

  // The install succeeds across file systems, its folders beside the bundle, and removes them.
  InstallSettings settings = settings_for(bundle);
  settings.system_temp = "/dev/shm";
  bool seen_beside = false;
  settings.exchange = false;
  settings.fs = watching_renames([&](const char*, const char*) {
    for (const auto& name : names_in(bundle.parent_path())) {
      seen_beside |= name.starts_with(kExtractDirPrefix);
    }
  });
  auto installed = install_update(archive("update.tar.gz"), settings);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(seen_beside);
  EXPECT_EQ(listing(bundle), kNewApp);
  EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>({"Vostrel"}));
}

TEST_F(InstallTest, AFailureAfterTheMoveAsidePutsThePreviousFolderBack) {
  const fs::path bundle = make_bundle("Vostrel");
  InstallSettings settings = settings_for(bundle);
  settings.exchange = false;
  // Once the installed folder has left, the new one disappears before it can take its place.
  settings.fs = watching_renames([&](const char* from, const char*) {
    if (fs::path(from).filename().string().starts_with(kExtractDirPrefix)) {
      EXPECT_FALSE(fs::exists(bundle));
      fs::remove_all(from);
    }
  });
  auto installed = install_update(archive("update.tar.gz"), settings);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "No such file or directory (os error 2)");
  expect_untouched(bundle);
}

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

TEST_F(InstallTest, AFolderTheUserMayNotReplaceGoesThroughPkexec) {
  struct Row {
    const char* name;
    const char* before;  // what the stand-in does before it runs the command; "fail": refuses
    bool installed;
  };
  const Row rows[] = {
      {"swap made", "", true},
      {"authorisation refused", "fail", false},
      {"new folder gone after the move aside", "rm -rf -- \"$6\"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path bundle = make_bundle("it's a \"quoted\" app");
    const fs::path parent = bundle.parent_path();
    const fs::path log = root_.path() / "pkexec.log";
    const fs::path stand_in = root_.path() / "pkexec";
    std::string script = "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + log.string() + "'\n";
    if (std::string(row.before) == "fail") {
      script += "exit 126\n";
    } else {
      script += std::string(row.before) + "\nchmod u+w '" + parent.string() +
                "'\n\"$@\"\nstatus=$?\nchmod u-w '" + parent.string() + "'\nexit $status\n";
    }
    write_file(stand_in, script);
    fs::permissions(stand_in, fs::perms::owner_all);
    fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);

    InstallSettings settings = settings_for(bundle);
    settings.pkexec = stand_in;
    Result<void> installed = err("not run");
    {
      WithoutPermissionOverride ordinary_user;
      installed = install_update(archive("update.tar.gz"), settings);
    }
    fs::permissions(parent, fs::perms::owner_all);

    // pkexec ran /bin/sh with the fixed script and the three paths as arguments of their own.
    std::vector<std::string> args;
    const std::string recorded = read_file(log);
    for (std::size_t start = 0; start < recorded.size();) {
      const std::size_t end = recorded.find('\0', start);
      args.push_back(recorded.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "/bin/sh");
    EXPECT_EQ(args[1], "-c");
    EXPECT_EQ(args[2], kPrivilegedSwapScript);
    EXPECT_EQ(args[4], bundle.string());
    EXPECT_EQ(fs::path(args[5]).parent_path(), system_temp_);
    EXPECT_TRUE(fs::path(args[5]).filename().string().starts_with(kExtractDirPrefix));
    EXPECT_EQ(fs::path(args[6]).filename(), kPreviousAppName);

    if (row.installed) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(listing(bundle), kNewApp);
      EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
      expect_untouched(bundle);
    }
    fs::remove_all(parent);
    fs::remove(log);
  }
}

}  // namespace
}  // namespace vostrel::app_updater
