// Standard directories of the desktop (XDG base directories and user folders), read from the
// environment each time they are asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace vostrel::shell {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
Result<std::filesystem::path> data_dir();
// The application's local data directory: data_dir() joined with the identifier.
Result<std::filesystem::path> local_data_dir(std::string_view identifier);

// The standard folders, by name or by number (the first is 1):
//  1 Audio (XDG_MUSIC_DIR)        2 Cache (XDG_CACHE_HOME)         3 Config (XDG_CONFIG_HOME)
//  4 Data (XDG_DATA_HOME)         5 LocalData (XDG_DATA_HOME)      6 Document (XDG_DOCUMENTS_DIR)
//  7 Download (XDG_DOWNLOAD_DIR)  8 Picture (XDG_PICTURES_DIR)     9 Public (XDG_PUBLICSHARE_DIR)
// 10 Video (XDG_VIDEOS_DIR)      11 Resource (the program's folder) 12 Temp ($TMPDIR or /tmp)
// 13 AppConfig, 14 AppData, 15 AppLocalData, 16 AppCache: Config, Data, LocalData and Cache
//    joined with the application identifier; 17 AppLog: AppLocalData/logs
// 18 Desktop (XDG_DESKTOP_DIR)   19 Executable ($HOME/.local/bin)  20 Font (Data/fonts)
// 21 Home ($HOME)                22 Runtime (XDG_RUNTIME_DIR)       23 Template (XDG_TEMPLATES_DIR)
// The user folders come from $XDG_CONFIG_HOME/user-dirs.dirs, else the usual English names in
// the home folder ("Downloads", "Documents", ...).
enum class BaseDirectory {
  kAudio = 1,
  kCache,
  kConfig,
  kData,
  kLocalData,
  kDocument,
  kDownload,
  kPicture,
  kPublic,
  kVideo,
  kResource,
  kTemp,
  kAppConfig,
  kAppData,
  kAppLocalData,
  kAppCache,
  kAppLog,
  kDesktop,
  kExecutable,
  kFont,
  kHome,
  kRuntime,
  kTemplate,
};
// The folder of a name of the list, or of its number.
std::optional<BaseDirectory> base_directory_named(std::string_view name);
std::optional<BaseDirectory> base_directory_numbered(std::int64_t number);
// The folder as the environment names it; fails with "unknown path" when it names none. The
// application folders are `identifier` below their base.
Result<std::filesystem::path> resolve_base_directory(BaseDirectory directory,
                                                     std::string_view identifier);

}  // namespace vostrel::shell
