#include "app_updater/privileged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_updater/release_check.h"
#include "app_updater/signature.h"
#include "app_updater/swap.h"
#include "app_updater/unpack.h"
#include "shell/process.h"

namespace vostrel::app_updater {
namespace {

std::string quoted(const std::filesystem::path& path) {
  return "\"" + printable(path.string()) + "\"";
}

// The one refusal of a file root is named: by its role, never by what the file holds, nor by
// whether the path exists or what it is, so that root tells the caller nothing they could not
// see for themselves.
std::string not_callers_text(std::string_view role) {
  return "the " + std::string(role) +
         " is not a regular file of the calling user's in a folder that only they may write";
}

// Whether `info` describes something of `owner`'s that nobody else may write.
bool owned_and_closed(const struct stat& info, uid_t owner) {
  return info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The bytes of a file of the calling user's, read once through one descriptor: the folder that
// holds it must be the caller's and closed to everyone else, the file a regular file of the
// caller's (its type seen before it is opened, so no device, FIFO or socket is ever opened), and
// what is opened the file that was seen. Root thus reads only what the caller could read. At
// most `limit` bytes; a file that changes while it is read is refused.
Result<std::vector<std::uint8_t>> read_callers_file(const std::filesystem::path& path,
                                                    std::string_view role, uid_t caller,
                                                    std::uint64_t limit) {
  const std::string refused = not_callers_text(role);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return err(refused);
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
  Fd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat seen {};
  if (!folder.valid() || ::fstat(folder.get(), &seen) != 0 || !S_ISDIR(seen.st_mode) ||
      !owned_and_closed(seen, caller)) {
    return err(refused);
  }
  if (::fstatat(folder.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(seen.st_mode) || seen.st_uid != caller) {
    return err(refused);
  }
  Fd file(::openat(folder.get(), name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != caller || info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) {
    return err(refused);
  }
  const std::string what = "the " + std::string(role);
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    return err(what + " is larger than " + std::to_string(limit) + " bytes");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (true) {
    // One byte of room past the size: a file that grows while it is read is refused.
    std::uint8_t extra = 0;
    std::uint8_t* into = done < bytes.size() ? bytes.data() + done : &extra;
    const std::size_t room = done < bytes.size() ? bytes.size() - done : 1;
    const ssize_t count = ::read(file.get(), into, room);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return err(what + " cannot be read: " + shell::os_error_text(errno));
    if (count == 0) break;
    if (done == bytes.size()) return err(what + " changed while it was read");
    done += static_cast<std::size_t>(count);
  }
  if (done != bytes.size()) return err(what + " changed while it was read");
  return bytes;
}

// Whether a folder on the way to the bundle may stay as it is: root's, and writable by nobody
// else, or (as /tmp is) sticky, where nobody else may rename or remove what root put there.
bool keeps_its_entries(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// The folder that holds the bundle, reached from "/" one component at a time without following
// a link: every folder on the way must be root's and closed to everyone else (see
// keeps_its_entries; the bundle's own parent, where the swap renames, must not be writable by
// others at all), so that no one else can move any of them between root's steps. Answers that
// parent, opened once, and the bundle must be a folder in it.
Result<Fd> open_bundle_place(const std::filesystem::path& bundle) {
  auto changeable = [](const std::filesystem::path& folder) {
    return err("the folder " + quoted(folder) +
               " on the way to the application may be changed by others");
  };
  const std::filesystem::path parent = bundle.parent_path();
  Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!current.valid() || ::fstat(current.get(), &info) != 0 || !keeps_its_entries(info)) {
    return changeable("/");
  }
  std::filesystem::path reached = "/";
  for (const auto& part : parent.relative_path()) {
    reached /= part;
    Fd next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return err(shell::os_error_text(errno) + " at path " + quoted(reached));
    if (::fstat(next.get(), &info) != 0 || !keeps_its_entries(info)) return changeable(reached);
    current = std::move(next);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return changeable(parent);
  const std::string name = bundle.filename().string();
  if (::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return err(shell::os_error_text(errno) + " at path " + quoted(bundle));
  }
  if (!S_ISDIR(info.st_mode)) return err(quoted(bundle) + " is not a folder");
  return current;
}

// The bundle's path through the descriptor of its parent, so that every later step names the
// folder that was checked, whatever happens to the path's text; the path itself where the
// process's descriptors cannot be named (no /proc).
std::filesystem::path through_descriptor(const Fd& parent, const std::filesystem::path& bundle) {
  const std::filesystem::path folder = "/proc/self/fd/" + std::to_string(parent.get());
  struct stat named {}, held{};
  if (::stat(folder.c_str(), &named) != 0 || ::fstat(parent.get(), &held) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    return bundle;
  }
  return folder / bundle.filename();
}

// A signature check's failure as root gives it: the texts that tell only the outcome stay; every
// other (which would quote the file, or a byte of it and where it stands) names the file's role.
std::string signature_failure_text(const std::string& failure) {
  if (failure == kMinisignOtherKey || failure == kMinisignVerificationFailed) return failure;
  return "the signature file is not a minisign signature in Base64";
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
  auto place = open_bundle_place(bundle);
  if (!place.ok()) return err(place.error());

  auto archive = read_callers_file(install.archive_file, "archive file", install.caller,
                                   kAdministratorArchiveLimit);
  if (!archive.ok()) return err(archive.error());
  auto signature = read_callers_file(install.signature_file, "signature file", install.caller,
                                     kAdministratorSignatureLimit);
  if (!signature.ok()) return err(signature.error());
  const std::string signature_text(signature->begin(), signature->end());
  auto verified = verify_minisign(*archive, install.public_key, signature_text);
  if (!verified.ok()) return err(signature_failure_text(verified.error()));

  InstallSettings settings;
  settings.bundle = through_descriptor(*place, bundle);
  settings.program = executable.lexically_relative(bundle);
  settings.system_temp = install.system_temp;
  return install_update_as_administrator(*archive, settings);
}

Result<uid_t> calling_user() {
  const char* named = ::getuid() == 0 ? std::getenv("PKEXEC_UID") : nullptr;
  if (named == nullptr) return ::getuid();
  const std::string_view text(named);
  uid_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return err(std::string("PKEXEC_UID does not name a user"));
  }
  return uid;
}

int run_install_helper(std::span<const char* const> args, std::string_view public_key) {
  const std::string name =
      printable(!args.empty() && args[0] != nullptr ? args[0] : "vostrel-desktop");
  if (args.size() != 5 || !is_install_helper_call(args)) {
    std::fprintf(stderr, "usage: %s %s <archive file> <signature file> <application folder>\n",
                 name.c_str(), kInstallHelperOption.data());
    return 1;
  }
  ::umask(022);
  Result<void> installed = err(std::string());
  auto executable = current_executable();
  auto caller = calling_user();
  if (!executable.ok()) {
    installed = err(executable.error());
  } else if (!caller.ok()) {
    installed = err(caller.error());
  } else {
    installed = install_as_administrator({.archive_file = args[2],
                                          .signature_file = args[3],
                                          .bundle = args[4],
                                          .executable = *executable,
                                          .public_key = public_key,
                                          .system_temp = {},
                                          .caller = *caller});
  }
  if (installed.ok()) return 0;
  std::fprintf(stderr, "%s: %s\n", name.c_str(), installed.error().c_str());
  return 1;
}

}  // namespace vostrel::app_updater
