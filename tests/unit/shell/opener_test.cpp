// The system opener with real processes: the argument it hands over, and the failure text.
#include "shell/opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vostrel::shell {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch directory named with the process id, so concurrent test processes stay
// apart. PATH is saved so that TearDown can restore it after a test rewrites it.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vostrel-opener-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const char* path = std::getenv("PATH");
    // An unset PATH is saved and restored as empty.
    old_path_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Puts a recording `xdg-open` first on PATH: it writes its arguments and its open streams.
  void install_recorder() {
    fs::path script = dir_ / "xdg-open";
    // The script writes each argument on its own line, then the targets of its descriptors 0 to 2.
    // It renames args.tmp to args last, so once args exists both files are complete.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          << (dir_ / "args.tmp").string() << "'\n"
                          << "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                          << "printf '%s\\n' \"$fds\" > '" << (dir_ / "fds.tmp").string() << "'\n"
                          << "mv '" << (dir_ / "args.tmp").string() << "' '"
                          << (dir_ / "args").string() << "'\n";
    // owner_all includes the execute bit, which lets the opener run the script.
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  std::string wait_for(const fs::path& file) {
    // Polls for about five seconds at most; if the file never appears, the read gives empty text
    // and the comparison fails.
    for (int i = 0; i < 500 && !fs::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(OpenerTest, HandsTheUrlAsTheOnlyArgumentWithStreamsDiscarded) {
  install_recorder();
  // The ampersand, $(x), quotes and space come back as one unchanged line, so the URL was not
  // expanded or split by any shell.
  const std::string url = "https://vostrel.fr/fr/oauth-browser?a=1&b=$(x) 'q'";
  auto started = open_with_system(url);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(wait_for(dir_ / "args"), url + "\n");
  EXPECT_EQ(wait_for(dir_ / "fds.tmp"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(OpenerTest, FailureToStartGivesTheSystemText) {
  // PATH holds only the empty scratch directory, so the lookup for xdg-open fails.
  setenv("PATH", dir_.c_str(), 1);  // no xdg-open anywhere
  auto started = open_with_system("https://vostrel.fr/");
  ASSERT_FALSE(started.ok());
  // Failure text is the system's description followed by "(os error N)"; 2 is ENOENT.
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");

  // An absolute path to a missing file fails in the same way.
  auto missing = spawn_detached((dir_ / "absent").string(), {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(OsErrorText, DescriptionThenNumber) {
  // 13 is EACCES.
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace vostrel::shell
