// Standard directories of the desktop (XDG base directories).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vostrel::shell {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
Result<std::filesystem::path> data_dir();
// The application's local data directory: data_dir() joined with the identifier.
Result<std::filesystem::path> local_data_dir(std::string_view identifier);

}  // namespace vostrel::shell
