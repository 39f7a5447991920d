#include "app_updater/privileged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app_updater/release_check.h"
#include "app_updater/signature.h"
#include "app_updater/swap.h"
#include "shell/process.h"

namespace vostrel::app_updater {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// A regular file's bytes, read once through one descriptor opened without following a link and
// without blocking (a FIFO is refused, not waited on); at most `limit` bytes.
Result<std::vector<std::uint8_t>> read_once(const std::filesystem::path& path,
                                            std::uint64_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err(shell::os_error_text(errno) + " at path " + quoted(path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return err(shell::os_error_text(errno) + " at path " + quoted(path));
  if (!S_ISREG(info.st_mode)) return err(quoted(path) + " is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return err(quoted(path) + " is larger than " + std::to_string(limit) + " bytes");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    // One byte of room past the size: a file that grows while it is read is refused.
    std::uint8_t extra = 0;
    std::uint8_t* into = done < bytes.size() ? bytes.data() + done : &extra;
    const std::size_t room = done < bytes.size() ? bytes.size() - done : 1;
    const ssize_t count = ::read(fd, into, room);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return err(shell::os_error_text(errno) + " at path " + quoted(path));
    if (count == 0) break;
    if (done == bytes.size()) return err(quoted(path) + " changed while it was read");
    done += static_cast<std::size_t>(count);
  }
  if (done != bytes.size()) return err(quoted(path) + " changed while it was read");
  return bytes;
}

// The folder that holds the bundle: root's (this process's owner) and writable by no one else,
// as only then can nobody rename the folders the swap names between its steps.
Result<void> check_bundle_place(const std::filesystem::path& bundle) {
  struct stat info {};
  if (::lstat(bundle.c_str(), &info) != 0) {
    return err(shell::os_error_text(errno) + " at path " + quoted(bundle));
  }
  if (!S_ISDIR(info.st_mode)) return err(quoted(bundle) + " is not a folder");
  const std::filesystem::path parent = bundle.parent_path();
  if (::lstat(parent.c_str(), &info) != 0) {
    return err(shell::os_error_text(errno) + " at path " + quoted(parent));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return err("the folder " + quoted(parent) +
               " that holds the application may be changed by others");
  }
  return {};
}

}  // namespace

bool is_install_helper_call(std::span<const char* const> args) {
  return args.size() >= 2 && args[1] != nullptr && std::string_view(args[1]) == kInstallHelperOption;
}

Result<void> install_as_administrator(const AdministratorInstall& install) {
  // Only the folder this program itself lies in may be replaced, by the rule the updater used
  // to name it.
  const std::filesystem::path executable = install.executable.lexically_normal();
  auto own = bundle_path_for(executable);
  if (!own.ok()) return err(own.error());
  const std::filesystem::path bundle = own->lexically_normal();
  if (install.bundle.lexically_normal() != bundle) {
    return err("the folder " + quoted(install.bundle) + " is not the one that holds " +
               quoted(executable));
  }
  if (auto placed = check_bundle_place(bundle); !placed.ok()) return placed;

  auto archive = read_once(install.archive_file, kAdministratorArchiveLimit);
  if (!archive.ok()) return err(archive.error());
  auto signature = read_once(install.signature_file, kAdministratorSignatureLimit);
  if (!signature.ok()) return err(signature.error());
  const std::string signature_text(signature->begin(), signature->end());
  auto verified = verify_minisign(*archive, install.public_key, signature_text);
  if (!verified.ok()) return err(verified.error());

  InstallSettings settings;
  settings.bundle = bundle;
  settings.program = executable.lexically_relative(bundle);
  settings.system_temp = install.system_temp;
  return install_update_as_administrator(*archive, settings);
}

int run_install_helper(std::span<const char* const> args, std::string_view public_key) {
  const char* name = !args.empty() && args[0] != nullptr ? args[0] : "vostrel-desktop";
  if (args.size() != 5 || !is_install_helper_call(args)) {
    std::fprintf(stderr, "usage: %s %s <archive file> <signature file> <application folder>\n",
                 name, kInstallHelperOption.data());
    return 1;
  }
  ::umask(022);
  Result<void> installed = err(std::string());
  auto executable = current_executable();
  if (!executable.ok()) {
    installed = err(executable.error());
  } else {
    installed = install_as_administrator({.archive_file = args[2],
                                          .signature_file = args[3],
                                          .bundle = args[4],
                                          .executable = *executable,
                                          .public_key = public_key,
                                          .system_temp = {}});
  }
  if (installed.ok()) return 0;
  std::fprintf(stderr, "%s: %s\n", name, installed.error().c_str());
  return 1;
}

}  // namespace vostrel::app_updater
