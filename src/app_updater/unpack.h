// The unpacking of a downloaded update archive (gzip, then tar) into a folder, over libarchive,
// by a walk that never leaves the folder: every folder on an entry's way is opened one component
// at a time without following links, and links the archive makes are followed only inside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace vostrel::app_updater {

// A file descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void reset();
  int fd_ = -1;
};

// `name` as it goes into a failure text: control characters, backslashes and bytes that are not
// UTF-8 written as \xNN, so that no name can forge lines or garble the text.
std::string printable(std::string_view name);

// How unpacked entries get their permission bits: as the archive writes them (less set-id,
// sticky and the write bits of group and others), or, for an application every user runs,
// folders and executable files 0755 and other files 0644.
enum class UnpackModes { kAsWritten, kForEveryone };

// Unpacks `archive` (a gzip stream holding a tar archive) into the existing folder `into`,
// dropping each entry's first path component. Nothing is written outside `into`: an entry with
// an absolute path or a ".." component, a hard link to a path outside, and an entry written
// through links that lead out all fail. Symbolic links are made as the entries describe them,
// whatever their targets. Permission bits follow `modes`; folders get theirs once everything is
// unpacked. `into` takes the top-level entry's mode, or `default_mode` when the archive has none.
[[nodiscard]] Result<void> unpack_update_archive(std::span<const std::uint8_t> archive,
                                                 const std::filesystem::path& into,
                                                 mode_t default_mode,
                                                 UnpackModes modes = UnpackModes::kAsWritten);

// Opens the regular file that `path` (relative) names inside `folder`, by the unpack's walk:
// links are followed only while they stay inside the folder; a link that leads out, or anything
// but a regular file at the end, fails, and nothing but a regular file is opened (read-only,
// without blocking, never as a controlling terminal).
[[nodiscard]] Result<Fd> open_inside(const std::filesystem::path& folder,
                                     const std::filesystem::path& path);

}  // namespace vostrel::app_updater
