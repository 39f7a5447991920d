// The installed program in the administrator's install tests: the program's own install mode,
// with the public key that the shipped program has built in read instead from "update-key.txt"
// beside this program, in the root-owned bundle the test installed it in (the test keys are made
// when the tests run). Without the install option it prints "old program".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "app_updater/privileged_install.h"

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
  if (!vostrel::app_updater::is_install_helper_call(args)) {
    std::puts("old program");
    return 0;
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::ifstream in(self.parent_path() / "update-key.txt", std::ios::binary);
  const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return vostrel::app_updater::run_install_helper(args, key);
}
