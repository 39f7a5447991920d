// The installed program's install mode, which pkexec runs as root when the user may not replace
// the application's folder: `<program> --install-update <archive file> <signature file>
// <bundle>`. It takes nothing on trust from the user who asked: the two files are read once into
// memory, so the bytes it checks are the bytes it unpacks; the signature is checked with the
// public key built into this program; the bundle must be this program's own folder; the archive
// is unpacked into a folder of root's beside the bundle, which must hold the program, and the
// two folders are swapped. Everything it makes is root's, without group or other write bits.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace vostrel::app_updater {

// The largest archive file the install mode reads: the download's own limit.
inline constexpr std::uint64_t kAdministratorArchiveLimit = std::uint64_t{1} << 30;
// The largest signature file it reads; a minisign signature's Base64 is a few hundred bytes.
inline constexpr std::uint64_t kAdministratorSignatureLimit = std::uint64_t{1} << 16;

// Whether the program was started in its install mode (its first argument is
// kInstallHelperOption).
bool is_install_helper_call(std::span<const char* const> args);

struct AdministratorInstall {
  std::filesystem::path archive_file;
  std::filesystem::path signature_file;
  std::filesystem::path bundle;      // as the caller names it
  std::filesystem::path executable;  // the running program
  std::string_view public_key;       // Base64 of the minisign public key file built in
  // Where stale folders of the administrator's own installs are also removed; empty: the
  // system's temporary folder that the environment names.
  std::filesystem::path system_temp;
  // The user who asked for the install (pkexec's PKEXEC_UID): the two files and the folder that
  // holds them must be theirs, so that root reads nothing they could not.
  uid_t caller = ::getuid();
};

// The install mode's work: the bundle must be the folder that holds `executable` (by the same
// rule the updater finds it), and every folder from "/" to it root's and closed to others (a
// sticky folder above its parent aside), walked without following links and held by its
// parent's descriptor, so that no one else can move the folders the swap names; both files must
// be regular files of the caller's, in folders only the caller may write, seen before they are
// opened and read once (the archive up to kAdministratorArchiveLimit), and a refusal names a
// file by its role alone; the signature must hold with `public_key`; then
// install_update_as_administrator with the program's own path in the bundle, which gives every
// user the new folder to read and run (folders and programs 0755, other files 0644), requires
// a program for this machine, and also removes what the administrator's installs ended by a
// kill left behind. Paths in its texts have their control characters escaped.
[[nodiscard]] Result<void> install_as_administrator(const AdministratorInstall& install);

// The entry for `main`: reads the arguments (the program's name, the option, the two files and
// the bundle), sets the file-creation mask to 022, runs install_as_administrator for the running
// program (its caller named by PKEXEC_UID when root runs it, else its real user) and answers the
// exit status: 0 once installed, 1 with the failure's text on standard error, which the user's
// side writes to its own standard error as one line and answers kPrivilegedMoveFailed.
int run_install_helper(std::span<const char* const> args, std::string_view public_key);

}  // namespace vostrel::app_updater
