// The unpacking of a downloaded update archive (gzip, then tar) into a folder, over libarchive,
// by a walk that never leaves the folder: every folder on an entry's way is opened one component
// at a time without following links, and links the archive makes are followed only inside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace vostrel::app_updater {

// Unpacks `archive` (a gzip stream holding a tar archive) into the existing folder `into`,
// dropping each entry's first path component. Nothing is written outside `into`: an entry with
// an absolute path or a ".." component, a symbolic link whose target leads out (also through
// other links), a hard link to a path outside, and a write through links that lead out all fail.
// Permission bits are kept without set-user-id, set-group-id and sticky; folders get theirs once
// everything is unpacked. `into` takes the top-level entry's mode, or `default_mode` when the
// archive has none.
[[nodiscard]] Result<void> unpack_update_archive(std::span<const std::uint8_t> archive,
                                                 const std::filesystem::path& into,
                                                 mode_t default_mode);

}  // namespace vostrel::app_updater
