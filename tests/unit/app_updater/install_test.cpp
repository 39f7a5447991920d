// The install of an update archive, on application folders in temporary folders, with archives
// that the real tar and gzip made for this run (hostile ones among them). The install through
// pkexec is in administrator_install_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
      EXPECT_EQ(read_file(bundle / "vostrel-desktop"), new_program());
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
      {"dotdot", "top/../evil.txt"},
      {"absolute", "/hostile/evil.txt"},
      {"late_chain", "top/t/evil.txt"},
      {"hardlink_out", "top/b"},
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

// Links are made as the archive describes them, wherever their targets lead: nothing is written
// through one that leads out (late_chain above), and nothing outside is touched by making them.
TEST_F(InstallTest, LinksAreMadeAsTheArchiveDescribesThem) {
  struct Row {
    const char* archive;
    std::set<std::string> links;
  };
  const Row rows[] = {
      {"symlink_out", {"up-link -> ../outside"}},
      {"symlink_absolute", {"abs-link -> /etc"}},
      {"symlink_chain", {"x", "x/s -> ..", "t -> x/s/.."}},
      {"late_link", {"t -> x/s/..", "x", "x/s -> .."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    const fs::path into = root_.path() / "apps" / "into";
    fs::create_directories(into);
    auto unpacked = unpack_update_archive(
        archive(std::string("hostile/") + row.archive + ".tar.gz"), into, 0755);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    std::set<std::string> expected = row.links;
    expected.insert("ok.txt");
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(into)) {
      std::string name = entry.path().lexically_relative(into).string();
      if (entry.is_symlink()) name += " -> " + fs::read_symlink(entry.path()).string();
      found.insert(name);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(names_in(root_.path() / "apps"), std::set<std::string>({"into"}));
    fs::remove_all(into);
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
  EXPECT_EQ(listing(bundle), std::set<std::string>({"vostrel-desktop", "ok.txt", "sub", "alias -> sub",
                                                    "sub/f.txt"}));
  EXPECT_EQ(read_file(bundle / "sub" / "f.txt"), "inside\n");

  ASSERT_TRUE(install_update(archive("hostile/hardlink_in.tar.gz"), settings_for(bundle)).ok());
  EXPECT_TRUE(fs::equivalent(bundle / "a", bundle / "b"));
  EXPECT_EQ(read_file(bundle / "b"), "a\n");

  ASSERT_TRUE(install_update(archive("hostile/special_bits.tar.gz"), settings_for(bundle)).ok());
  EXPECT_EQ(mode_of(bundle / "tool"), 0755u);
  // Without the write bits of group and others too.
  EXPECT_EQ(mode_of(bundle / "shared"), 0755u);
  EXPECT_EQ(mode_of(bundle / "sticky"), 0755u);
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

// Updates that hold no runnable program for this machine at the bundle's program path: the
// install fails before the swap, with the text that names the program, and the installed folder
// stays. A link to the program inside the bundle is the program.
TEST_F(InstallTest, AnUpdateWithoutTheProgramLeavesTheFolderAsItWas) {
  struct Row {
    const char* archive;
    std::string text;  // empty: installed
  };
  const Row rows[] = {
      {"empty", missing_program_text("vostrel-desktop")},
      {"top_only", missing_program_text("vostrel-desktop")},
      {"program_plain", missing_program_text("vostrel-desktop")},
      {"other_platform", missing_program_text("vostrel-desktop")},
      // A link that leads out of the bundle is followed no further.
      {"program_link_out", missing_program_text("vostrel-desktop")},
      {"other_machine", foreign_program_text("vostrel-desktop")},
      {"program_script", foreign_program_text("vostrel-desktop")},
      {"program_link", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    const fs::path bundle = make_bundle("Vostrel");
    auto installed = install_update(archive(std::string("hostile/") + row.archive + ".tar.gz"),
                                    settings_for(bundle));
    if (row.text.empty()) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(fs::read_symlink(bundle / "vostrel-desktop"), "tool");
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_EQ(installed.error(), row.text);
      expect_untouched(bundle);
    }
    fs::remove_all(bundle.parent_path());
  }
  // The program's path is the running program's: one in a folder of the bundle counts too.
  const fs::path bundle = make_bundle("Vostrel");
  InstallSettings settings = settings_for(bundle);
  settings.program = "lib/data.txt";
  auto installed = install_update(archive("update.tar.gz"), settings);
  EXPECT_EQ(installed.error(), missing_program_text("lib/data.txt"));
  settings.program = "web-extensions/../vostrel-desktop";
  EXPECT_FALSE(install_update(archive("update.tar.gz"), settings).ok());
  expect_untouched(bundle);
}

// Nobody but the owner may write what the bundle holds: entries lose the write bits of group and
// others, as they lose set-id and sticky bits.
TEST_F(InstallTest, EntriesLoseTheWriteBitsOfGroupAndOthers) {
  const fs::path bundle = make_bundle("Vostrel");
  auto installed = install_update(archive("hostile/open_modes.tar.gz"), settings_for(bundle));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(mode_of(bundle / "vostrel-desktop"), 0755u);
  EXPECT_EQ(mode_of(bundle / "open.txt"), 0644u);
  EXPECT_EQ(mode_of(bundle / "open-folder"), 0755u);
}

// A deep archive unpacks whole (the walk holds the folders on its way); a name with control
// characters and a byte that is not UTF-8 is written escaped in the failure text.
TEST_F(InstallTest, DeepArchivesUnpackAndOddNamesAreEscaped) {
  const fs::path bundle = make_bundle("Vostrel");
  auto installed = install_update(archive("hostile/deep.tar.gz"), settings_for(bundle));
  ASSERT_TRUE(installed.ok()) << installed.error();
  fs::path bottom = bundle;
  for (int i = 0; i < 1000; ++i) bottom /= "d";
  EXPECT_EQ(names_in(bottom).size(), 300u);
  EXPECT_TRUE(fs::exists(bottom / "f299"));

  fs::remove_all(bundle.parent_path());
  const fs::path other = make_bundle("Other");
  auto refused = install_update(archive("hostile/odd_name.tar.gz"), settings_for(other));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "the entry `top/../evil\\x01\\x1b[2J\\xff.txt` would be unpacked outside the "
            "extraction folder");
  expect_untouched(other);
}

// What installs ended by a kill left behind goes at the next install: only folders of the two
// names an install makes, read-only folders inside them too; a backup folder stays while the
// bundle path is empty, and nothing is removed while another install holds the lock.
TEST_F(InstallTest, FoldersLeftByEndedInstallsAreRemoved) {
  auto leave = [&](const fs::path& folder) {
    fs::create_directories(folder / "locked" / "inner");
    write_file(folder / "locked" / "inner" / "file", "x\n");
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  };
  const std::set<std::string> stale = {"vostrel-new-app-a1B2c3", "vostrel-previous-app-Zz9yX8"};
  const std::set<std::string> others = {"vostrel-new-app-toolong1", "vostrel-new-app-ab.c12",
                                        "someone-elses"};
  auto leave_all = [&] {
    for (const auto& name : stale) leave(system_temp_ / name);
    for (const auto& name : others) leave(system_temp_ / name);
  };
  const std::set<std::string> left_others = others;

  // An install removes the stale ones, whatever its outcome.
  leave_all();
  const fs::path bundle = make_bundle("Vostrel");
  {
    WithoutPermissionOverride ordinary_user;
    ASSERT_TRUE(install_update(archive("update.tar.gz"), settings_for(bundle)).ok());
  }
  EXPECT_EQ(names_in(system_temp_), left_others);
  leave_all();
  {
    WithoutPermissionOverride ordinary_user;
    EXPECT_FALSE(install_update(archive("hostile/empty.tar.gz"), settings_for(bundle)).ok());
  }
  EXPECT_EQ(names_in(system_temp_), left_others);

  // So does the removal at start, which keeps the backups while the bundle path is empty.
  leave_all();
  const fs::path gone = root_.path() / "apps" / "Gone";
  InstallSettings missing = settings_for(gone);
  remove_stale_install_folders(missing);
  std::set<std::string> with_backup = left_others;
  with_backup.insert("vostrel-previous-app-Zz9yX8");
  EXPECT_EQ(names_in(system_temp_), with_backup);

  // Another install holds the lock: nothing is removed.
  leave_all();
  {
    const int lock = ::open(system_temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    remove_stale_install_folders(settings_for(bundle));
    ::close(lock);
  }
  std::set<std::string> everything = left_others;
  everything.insert(stale.begin(), stale.end());
  EXPECT_EQ(names_in(system_temp_), everything);
  remove_stale_install_folders(settings_for(bundle));
  EXPECT_EQ(names_in(system_temp_), left_others);

  for (const auto& name : others) fs::permissions(system_temp_ / name / "locked", fs::perms::owner_all);
}

// Another process's install under way holds the system's temporary folder shared; a clean-up
// under way holds it exclusively. The folders standing there (stale by their names, and this
// user's) are that install's or that clean-up's business: an install and the removal at start
// leave them. An install that cannot hold the folder within its wait still installs, so a
// process that holds a readable folder cannot stop every update. Once the lock is let go, they
// go.
TEST_F(InstallTest, FoldersOfAnotherInstallUnderWayStayThroughOtherCleanUps) {
  struct Row {
    const char* name;
    int lock;
  };
  const Row rows[] = {{"an install under way", LOCK_SH}, {"a clean-up under way", LOCK_EX}};
  const std::set<std::string> theirs = {"vostrel-new-app-a1B2c3", "vostrel-previous-app-Zz9yX8"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& name : theirs) fs::create_directories(system_temp_ / name / "inner");
    const fs::path bundle = make_bundle("Vostrel");
    InstallSettings settings = settings_for(bundle);
    settings.lock_wait = std::chrono::milliseconds(0);
    const int lock = ::open(system_temp_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, row.lock | LOCK_NB), 0);
    auto installed = install_update(archive("update.tar.gz"), settings);
    remove_stale_install_folders(settings);
    EXPECT_EQ(names_in(system_temp_), theirs);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(listing(bundle), kNewApp);
    ::close(lock);
    remove_stale_install_folders(settings);
    EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    fs::remove_all(bundle.parent_path());
  }
}

// Holds an install in its unpacking step, on its own thread, until it is let go.
class PausedInstall {
 public:
  PausedInstall(const InstallSettings& base, std::vector<std::uint8_t> archive) {
    InstallSettings settings = base;
    settings.fs.unpack = [this, real = settings.fs.unpack](std::span<const std::uint8_t> bytes,
                                                           const fs::path& into, mode_t mode,
                                                           UnpackModes modes) {
      {
        std::unique_lock lock(mutex_);
        into_ = into;
        changed_.notify_all();
        changed_.wait(lock, [&] { return go_; });
      }
      return real(bytes, into, mode, modes);
    };
    thread_ = std::thread([this, settings, archive = std::move(archive)] {
      Result<void> installed = install_update(archive, settings);
      std::lock_guard lock(mutex_);
      result_ = std::move(installed);
    });
  }
  ~PausedInstall() {
    if (thread_.joinable()) (void)finish();
  }
  PausedInstall(const PausedInstall&) = delete;
  PausedInstall& operator=(const PausedInstall&) = delete;

  // The extraction folder, once the install has reached its unpacking.
  fs::path paused_at() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !into_.empty(); });
    return into_;
  }

  // Lets it go on, and answers its outcome.
  Result<void> finish() {
    {
      std::lock_guard lock(mutex_);
      go_ = true;
      changed_.notify_all();
    }
    thread_.join();
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  fs::path into_;
  bool go_ = false;
  Result<void> result_ = err("not run");
  std::thread thread_;
};

// Two installs in one process (the page's install beside the install-and-relaunch command): the
// second starts while the first is under way and is held with its folders made. The first
// ends, with its clean-up, and so does a removal at start; the second's folders stay, and it
// installs, then its own clean-up leaves nothing.
TEST_F(InstallTest, AnInstallUnderWayKeepsItsFoldersThroughAnotherInstallsCleanUp) {
  const fs::path first_bundle = make_bundle("First");
  const fs::path second_bundle = make_bundle("Second");
  PausedInstall first(settings_for(first_bundle), archive("update.tar.gz"));
  (void)first.paused_at();
  PausedInstall second(settings_for(second_bundle), archive("update.tar.gz"));
  const fs::path second_folder = second.paused_at();
  ASSERT_EQ(second_folder.parent_path(), system_temp_);
  const std::set<std::string> all = names_in(system_temp_);
  EXPECT_EQ(all.size(), 4u);

  auto first_installed = first.finish();
  ASSERT_TRUE(first_installed.ok()) << first_installed.error();
  remove_stale_install_folders(settings_for(second_bundle));
  std::set<std::string> left = names_in(system_temp_);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.contains(second_folder.filename().string()));
  for (const auto& name : left) EXPECT_TRUE(all.contains(name)) << name;

  auto second_installed = second.finish();
  ASSERT_TRUE(second_installed.ok()) << second_installed.error();
  EXPECT_EQ(listing(first_bundle), kNewApp);
  EXPECT_EQ(listing(second_bundle), kNewApp);
  EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
}

// The previous folder goes with the backup folder even when it holds a read-only folder.
TEST_F(InstallTest, APreviousFolderWithAReadOnlyFolderIsRemoved) {
  const fs::path bundle = make_bundle("Vostrel");
  fs::permissions(bundle / "lib", fs::perms::owner_read | fs::perms::owner_exec);
  {
    WithoutPermissionOverride ordinary_user;
    ASSERT_TRUE(install_update(archive("update.tar.gz"), settings_for(bundle)).ok());
  }
  EXPECT_EQ(listing(bundle), kNewApp);
  EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
}

}  // namespace
}  // namespace vostrel::app_updater
