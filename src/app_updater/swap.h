// The install of a downloaded update: the archive (gzip, then tar) is unpacked into a private
// temporary folder beside the running application (on its file system), then swapped with the
// installed application folder in one step, and the previous folder goes with the temporary
// folders. Every step before the swap leaves the installed folder untouched; every failure
// after the installed folder has left its place puts it back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/file.h>
#include <vector>

#include "app_updater/unpack.h"
#include "base/result.h"

namespace vostrel::app_updater {

inline constexpr std::string_view kPrivilegedMoveFailed = "Failed to move the new app into place";

// The fixed prefixes of the two temporary folders; six random letters or digits follow.
inline constexpr std::string_view kBackupDirPrefix = "vostrel-previous-app-";
inline constexpr std::string_view kExtractDirPrefix = "vostrel-new-app-";
// The name the previous folder takes inside the backup folder.
inline constexpr std::string_view kPreviousAppName = "current_app";

// The file-system steps of the install, each the real call unless replaced. A replacement
// answers as the call would (-1 or nullptr with errno set, false, or the failure's text), so a
// test can make any one step fail, or end the process there, without another path in the code.
struct InstallFileSystem {
  // mkdtemp(3): makes the folder named by the pattern, its last six letters replaced.
  std::function<char*(char* pattern)> make_temp_dir;
  // The unpacking of the archive into the extraction folder (unpack_update_archive).
  std::function<Result<void>(std::span<const std::uint8_t> archive,
                             const std::filesystem::path& into, mode_t default_mode,
                             UnpackModes modes)>
      unpack;
  // renameat2(2) on two paths, with flags 0 (a plain rename) or RENAME_EXCHANGE.
  std::function<int(const char* from, const char* to, unsigned int flags)> rename;
  // Removes a path and everything below it (std::filesystem::remove_all).
  std::function<void(const std::filesystem::path& path, std::error_code& error)> remove_all;
  // Starts a program with its arguments (its own name first), standard streams on /dev/null,
  // and waits: whether it ran and ended with status 0 (pkexec, and `touch`).
  std::function<bool(const std::string& program, const std::vector<std::string>& args)> run;
  // Starts the administrator's step (pkexec with its arguments, its own name first) with standard
  // input and output on /dev/null, standard error read back, in a session of its own, so that no
  // terminal is ever asked; waits at most `wait`. Fails with the reason as one line: its
  // standard error, or what its exit status means.
  std::function<Result<void>(const std::string& program, const std::vector<std::string>& args,
                             std::chrono::milliseconds wait)>
      run_privileged;
};

// The real calls.
InstallFileSystem real_install_file_system();

struct InstallSettings {
  // The installed application folder that the update replaces: the program's own folder.
  std::filesystem::path bundle;
  // The system's temporary folder; empty: the one the environment names (TMPDIR, else /tmp).
  std::filesystem::path system_temp;
  // The program that runs the install as an administrator when the user may not swap the
  // folders: it starts the bundle's own program with kInstallHelperOption.
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  // The archive's signature as the release gives it (Base64 of the minisign signature file),
  // which the administrator's install checks again with the key built into the installed program.
  std::string signature;
  // Swap the two folders in one step where the file system offers it; off, the two renames.
  // Between the two renames the bundle path is empty: a process killed there leaves the
  // previous folder whole in the backup folder, as "current_app".
  bool exchange = true;
  // The bundle's program, relative to the bundle: the new folder must hold it as an executable
  // regular file, or the install ends before the swap and the installed folder stays.
  std::filesystem::path program = "vostrel-desktop";
  // How long an install waits for the lock of the folder its own folders go in while another
  // install's removal of stale folders holds it; past that it goes on without the lock.
  std::chrono::milliseconds lock_wait{10'000};
  // How long the user's install waits for the administrator's step (the password prompt and
  // root's install); past that it stops waiting and fails, so that a prompt left unanswered
  // never holds the application's end for longer. Root's exchange keeps the bundle whole
  // whenever it comes.
  std::chrono::milliseconds privileged_wait{std::chrono::minutes(5)};
  // The file-system steps: the real ones unless replaced.
  InstallFileSystem fs = real_install_file_system();
};

// The failure of an update whose folder does not hold `program` as an executable regular file.
std::string missing_program_text(const std::filesystem::path& program);
// The failure of an update whose `program` is not an ELF program for this machine (its
// architecture and word size).
std::string foreign_program_text(const std::filesystem::path& program);

// Whether the file open at `fd` starts with the ELF header of a program for this machine: the
// magic, the class (word size) and byte order, and the machine, as this program was built for.
bool is_program_for_this_machine(int fd);

// Removes what earlier installs of this user left behind when they were ended before their own
// clean-up: folders of this user's named with the two prefixes and six letters or digits, in the
// system's temporary folder and where temporary_parent puts them for `settings.bundle`. Each of
// the two folders has its own lock (flock on the folder): every install holds the one where its
// folders stand shared for its whole run, and stale folders go only from a folder whose
// exclusive lock is free at once, so never those of an install under way; a folder whose lock
// is taken is skipped. A backup folder stays while the bundle path is empty, as it may hold the
// only whole application. Read-only folders inside are made writable first.
void remove_stale_install_folders(const InstallSettings& settings);

// std::filesystem::remove_all, after making every folder below `path` writable and searchable
// for its owner where a first attempt failed.
void remove_tree(const std::filesystem::path& path, std::error_code& error);

// Where the two temporary folders go: the system's temporary folder when it is on the same file
// system as the bundle (a rename cannot cross file systems), otherwise the bundle's parent.
std::filesystem::path temporary_parent(const std::filesystem::path& bundle,
                                       const std::filesystem::path& system_temp);

// The option that runs the installed program as the administrator's install instead of the
// application: `<program> --install-update <archive file> <signature file> <bundle>`, started
// by pkexec, shell-free, when the user may not replace the bundle (privileged_install.h).
inline constexpr std::string_view kInstallHelperOption = "--install-update";
// The names the archive and its signature take in the user's private backup folder (0700) for
// that program to read; each file is 0600.
inline constexpr std::string_view kAdministratorArchiveName = "update.tar.gz";
inline constexpr std::string_view kAdministratorSignatureName = "update.tar.gz.minisig";

// Puts the archive's contents in place of `settings.bundle`, in these stages: the backup folder,
// then the extraction folder; unpacking; the swap (renameat2 with RENAME_EXCHANGE, or, where the
// file system refuses the exchange, the move of the installed folder into the backup folder as
// "current_app" and the rename of the new one into place); the administrator's install through
// pkexec when a move is refused for lack of permission (its failure, whatever it was, answers
// kPrivilegedMoveFailed); `touch` on the bundle; the removal of both temporary folders. Before
// and after, the stale folders of earlier installs go as remove_stale_install_folders removes
// them, and the install holds the lock of the folder its own folders go in for its whole run
// (going on without it when it cannot within `settings.lock_wait`). The installed
// folder is where it was after every failure.
[[nodiscard]] Result<void> install_update(std::span<const std::uint8_t> archive,
                                          const InstallSettings& settings);

// The same stages for the administrator, on an archive whose signature the caller has checked:
// both temporary folders beside the bundle (mode 0700 while they fill), no privileged step to
// fall back on (a refused swap fails with the system's text), and no `touch`. The removal of
// stale folders and the locks are the user's install's, for the administrator's own folders
// (its user's) beside the bundle and in `settings.system_temp` (empty: the one the environment
// names), where an install of the administrator's own may have left them; `settings.pkexec`
// plays no part.
[[nodiscard]] Result<void> install_update_as_administrator(std::span<const std::uint8_t> archive,
                                                           const InstallSettings& settings);

}  // namespace vostrel::app_updater
