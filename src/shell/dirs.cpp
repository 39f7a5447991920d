/*
 * Resolves the desktop's standard folders from environment variables, the user-dirs.dirs file and
 * the home folder, reading them anew on every call with nothing cached. home_dir and xdg_home
 * supply the bases, and user_dir adds the user folders with their usual names as fallback. under
 * joins a tail onto a base only when the base was found. A name table and the enum's numbering let
 * callers pick a folder by name or by number before resolve_base_directory turns it into a path.
 */
#include "shell/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "shell/texts.h"

namespace vostrel::shell {
namespace {

using Path = std::filesystem::path;

// $HOME when it is an absolute path, else the account's home folder.
Result<Path> home_dir() {
  // A relative or empty HOME is ignored rather than joined to the working directory; the account
  // database is asked instead.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return Path(home);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return Path(entry->pw_dir);
  }
  return err(kUnknownPath);
}

// An XDG base directory: the variable when it holds an absolute path, else `fallback` in the home
// folder.
Result<Path> xdg_home(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return Path(value);
  }
  auto home = home_dir();
  if (!home.ok()) return home;
  // For example, with XDG_CACHE_HOME unset and HOME=/home/u, ("XDG_CACHE_HOME", ".cache") gives
  // /home/u/.cache.
  return home.value() / fallback;
}

// A user folder (XDG_DOWNLOAD_DIR and the like) as user-dirs.dirs names it, else its usual
// name in the home folder.
Result<Path> user_dir(std::string_view key, const char* fallback) {
  auto found = home_dir();
  if (!found.ok()) return found;
  const Path& home = found.value();
  auto config = xdg_home("XDG_CONFIG_HOME", ".config");
  // A missing config folder or an unreadable file leaves the loop with nothing to read, so the
  // usual folder name is used.
  if (config.ok()) {
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      std::string_view text(line);
      // The key must be followed at once by =", so a longer variable sharing the prefix is
      // skipped.
      if (!text.starts_with(key) || text.substr(key.size(), 2) != "=\"") continue;
      text.remove_prefix(key.size() + 2);
      // The last quote ends the value: for XDG_DOWNLOAD_DIR="$HOME/Downloads" the text left is
      // $HOME/Downloads, which becomes home/Downloads.
      const std::size_t close = text.rfind('"');
      if (close == std::string_view::npos) continue;
      text = text.substr(0, close);
      if (text == "$HOME") return home;
      if (text.starts_with("$HOME/")) return home / std::string(text.substr(6));
      // A relative value names nothing here, so the search goes on; the first line that does name
      // a folder wins.
      if (text.starts_with("/")) return Path(std::string(text));
    }
  }
  return home / fallback;
}

// Joins `tail` only onto a found base; a failure passes through unchanged.
Result<Path> under(Result<Path> base, const Path& tail) {
  if (!base.ok()) return base;
  return base.value() / tail;
}

struct DirectoryName {
  std::string_view name;
  BaseDirectory directory;
};
// The names in enumerator order, so an entry's position plus one is its number.
constexpr std::array<DirectoryName, 23> kDirectoryNames{{
    {"Audio", BaseDirectory::kAudio},
    {"Cache", BaseDirectory::kCache},
    {"Config", BaseDirectory::kConfig},
    {"Data", BaseDirectory::kData},
    {"LocalData", BaseDirectory::kLocalData},
    {"Document", BaseDirectory::kDocument},
    {"Download", BaseDirectory::kDownload},
    {"Picture", BaseDirectory::kPicture},
    {"Public", BaseDirectory::kPublic},
    {"Video", BaseDirectory::kVideo},
    {"Resource", BaseDirectory::kResource},
    {"Temp", BaseDirectory::kTemp},
    {"AppConfig", BaseDirectory::kAppConfig},
    {"AppData", BaseDirectory::kAppData},
    {"AppLocalData", BaseDirectory::kAppLocalData},
    {"AppCache", BaseDirectory::kAppCache},
    {"AppLog", BaseDirectory::kAppLog},
    {"Desktop", BaseDirectory::kDesktop},
    {"Executable", BaseDirectory::kExecutable},
    {"Font", BaseDirectory::kFont},
    {"Home", BaseDirectory::kHome},
    {"Runtime", BaseDirectory::kRuntime},
    {"Template", BaseDirectory::kTemplate},
}};

}  // namespace

Result<Path> data_dir() { return xdg_home("XDG_DATA_HOME", ".local/share"); }

Result<Path> local_data_dir(std::string_view identifier) {
  return under(data_dir(), Path(identifier));
}

std::optional<BaseDirectory> base_directory_named(std::string_view name) {
  for (const auto& entry : kDirectoryNames) {
    if (entry.name == name) return entry.directory;
  }
  return std::nullopt;
}

std::optional<BaseDirectory> base_directory_numbered(std::int64_t number) {
  // The numbers run from 1 to 23, matching the enumerators from kAudio = 1, so the cast always
  // names a real value.
  if (number < 1 || number > static_cast<std::int64_t>(kDirectoryNames.size())) {
    return std::nullopt;
  }
  return static_cast<BaseDirectory>(number);
}

Result<Path> resolve_base_directory(BaseDirectory directory, std::string_view identifier) {
  const Path app(identifier);
  switch (directory) {
    case BaseDirectory::kAudio:
      return user_dir("XDG_MUSIC_DIR", "Music");
    case BaseDirectory::kCache:
      return xdg_home("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::kConfig:
      return xdg_home("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::kData:
    case BaseDirectory::kLocalData:
      return data_dir();
    case BaseDirectory::kDocument:
      return user_dir("XDG_DOCUMENTS_DIR", "Documents");
    case BaseDirectory::kDownload:
      return user_dir("XDG_DOWNLOAD_DIR", "Downloads");
    case BaseDirectory::kPicture:
      return user_dir("XDG_PICTURES_DIR", "Pictures");
    case BaseDirectory::kPublic:
      return user_dir("XDG_PUBLICSHARE_DIR", "Public");
    case BaseDirectory::kVideo:
      return user_dir("XDG_VIDEOS_DIR", "Videos");
    case BaseDirectory::kResource: {
      std::error_code error;
      // Reads the running program's file through the process's own link in /proc; the folder
      // holding it is the answer.
      Path program = std::filesystem::read_symlink("/proc/self/exe", error);
      if (error) return err(kUnknownPath);
      return program.parent_path();
    }
    case BaseDirectory::kTemp: {
      const char* tmp = std::getenv("TMPDIR");
      // Never fails: a missing or relative TMPDIR falls back to /tmp.
      return Path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    }
    case BaseDirectory::kAppConfig:
      return under(xdg_home("XDG_CONFIG_HOME", ".config"), app);
    case BaseDirectory::kAppData:
    case BaseDirectory::kAppLocalData:
      return local_data_dir(identifier);
    case BaseDirectory::kAppCache:
      return under(xdg_home("XDG_CACHE_HOME", ".cache"), app);
    case BaseDirectory::kAppLog:
      return under(local_data_dir(identifier), "logs");
    case BaseDirectory::kDesktop:
      return user_dir("XDG_DESKTOP_DIR", "Desktop");
    case BaseDirectory::kExecutable:
      return under(home_dir(), Path(".local") / "bin");
    case BaseDirectory::kFont:
      return under(data_dir(), "fonts");
    case BaseDirectory::kHome:
      return home_dir();
    case BaseDirectory::kRuntime: {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      // Unlike the other folders, this one has no fallback and fails when the variable is unset or
      // relative.
      if (runtime == nullptr || runtime[0] != '/') return err(kUnknownPath);
      return Path(runtime);
    }
    case BaseDirectory::kTemplate:
      return user_dir("XDG_TEMPLATES_DIR", "Templates");
  }
  // Reached only for a value outside the enumerators.
  return err(kUnknownPath);
}

}  // namespace vostrel::shell
