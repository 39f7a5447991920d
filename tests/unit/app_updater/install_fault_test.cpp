// The install under faults: every file-system step made to fail in turn, and the process killed
// before each step. The bundle path must then hold the previous or the new application, whole,
// and a failure must take its temporary folders with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// What a path is to the install: the bundle, one of its two temporary folders, or the previous
// application inside the backup folder.
std::string role(const fs::path& bundle, const fs::path& path) {
  if (path == bundle) return "bundle";
  const std::string name = path.filename().string();
  if (name == kPreviousAppName) return "previous";
  if (name.starts_with(kBackupDirPrefix)) return "backup";
  if (name.starts_with(kExtractDirPrefix)) return "new";
  return path.string();
}

// Decides, for each step by its name ("rename bundle previous", "exchange new bundle", ...), the
// errno it fails with; 0 runs it.
using Fault = std::function<int(const std::string& step)>;

// The real steps, each named in `steps` as it comes and failed when `fault` says so.
InstallFileSystem faulty(const fs::path& bundle, std::vector<std::string>& steps, Fault fault) {
  const InstallFileSystem real = real_install_file_system();
  InstallFileSystem out;
  auto failed = [&steps, fault](std::string step) {
    steps.push_back(step);
    return fault(step);
  };
  out.make_temp_dir = [=](char* pattern) -> char* {
    if (const int number = failed("mkdtemp " + role(bundle, pattern))) {
      errno = number;
      return nullptr;
    }
    return real.make_temp_dir(pattern);
  };
  out.unpack = [=](std::span<const std::uint8_t> archive, const fs::path& into, mode_t mode,
                   UnpackModes modes) {
    if (const int number = failed("unpack " + role(bundle, into))) {
      // Half of the archive is out when the failure comes.
      (void)real.unpack(archive, into, mode, modes);
      return Result<void>(err("unpack failed: " + std::to_string(number)));
    }
    return real.unpack(archive, into, mode, modes);
  };
  out.rename = [=](const char* from, const char* to, unsigned int flags) {
    const std::string kind = flags == RENAME_EXCHANGE ? "exchange " : "rename ";
    if (const int number = failed(kind + role(bundle, from) + " " + role(bundle, to))) {
      errno = number;
      return -1;
    }
    return real.rename(from, to, flags);
  };
  out.remove_all = [=](const fs::path& path, std::error_code& error) {
    if (const int number = failed("remove " + role(bundle, path))) {
      error = std::error_code(number, std::generic_category());
      return;
    }
    real.remove_all(path, error);
  };
  out.run = [=](const std::string& program, const std::vector<std::string>& args) {
    if (failed("run " + fs::path(program).filename().string()) != 0) return false;
    return real.run(program, args);
  };
  out.run_privileged = real.run_privileged;
  return out;
}

class InstallFaultTest : public InstallTest {
 protected:
  // The steps of an install that nothing disturbs.
  std::vector<std::string> clean_steps(bool exchange) {
    const fs::path bundle = make_bundle("Vostrel");
    std::vector<std::string> steps;
    InstallSettings settings = settings_for(bundle);
    settings.exchange = exchange;
    settings.fs = faulty(bundle, steps, [](const std::string&) { return 0; });
    EXPECT_TRUE(install_update(archive("update.tar.gz"), settings).ok());
    fs::remove_all(bundle.parent_path());
    return steps;
  }

  // The bundle holds the new application, whole, and the temporary folders are gone.
  void expect_new(const fs::path& bundle) const {
    EXPECT_EQ(listing(bundle), kNewApp);
    EXPECT_EQ(read_file(bundle / "vostrel-desktop"), new_program());
    EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
    EXPECT_EQ(names_in(bundle.parent_path()), std::set<std::string>({bundle.filename().string()}));
  }
};

TEST_F(InstallFaultTest, TheStepsAreTheOnesTheFaultsAimAt) {
  EXPECT_EQ(clean_steps(true),
            (std::vector<std::string>{"mkdtemp backup", "mkdtemp new", "unpack new",
                                      "exchange new bundle", "rename new previous", "run touch",
                                      "remove backup"}));
  EXPECT_EQ(clean_steps(false),
            (std::vector<std::string>{"mkdtemp backup", "mkdtemp new", "unpack new",
                                      "rename bundle previous", "rename new bundle", "run touch",
                                      "remove new", "remove backup"}));
}

TEST_F(InstallFaultTest, EachFailingStepLeavesOneWholeApplicationAndNoTemporaryFolder) {
  struct Row {
    bool exchange;
    const char* step;
    int error;
    const char* text;  // the failure; empty: the install succeeds
  };
  const std::string eio = "Input/output error (os error 5)";
  const Row rows[] = {
      {true, "mkdtemp backup", EIO, "Input/output error (os error 5) at path"},
      {true, "mkdtemp new", EIO, "Input/output error (os error 5) at path"},
      {true, "unpack new", EIO, "unpack failed: 5"},
      {true, "exchange new bundle", EIO, "Input/output error (os error 5)"},
      // A file system without the exchange: the two renames, and the install succeeds.
      {true, "exchange new bundle", EINVAL, ""},
      // A bundle the user may not replace: the privileged swap, which fails here (no pkexec).
      {true, "exchange new bundle", EACCES, "Failed to move the new app into place"},
      {true, "rename new previous", EIO, ""},  // the previous one goes with the extraction folder
      {true, "run touch", 1, ""},
      {false, "rename bundle previous", EIO, "Input/output error (os error 5)"},
      {false, "rename bundle previous", EPERM, "Failed to move the new app into place"},
      {false, "rename new bundle", EIO, "Input/output error (os error 5)"},
      {false, "run touch", 1, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.exchange ? "exchange: " : "two renames: ") + row.step + " " +
                 std::to_string(row.error));
    const fs::path bundle = make_bundle("Vostrel");
    std::vector<std::string> steps;
    InstallSettings settings = settings_for(bundle);
    settings.exchange = row.exchange;
    settings.fs = faulty(bundle, steps,
                         [&](const std::string& step) { return step == row.step ? row.error : 0; });
    auto installed = install_update(archive("update.tar.gz"), settings);
    EXPECT_NE(std::find(steps.begin(), steps.end(), row.step), steps.end()) << "never reached";
    if (*row.text == '\0') {
      ASSERT_TRUE(installed.ok()) << installed.error();
      expect_new(bundle);
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_TRUE(installed.error().starts_with(row.text)) << installed.error();
      expect_untouched(bundle);
    }
    fs::remove_all(bundle.parent_path());
  }
}

TEST_F(InstallFaultTest, WhenThePreviousFolderCannotComeBackItIsKeptInTheBackupFolder) {
  const fs::path bundle = make_bundle("Vostrel");
  std::vector<std::string> steps;
  InstallSettings settings = settings_for(bundle);
  settings.exchange = false;
  settings.fs = faulty(bundle, steps, [](const std::string& step) {
    return step == "rename new bundle" || step == "rename previous bundle" ? EIO : 0;
  });
  auto installed = install_update(archive("update.tar.gz"), settings);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Input/output error (os error 5)");
  // The only copy of the previous application is not removed with the temporary folders.
  EXPECT_FALSE(fs::exists(bundle));
  const std::set<std::string> left = names_in(system_temp_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with(kBackupDirPrefix));
  EXPECT_EQ(listing(system_temp_ / *left.begin() / kPreviousAppName), kOldApp);
}

// The administrator's install (whose folders stand beside the bundle) under the same faults: on a
// file system without the exchange, a swap that cannot finish nor put the previous folder back
// keeps it in root's backup folder beside the bundle; the user's side then answers
// kPrivilegedMoveFailed.
TEST_F(InstallFaultTest, AnAdministratorsSwapThatStopsBetweenItsMovesKeepsThePreviousFolder) {
  const fs::path bundle = make_bundle("Vostrel");
  std::vector<std::string> steps;
  InstallSettings settings = settings_for(bundle);
  settings.fs = faulty(bundle, steps, [](const std::string& step) {
    if (step == "exchange new bundle") return EINVAL;
    return step == "rename new bundle" || step == "rename previous bundle" ? EIO : 0;
  });
  auto installed = install_update_as_administrator(archive("update.tar.gz"), settings);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "Input/output error (os error 5)");
  EXPECT_EQ(steps, (std::vector<std::string>{"mkdtemp backup", "mkdtemp new", "unpack new",
                                             "exchange new bundle", "rename bundle previous",
                                             "rename new bundle", "rename previous bundle",
                                             "remove new"}));
  EXPECT_FALSE(fs::exists(bundle));
  EXPECT_EQ(names_in(system_temp_), std::set<std::string>{});
  std::set<std::string> left = names_in(bundle.parent_path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with(kBackupDirPrefix));
  EXPECT_EQ(listing(bundle.parent_path() / *left.begin() / kPreviousAppName), kOldApp);
}

// Installs in a child process that kills itself with SIGKILL at its step number `at` (before the
// step runs; the number of steps: once it has ended). Answers the child's wait status.
int install_killed_at(const InstallSettings& base, const fs::path& bundle,
                      const std::vector<std::uint8_t>& archive, std::size_t at) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> steps;
    InstallSettings settings = base;
    settings.fs = faulty(bundle, steps, [&](const std::string&) {
      if (steps.size() - 1 == at) ::kill(::getpid(), SIGKILL);
      return 0;
    });
    const bool ok = install_update(archive, settings).ok();
    if (steps.size() == at) ::kill(::getpid(), SIGKILL);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST_F(InstallFaultTest, AProcessKilledAtAnyStepLeavesTheBundlePathWhole) {
  for (const bool exchange : {true, false}) {
    const std::vector<std::string> steps = clean_steps(exchange);
    for (std::size_t at = 0; at <= steps.size(); ++at) {
      const std::string before = at < steps.size() ? steps[at] : "the end";
      SCOPED_TRACE(std::string(exchange ? "exchange" : "two renames") + ", killed before " +
                   before);
      const fs::path bundle = make_bundle("Vostrel");
      InstallSettings settings = settings_for(bundle);
      settings.exchange = exchange;
      const int status = install_killed_at(settings, bundle, archive("update.tar.gz"), at);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

      const std::set<std::string> found = listing(bundle);
      if (!exchange && before == "rename new bundle") {
        // Without the exchange the bundle path is empty between the two renames: the previous
        // application waits whole in the backup folder.
        EXPECT_FALSE(fs::exists(bundle));
        bool kept = false;
        for (const auto& name : names_in(system_temp_)) {
          kept |= name.starts_with(kBackupDirPrefix) &&
                  listing(system_temp_ / name / kPreviousAppName) == kOldApp;
        }
        EXPECT_TRUE(kept);
      } else if (found == kOldApp) {
        EXPECT_EQ(read_file(bundle / "old.txt"), "old\n");
      } else {
        EXPECT_EQ(found, kNewApp);
        EXPECT_EQ(read_file(bundle / "vostrel-desktop"), new_program());
      }
      // Once the new application stands at the bundle path, it stays there.
      const auto commit = std::find(steps.begin(), steps.end(),
                                    exchange ? "exchange new bundle" : "rename new bundle");
      if (at > static_cast<std::size_t>(commit - steps.begin())) {
        EXPECT_EQ(found, kNewApp);
      }
      fs::remove_all(bundle.parent_path());
      fs::remove_all(system_temp_);
      fs::create_directories(system_temp_);
    }
  }
}

}  // namespace
}  // namespace vostrel::app_updater
