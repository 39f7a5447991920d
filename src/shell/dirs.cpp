#include "shell/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vostrel::shell {
namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  std::filesystem::path home = home_dir();
  if (home.empty()) return err("unknown path");
  return home / ".local" / "share";
}

Result<std::filesystem::path> local_data_dir(std::string_view identifier) {
  auto base = data_dir();
  if (!base.ok()) return base;
  return base.value() / std::filesystem::path(identifier);
}

}  // namespace vostrel::shell
