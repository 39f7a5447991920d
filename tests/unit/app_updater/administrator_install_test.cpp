// The install of a bundle that only root may replace. The user is this thread with the ids of
// an ordinary user (65534, no supplementary groups); pkexec is a recording set-user-id stand-in
// of root's that runs the bundle's program, the installed program's install mode with the test
// key, as root. Between the user's own check and root's work, the stand-in's hook acts as
// another process of the same user would: it changes what the user's folders hold.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_updater/install_support.h"
#include "app_updater/privileged_install.h"
#include "app_updater/signature.h"
#include "web/base64.h"

namespace vostrel::app_updater {
namespace {

using namespace vostrel::app_updater::testing;

constexpr uid_t kUser = 65534;
constexpr gid_t kUserGroup = 65534;

// This thread (and what it starts) runs with the user's ids until the end of the scope; the
// saved ids stay root's so that the test can take them back. Only this thread changes: the
// system calls are made directly, not through the C library, which would change every thread.
class AsTheUser {
 public:
  AsTheUser() {
    ok_ = ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
          ::syscall(SYS_setresgid, kUserGroup, kUserGroup, 0) == 0 &&
          ::syscall(SYS_setresuid, kUser, kUser, 0) == 0;
    EXPECT_TRUE(ok_) << "the thread could not take the user's ids";
  }
  ~AsTheUser() {
    const gid_t root_group = 0;
    EXPECT_EQ(::syscall(SYS_setresuid, 0, 0, 0), 0);
    EXPECT_EQ(::syscall(SYS_setresgid, 0, 0, 0), 0);
    EXPECT_EQ(::syscall(SYS_setgroups, 1, &root_group), 0);
  }
  AsTheUser(const AsTheUser&) = delete;
  AsTheUser& operator=(const AsTheUser&) = delete;

 private:
  bool ok_ = false;
};

std::string base64_of_file(const fs::path& path) { return web::base64_encode(read_file(path)); }

// Every entry below `root` and `root` itself: owned by root, and (links aside) without the write
// bits of group and others. Answers the first entry that is not.
std::string first_not_roots(const fs::path& root) {
  std::vector<fs::path> paths = {root};
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path());
  for (const auto& path : paths) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path.string() + ": gone";
    if (info.st_uid != 0 || info.st_gid != 0) {
      return path.string() + ": owner " + std::to_string(info.st_uid);
    }
    if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return path.string() + ": mode " + std::to_string(info.st_mode & 07777);
    }
  }
  return {};
}

std::vector<std::string> recorded_arguments(const fs::path& log) {
  std::vector<std::string> args;
  const std::string recorded = read_file(log);
  for (std::size_t start = 0; start < recorded.size();) {
    const std::size_t end = recorded.find('\0', start);
    args.push_back(recorded.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

class AdministratorInstallTest : public InstallTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a set-user-id stand-in of root's";
    InstallTest::SetUp();
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // The user's temporary folder.
    ASSERT_EQ(::chown(system_temp_.c_str(), kUser, kUserGroup), 0);
    pkexec_ = root_.path() / "pkexec";
    fs::copy_file(VOSTREL_PKEXEC_STAND_IN, pkexec_);
    ASSERT_EQ(::chown(pkexec_.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(pkexec_.c_str(), 04755), 0);
    // Root's temporary folder, which the stand-in names to root's install in place of /tmp, and
    // where that install looks for stale folders of its own.
    root_temp_ = root_.path() / "root-temp";
    fs::create_directories(root_temp_);
    write_file(fs::path(pkexec_.string() + ".tmpdir"), root_temp_.string());
  }

  // An installed application of root's, in a folder of root's closed to others; its program is
  // the installed program's stand-in, with the test key beside it.
  fs::path make_root_bundle(const std::string& name) {
    const fs::path bundle = make_bundle(name);
    fs::remove(bundle / "vostrel-desktop");
    fs::copy_file(VOSTREL_INSTALLED_PROGRAM_STAND_IN, bundle / "vostrel-desktop");
    write_file(bundle / "update-key.txt", base64_of_file(update_fixtures() / "key.pub"));
    for (const fs::path& folder : {bundle.parent_path(), bundle, bundle / "lib"}) {
      EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    return bundle;
  }

  // The installed application as it was: its files, and nothing of the install beside it or in
  // the user's temporary folder.
  void expect_old(const fs::path& bundle) const {
    std::set<std::string> old = kOldApp;
    old.insert("update-key.txt");
    EXPECT_EQ(listing(bundle), old);
    EXPECT_EQ(read_file(bundle / "old.txt"), "old\n");
    EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>({bundle.filename().string()}));
    EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
  }

  InstallSettings user_settings(const fs::path& bundle) const {
    InstallSettings settings = settings_for(bundle);
    settings.pkexec = pkexec_;
    settings.signature = base64_of_file(update_fixtures() / "update.tar.gz.minisig");
    return settings;
  }

  fs::path pkexec_;
  fs::path root_temp_;
};

TEST_F(AdministratorInstallTest, RootInstallsOnlyWhatItVerifiedItself) {
  const std::string user_temp = system_temp_.string();
  // The fixtures are root's alone; the user's hook takes its unsigned archive from here.
  const fs::path unsigned_archive = root_.path() / "unsigned.tar.gz";
  fs::copy_file(update_fixtures() / "hostile" / "open_modes.tar.gz", unsigned_archive);
  const std::vector<std::uint8_t> update = archive("update.tar.gz");
  // The hook notes the user it ran as, and the files it changed, where the user may write.
  const fs::path out = root_.path() / "hook-out";
  struct Row {
    const char* name;
    std::string hook;  // run as the user while pkexec would ask for the password; empty: none
    bool installed;
  };
  const Row rows[] = {
      {"installed", "", true},
      {"authorisation refused", "exit 126", false},
      // What the user unpacked and checked is changed: the program swapped for an unsigned one,
      // a file added. Root unpacks the archive anew and none of it reaches the bundle.
      {"the user's unpacked folder changed after the check",
       "for f in '" + user_temp + "'/*/vostrel-desktop; do printf '#!/bin/sh\\necho unsigned\\n' "
       "> \"$f\" && echo \"$f\" >> '" + out.string() + "/changed'; done\n"
       "for d in '" + user_temp + "'/*/; do : > \"$d/planted.txt\"; done\n",
       true},
      // The archive file root is handed is replaced by an unsigned one: root's own check
      // refuses it.
      {"the archive file replaced after the check", "cp -f -- '" + unsigned_archive.string() + "' \"$3\"\n",
       false},
      {"the signature file emptied after the check", ": > \"$4\"\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path bundle = make_root_bundle("it's a \"quoted\" app");
    const fs::path hook = root_.path() / "pkexec.hook";
    const fs::path log = root_.path() / "pkexec.log";
    fs::create_directories(out);
    ASSERT_EQ(::chown(out.c_str(), kUser, kUserGroup), 0);
    if (!row.hook.empty()) write_file(hook, "id -u > '" + out.string() + "/uid'\n" + row.hook);

    const InstallSettings settings = user_settings(bundle);
    Result<void> installed = err("not run");
    {
      AsTheUser user;
      installed = install_update(update, settings);
    }

    // pkexec, without its own agent, started the bundle's own program, shell-free, with the two
    // files and the bundle.
    const std::vector<std::string> args = recorded_arguments(log);
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "--disable-internal-agent");
    EXPECT_EQ(args[1], (bundle / "vostrel-desktop").string());
    EXPECT_EQ(args[2], kInstallHelperOption);
    EXPECT_EQ(fs::path(args[3]).filename(), kAdministratorArchiveName);
    EXPECT_EQ(fs::path(args[4]).filename(), kAdministratorSignatureName);
    EXPECT_EQ(fs::path(args[3]).parent_path().parent_path(), system_temp_);
    EXPECT_EQ(args[5], bundle.string());
    if (!row.hook.empty()) {
      EXPECT_EQ(read_file(out / "uid"), std::to_string(kUser) + "\n");
    }
    if (row.hook.find("planted") != std::string::npos) {
      EXPECT_NE(read_file(out / "changed"), "") << "the hook found the user's unpacked program";
    }

    if (row.installed) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(listing(bundle), kNewApp);
      EXPECT_EQ(read_file(bundle / "vostrel-desktop"), new_program());
      EXPECT_EQ(first_not_roots(bundle), "");
      EXPECT_EQ(mode_of(bundle), 0755u);
      EXPECT_EQ(names_in(bundle.parent_path()),
                std::set<std::string>({bundle.filename().string()}));
      EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_EQ(installed.error(), kPrivilegedMoveFailed);
      expect_old(bundle);
      EXPECT_EQ(first_not_roots(bundle), "");
    }
    fs::remove_all(bundle.parent_path());
    fs::remove(log);
    fs::remove(hook);
    fs::remove_all(out);
  }
}

// Root's installs ended by a kill leave root's folders beside the bundle (and in root's temporary
// folder, after an install run as root). Root's next install removes them: only the names an
// install makes, only root's, and beside the bundle only while no other install of root's holds
// that folder.
TEST_F(AdministratorInstallTest, RootRemovesTheFoldersItsEndedInstallsLeft) {
  const std::set<std::string> stale = {"vostrel-new-app-a1B2c3", "vostrel-previous-app-Zz9yX8"};
  // Another user's folder of the same name, and a name no install makes.
  const std::set<std::string> others = {"vostrel-new-app-others", "vostrel-new-app-toolong1"};
  const std::vector<std::uint8_t> update = archive("update.tar.gz");  // the fixtures are root's
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "another install of root's holds the bundle's folder" : "nothing held");
    const fs::path bundle = make_root_bundle("Vostrel");
    const fs::path beside = bundle.parent_path();
    for (const auto& name : stale) {
      fs::create_directories(beside / name / "inner");
      fs::create_directories(root_temp_ / name / "inner");
    }
    for (const auto& name : others) fs::create_directories(beside / name);
    ASSERT_EQ(::chown((beside / "vostrel-new-app-others").c_str(), 12345, 12345), 0);
    const int lock = ::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    if (held) {
      ASSERT_EQ(::flock(lock, LOCK_SH), 0);
    }

    const InstallSettings settings = user_settings(bundle);
    Result<void> installed = err("not run");
    {
      AsTheUser user;
      installed = install_update(update, settings);
    }
    ::close(lock);
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(listing(bundle), kNewApp);
    std::set<std::string> left = others;
    left.insert(bundle.filename().string());
    if (held) left.insert(stale.begin(), stale.end());
    EXPECT_EQ(names_in(beside), left);
    EXPECT_EQ(names_in(root_temp_), std::set<std::string>{});
    EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    fs::remove_all(beside);
  }
}

// Root's own checks, on the files and folders it is named, before anything is unpacked. The
// caller is root itself (the test's user) unless a row names the user; a refusal tells nothing
// of what a file holds, nor whether a path exists or what it is.
TEST_F(AdministratorInstallTest, RootRefusesWhatItCannotTrust) {
  const fs::path fixtures = update_fixtures();
  const std::string key = base64_of_file(fixtures / "key.pub");
  // Root-only files a user might name as the signature: Base64 whose bytes are no text (its text
  // would be quoted whole), and a password file (its first bad byte and offset).
  const fs::path secrets = root_.path() / "secrets";
  fs::create_directories(secrets);
  ASSERT_EQ(::chmod(secrets.c_str(), 0700), 0);
  write_file(secrets / "base64", web::base64_encode(std::string("\xff\xfe hidden")));
  write_file(secrets / "shadow", "root:$y$j9T$secret:19000:0:99999:7:::\n");
  const std::string refused_archive =
      "the archive file is not a regular file of the calling user's in a folder that only they "
      "may write";
  const std::string refused_signature =
      "the signature file is not a regular file of the calling user's in a folder that only "
      "they may write";
  struct Row {
    const char* name;
    std::string signature;  // a fixture whose Base64 the signature file holds, or a secret's path
    const char* archive;    // "fifo", "link", "device" or the fixture the archive file is
    bool bundle_is_parent = false;  // the folder named is the bundle's parent, not the bundle
    bool parent_open = false;       // the bundle's parent is writable by others
    bool above_users = false;       // a folder above the bundle's parent is the user's
    bool files_open = false;        // the folder of the two files is writable by others
    bool user_calls = false;        // the caller is the user, whose folder holds the files
    std::string text = {};          // empty: installed
  };
  const Row rows[] = {
      {"verified", "update.tar.gz.minisig", "update.tar.gz"},
      {"legacy signature", "update.tar.gz.legacy.minisig", "update.tar.gz"},
      {"verified, for the user", "update.tar.gz.minisig", "update.tar.gz", false, false, false,
       false, true},
      {"another key", "update.tar.gz.other.minisig", "update.tar.gz", false, false, false, false,
       false, std::string(kMinisignOtherKey)},
      {"another archive", "update.tar.gz.minisig", "hostile/open_modes.tar.gz", false, false,
       false, false, false, std::string(kMinisignVerificationFailed)},
      {"a FIFO for the archive", "update.tar.gz.minisig", "fifo", false, false, false, false,
       false, refused_archive},
      {"a link to the archive", "update.tar.gz.minisig", "link", false, false, false, false,
       false, refused_archive},
      {"a device node for the archive", "update.tar.gz.minisig", "device", false, false, false,
       false, false, refused_archive},
      {"the files in a folder others may write", "update.tar.gz.minisig", "update.tar.gz", false,
       false, false, true, false, refused_archive},
      {"a root-only Base64 file as the user's signature", (secrets / "base64").string(),
       "update.tar.gz", false, false, false, false, true, refused_signature},
      {"a root-only password file as the user's signature", (secrets / "shadow").string(),
       "update.tar.gz", false, false, false, false, true, refused_signature},
      {"a root-only file the user's folder links to", "shadow-link", "update.tar.gz", false,
       false, false, false, true, refused_signature},
      {"a signature that is not Base64", "key.pub", "update.tar.gz", false, false, false, false,
       false, "the signature file is not a minisign signature in Base64"},
      {"a folder that does not hold the program", "update.tar.gz.minisig", "update.tar.gz", true,
       false, false, false, false, "is not the one that holds"},
      {"a parent others may write", "update.tar.gz.minisig", "update.tar.gz", false, true, false,
       false, false, "may be changed by others"},
      {"a folder of the user's above the parent", "update.tar.gz.minisig", "update.tar.gz",
       false, false, true, false, false,
       "the folder \"" + root_.path().string() +
           "\" on the way to the application may be changed by others"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path bundle = make_root_bundle("Vostrel");
    const fs::path files = root_.path() / "files";
    fs::create_directories(files);
    ASSERT_EQ(::chmod(files.c_str(), row.files_open ? 0777 : 0700), 0);
    const fs::path archive_file = files / "update.tar.gz";
    fs::path signature_file = files / "update.tar.gz.minisig";
    if (row.signature.starts_with("/")) {
      signature_file = row.signature;
    } else if (row.signature == "shadow-link") {
      fs::create_symlink(secrets / "shadow", signature_file);
    } else {
      write_file(signature_file, base64_of_file(fixtures / row.signature));
    }
    std::optional<int> watch;
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    if (std::string(row.archive) == "fifo") {
      ASSERT_EQ(::mkfifo(archive_file.c_str(), 0600), 0);
    } else if (std::string(row.archive) == "link") {
      fs::create_symlink(fixtures / "update.tar.gz", archive_file);
    } else if (std::string(row.archive) == "device") {
      // The null device's numbers: opening it has no effect but the one the watch sees.
      ASSERT_EQ(::mknod(archive_file.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
      watch = ::inotify_add_watch(events, archive_file.c_str(), IN_OPEN);
      ASSERT_GE(*watch, 0);
    } else {
      fs::copy_file(fixtures / row.archive, archive_file);
    }
    if (row.user_calls) {
      for (const fs::path& path : {files, archive_file, signature_file}) {
        if (path.parent_path() == files || path == files) {
          ASSERT_EQ(::lchown(path.c_str(), kUser, kUserGroup), 0);
        }
      }
    }
    if (row.parent_open) fs::permissions(bundle.parent_path(), fs::perms::all);
    if (row.above_users) {
      ASSERT_EQ(::chown(root_.path().c_str(), kUser, kUserGroup), 0);
    }

    auto installed = install_as_administrator(
        {.archive_file = archive_file,
         .signature_file = signature_file,
         .bundle = row.bundle_is_parent ? bundle.parent_path() : bundle,
         .executable = bundle / "vostrel-desktop",
         .public_key = key,
         .system_temp = root_temp_,
         .caller = row.user_calls ? kUser : ::getuid()});
    if (row.above_users) {
      ASSERT_EQ(::chown(root_.path().c_str(), 0, 0), 0);
    }
    if (watch) {
      inotify_event event{};
      EXPECT_LT(::read(events, &event, sizeof event), 0) << "the device node was opened";
    }
    ::close(events);
    if (row.text.empty()) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(listing(bundle), kNewApp);
      EXPECT_EQ(first_not_roots(bundle), "");
      EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>({"Vostrel"}));
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_NE(installed.error().find(row.text), std::string::npos) << installed.error();
      // Nothing of a secret file, not even a byte's number or where it stands.
      for (const char* leak : {"hidden", "secret", "symbol", "offset", "/w4g", "No such"}) {
        EXPECT_EQ(installed.error().find(leak), std::string::npos) << installed.error();
      }
      expect_old(bundle);
    }
    fs::remove_all(bundle.parent_path());
    fs::remove_all(files);
  }
  // A path with control characters is written escaped, as the unpack writes entries' names.
  const fs::path bundle = make_root_bundle("Vostrel");
  auto odd = install_as_administrator({.archive_file = root_.path() / "none",
                                       .signature_file = root_.path() / "none",
                                       .bundle = bundle.parent_path() / "Vos\x1b[2Jtrel\n",
                                       .executable = bundle / "vostrel-desktop",
                                       .public_key = key,
                                       .system_temp = root_temp_});
  ASSERT_FALSE(odd.ok());
  EXPECT_NE(odd.error().find("/Vos\\x1b[2Jtrel\\x0a\" is not the one that holds"),
            std::string::npos)
      << odd.error();
}

// Root's bundle serves every user of the machine: whatever modes the archive gives, its folders
// and programs are 0755 and its other files 0644; the program must be one for this machine, and
// may be a link to one inside the bundle.
TEST_F(AdministratorInstallTest, RootInstallsABundleEveryoneCanRunOnThisMachine) {
  const fs::path fixtures = update_fixtures();
  const std::string key = base64_of_file(fixtures / "key.pub");
  const fs::path keys = root_.path() / "keys";
  fs::create_directories(keys);
  for (const char* name : {"key.pub", "key.key"}) fs::copy_file(fixtures / name, keys / name);
  struct Row {
    const char* archive;
    std::string text;  // empty: installed
  };
  const Row rows[] = {
      {"closed_modes", ""},
      {"program_link", ""},
      {"other_machine", foreign_program_text("vostrel-desktop")},
      {"program_script", foreign_program_text("vostrel-desktop")},
      {"program_link_out", missing_program_text("vostrel-desktop")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.archive);
    const fs::path bundle = make_root_bundle("Vostrel");
    const fs::path files = root_.path() / "files";
    fs::create_directories(files);
    const fs::path archive_file = files / "update.tar.gz";
    fs::copy_file(fixtures / "hostile" / (std::string(row.archive) + ".tar.gz"), archive_file);
    ASSERT_EQ(std::system(("minisign -S -s '" + (keys / "key.key").string() + "' -m '" +
                           archive_file.string() + "' -x '" + (files / "sig").string() +
                           "' </dev/null >/dev/null")
                              .c_str()),
              0);
    write_file(files / "update.tar.gz.minisig", base64_of_file(files / "sig"));
    auto installed = install_as_administrator({.archive_file = archive_file,
                                               .signature_file = files / "update.tar.gz.minisig",
                                               .bundle = bundle,
                                               .executable = bundle / "vostrel-desktop",
                                               .public_key = key,
                                               .system_temp = root_temp_});
    if (row.text.empty()) {
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(mode_of(bundle), 0755u);
      for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
        if (entry.is_symlink()) continue;
        const bool runs = entry.is_directory() || entry.path().filename() == "vostrel-desktop" ||
                          entry.path().filename() == "tool";
        EXPECT_EQ(mode_of(entry.path()), runs ? 0755u : 0644u) << entry.path();
      }
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_EQ(installed.error(), row.text);
      expect_old(bundle);
    }
    fs::remove_all(bundle.parent_path());
    fs::remove_all(files);
  }
}

// pkexec never asks on a terminal: started from a process with a controlling terminal and a
// terminal on its standard input, it gets /dev/null and a session of its own, and is told to
// leave the asking to the desktop's agent. When it fails, the page's text is the one for every
// privileged failure and the reason goes to standard error, as one line.
TEST_F(AdministratorInstallTest, PkexecNeverAsksOnATerminalAndItsReasonIsKept) {
  const std::vector<std::uint8_t> update = archive("update.tar.gz");
  const fs::path bundle = make_root_bundle("Vostrel");
  const fs::path hook = root_.path() / "pkexec.hook";
  write_file(hook, "echo 'Error executing command as another user: No authentication agent "
                   "found.' >&2\nprintf 'second\\033[2J line\\n' >&2\nexit 127\n");
  const InstallSettings settings = user_settings(bundle);
  ::testing::internal::CaptureStderr();
  // A child of its own, the leader of a session whose controlling terminal is a new pty, with
  // that terminal on its standard input, running the install as the user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int terminal = -1;
    if (::setsid() < 0) ::_exit(10);
    int master = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) ::_exit(11);
    if (::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(12);
    if (::dup2(terminal, STDIN_FILENO) < 0) ::_exit(13);
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, kUserGroup, kUserGroup, kUserGroup) != 0 ||
        ::syscall(SYS_setresuid, kUser, kUser, kUser) != 0) {
      ::_exit(14);
    }
    auto installed = install_update(update, settings);
    ::_exit(!installed.ok() && installed.error() == kPrivilegedMoveFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(fs::path(pkexec_.string() + ".streams")), "stdin=null tty=none");
  const std::vector<std::string> args = recorded_arguments(root_.path() / "pkexec.log");
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args[0], "--disable-internal-agent");
  EXPECT_EQ(said,
            "vostrel-desktop: the administrator's install failed: Error executing command as "
            "another user: No authentication agent found.; second\\x1b[2J line\n");
  expect_old(bundle);
}

}  // namespace
}  // namespace vostrel::app_updater
