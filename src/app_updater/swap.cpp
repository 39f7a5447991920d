#include "app_updater/swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "shell/process.h"

namespace vostrel::app_updater {

const std::string_view kPrivilegedSwapScript =
    "mv -fT -- \"$1\" \"$3\" || exit 1\n"
    "if mv -fT -- \"$2\" \"$1\"; then rm -rf -- \"$3\"; exit 0; fi\n"
    "mv -fT -- \"$3\" \"$1\"\n"
    "exit 1\n";

namespace {

constexpr std::string_view kSwapName = "vostrel-install";

std::string os_error(int number) { return shell::os_error_text(number); }

// Starts `program` with `args` (its own name first), standard streams on /dev/null, and waits.
// Answers whether it ran and ended with status 0.
bool run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  auto started = shell::start_process({.program = program, .arguments = args});
  return started.ok() && shell::wait_process(*started) == 0;
}

bool permission_refused(int number) { return number == EACCES || number == EPERM; }

Result<std::filesystem::path> make_temp_dir(const InstallFileSystem& fs,
                                            const std::filesystem::path& parent,
                                            std::string_view prefix, int& number) {
  const std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  std::string path = pattern;
  if (fs.make_temp_dir(path.data()) == nullptr) {
    number = errno;
    return err(os_error(number) + " at path \"" + pattern + "\"");
  }
  return std::filesystem::path(path);
}

// The two temporary folders, removed with everything in them when the install ends; the backup
// folder stays when the previous application could not be put back from it.
class TempDirs {
 public:
  explicit TempDirs(const InstallFileSystem& fs) : fs_(fs) {}
  ~TempDirs() {
    std::error_code ignored;
    if (!extract.empty()) fs_.remove_all(extract, ignored);
    if (!backup.empty() && !keep_backup) fs_.remove_all(backup, ignored);
  }
  TempDirs(const TempDirs&) = delete;
  TempDirs& operator=(const TempDirs&) = delete;
  std::filesystem::path backup, extract;
  bool keep_backup = false;

 private:
  const InstallFileSystem& fs_;
};

bool exists_unfollowed(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Result<void> privileged_swap(const InstallSettings& settings, const std::filesystem::path& bundle,
                             TempDirs& dirs) {
  const std::filesystem::path previous = dirs.backup / kPreviousAppName;
  const bool moved = settings.fs.run(
      settings.pkexec.string(),
      {settings.pkexec.string(), "/bin/sh", "-c", std::string(kPrivilegedSwapScript),
       std::string(kSwapName), bundle.string(), dirs.extract.string(), previous.string()});
  if (!moved) {
    // The swap may have stopped between its moves (killed, or unable to put the folder back):
    // the previous application is then the only one left, and stays in the backup folder.
    if (!exists_unfollowed(bundle) && exists_unfollowed(previous)) dirs.keep_backup = true;
    return err(std::string(kPrivilegedMoveFailed));
  }
  return {};
}

// The fallback where the file system refuses the exchange: the installed folder into the backup
// folder, then the new one into its place; the installed folder goes back on any failure after
// it left.
Result<void> two_renames(const InstallSettings& settings, const std::filesystem::path& bundle,
                         TempDirs& dirs, bool& needs_privilege) {
  const InstallFileSystem& fs = settings.fs;
  const std::filesystem::path previous = dirs.backup / kPreviousAppName;
  if (fs.rename(bundle.c_str(), previous.c_str(), 0) != 0) {
    const int number = errno;
    if (permission_refused(number)) {
      needs_privilege = true;
      return {};
    }
    return err(os_error(number));
  }
  auto put_back = [&](std::string failure) -> Result<void> {
    if (fs.rename(previous.c_str(), bundle.c_str(), 0) != 0) dirs.keep_backup = true;
    return err(std::move(failure));
  };
  std::error_code error;
  if (std::filesystem::symlink_status(bundle, error).type() !=
      std::filesystem::file_type::not_found) {
    fs.remove_all(bundle, error);
    if (error) return put_back(os_error(error.value()));
  }
  if (fs.rename(dirs.extract.c_str(), bundle.c_str(), 0) != 0) return put_back(os_error(errno));
  return {};
}

}  // namespace

InstallFileSystem real_install_file_system() {
  InstallFileSystem fs;
  fs.make_temp_dir = [](char* pattern) { return ::mkdtemp(pattern); };
  fs.unpack = unpack_update_archive;
  fs.rename = [](const char* from, const char* to, unsigned int flags) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
  };
  fs.remove_all = [](const std::filesystem::path& path, std::error_code& error) {
    std::filesystem::remove_all(path, error);
  };
  fs.run = run_and_wait;
  return fs;
}

std::filesystem::path temporary_parent(const std::filesystem::path& bundle,
                                       const std::filesystem::path& system_temp) {
  struct stat temp_info {
  }, bundle_info{};
  const std::filesystem::path parent = bundle.parent_path();
  if (::stat(system_temp.c_str(), &temp_info) == 0 && ::stat(parent.c_str(), &bundle_info) == 0 &&
      temp_info.st_dev == bundle_info.st_dev) {
    return system_temp;
  }
  return parent;
}

Result<void> install_update(std::span<const std::uint8_t> archive,
                            const InstallSettings& settings) {
  const std::filesystem::path bundle = settings.bundle.lexically_normal();
  const std::filesystem::path system_temp =
      settings.system_temp.empty() ? std::filesystem::temp_directory_path() : settings.system_temp;

  // The two private folders, on the bundle's file system where possible. When the
  // bundle's parent refuses them, the system's folder serves and only the privileged swap, which
  // moves across file systems, can finish the install.
  const InstallFileSystem& fs = settings.fs;
  TempDirs dirs(fs);
  bool needs_privilege = false;
  std::filesystem::path parent = temporary_parent(bundle, system_temp);
  int number = 0;
  auto backup = make_temp_dir(fs, parent, kBackupDirPrefix, number);
  if (!backup.ok() && parent != system_temp && permission_refused(number)) {
    parent = system_temp;
    needs_privilege = true;
    backup = make_temp_dir(fs, parent, kBackupDirPrefix, number);
  }
  if (!backup.ok()) return err(backup.error());
  dirs.backup = *backup;
  auto extract = make_temp_dir(fs, parent, kExtractDirPrefix, number);
  if (!extract.ok()) return err(extract.error());
  dirs.extract = *extract;

  // The new application, unpacked while the installed one runs untouched.
  struct stat bundle_info {};
  const mode_t default_mode =
      ::stat(bundle.c_str(), &bundle_info) == 0 ? bundle_info.st_mode : 0755;
  auto unpacked = fs.unpack(archive, dirs.extract, default_mode);
  if (!unpacked.ok()) return unpacked;

  // The commit. The exchange leaves no moment without an application at the bundle path.
  if (!needs_privilege && !settings.exchange) {
    auto moved = two_renames(settings, bundle, dirs, needs_privilege);
    if (!moved.ok()) return moved;
  } else if (!needs_privilege) {
    if (fs.rename(dirs.extract.c_str(), bundle.c_str(), RENAME_EXCHANGE) == 0) {
      // The previous application now stands at the extraction path; it leaves with the backup.
      const std::filesystem::path previous = dirs.backup / kPreviousAppName;
      if (fs.rename(dirs.extract.c_str(), previous.c_str(), 0) == 0) dirs.extract.clear();
    } else if (permission_refused(errno)) {
      needs_privilege = true;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      auto moved = two_renames(settings, bundle, dirs, needs_privilege);
      if (!moved.ok()) return moved;
    } else {
      return err(os_error(errno));
    }
  }
  if (needs_privilege) {
    auto moved = privileged_swap(settings, bundle, dirs);
    if (!moved.ok()) return moved;
  }

  (void)fs.run("touch", {"touch", bundle.string()});
  return {};
}

}  // namespace vostrel::app_updater
