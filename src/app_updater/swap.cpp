#include "app_updater/swap.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/process.h"

namespace vostrel::app_updater {

namespace {

std::string os_error(int number) { return shell::os_error_text(number); }

// Starts `program` with `args` (its own name first), standard streams on /dev/null, and waits.
// Answers whether it ran and ended with status 0.
bool run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  auto started = shell::start_process({.program = program, .arguments = args});
  return started.ok() && shell::wait_process(*started) == 0;
}

// pkexec's own exit statuses: the request dismissed or refused, and no authorisation possible
// (no agent, or the program could not be started).
constexpr int kPkexecNotAuthorised = 126;
constexpr int kPkexecFailed = 127;
// The most of the step's standard error that is kept for its reason.
constexpr std::size_t kReasonLimit = 2048;

// `text` as one line: line breaks become "; ", other control characters \xNN.
std::string one_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  std::string joined;
  for (const char c : text) {
    if (c == '\n') {
      joined += "; ";
    } else {
      joined += c;
    }
  }
  return printable(joined);
}

// The administrator's step: standard input and output on /dev/null and a session of its own
// (no controlling terminal, so pkexec can never prompt on one), its standard error read through
// a pipe for the failure's reason, and a wait bounded by `wait`, after which the step is left to
// end by itself.
Result<void> run_privileged_step(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds wait) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return err(os_error(errno));
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);
  auto started = shell::start_process({.program = program,
                                       .arguments = args,
                                       .search_path = false,
                                       .null_streams = true,
                                       .error_to = write_end.get(),
                                       .new_session = true});
  write_end = Fd();
  if (!started.ok()) return err(started.error());
  const pid_t pid = *started;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto left = [&] {
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
  };
  std::string reason;
  // Standard error, until every process that holds it has ended.
  while (true) {
    struct pollfd ready = {read_end.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left(), 1000)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      if (left() > 0) continue;
      shell::reap_in_background(pid);
      return err("no answer within " + std::to_string(wait.count() / 1000) + " s");
    }
    char buffer[512];
    const ssize_t count = ::read(read_end.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (reason.size() < kReasonLimit) {
      reason.append(buffer, std::min(static_cast<std::size_t>(count), kReasonLimit - reason.size()));
    }
  }
  int status = 0;
  while (true) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return err(os_error(errno));
    if (left() == 0) {
      shell::reap_in_background(pid);
      return err("no answer within " + std::to_string(wait.count() / 1000) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  reason = one_line(reason);
  if (!reason.empty()) return err(std::move(reason));
  if (WIFEXITED(status) && WEXITSTATUS(status) == kPkexecNotAuthorised) {
    return err(std::string("the request was dismissed or not authorised"));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kPkexecFailed) {
    return err(std::string("no authentication agent answered, or pkexec could not start"));
  }
  return err("the step ended with status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
}

bool permission_refused(int number) { return number == EACCES || number == EPERM; }

// The lock on one folder where installs make their temporary folders: flock(2) on the folder
// itself, which conflicts per open file description, so two installs in one process exclude
// each other as two processes do. An install holds it shared while its folders may stand there;
// stale folders are removed only under the exclusive lock, so never those of an install under
// way. flock converts a lock by dropping it and asking anew: a failed conversion holds nothing.
class FolderLock {
 public:
  explicit FolderLock(std::filesystem::path folder)
      : folder_(std::move(folder)),
        fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::fstat(fd_, &identity_) != 0) identity_ = {};
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Whether `path` names this folder (whatever way it is written).
  bool names(const std::filesystem::path& path) const {
    struct stat info {};
    return fd_ >= 0 && ::stat(path.c_str(), &info) == 0 && info.st_dev == identity_.st_dev &&
           info.st_ino == identity_.st_ino;
  }

  // The exclusive lock, without waiting.
  bool try_exclusive() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

  // The shared lock (from the exclusive one, a downgrade), asked again every few milliseconds
  // until `wait` has passed while another holds the exclusive one: a clean-up under way ends
  // soon, and a lock that stays taken must not hold the install for ever.
  bool share(std::chrono::milliseconds wait) {
    if (fd_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
      if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void release() {
    if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
  }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  struct stat identity_ {};
};

bool exists_unfollowed(const std::filesystem::path& path);

// Whether `name` is one this application's installs make: a prefix and six letters or digits.
bool made_by_install(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9');
                     });
}

void remove_stale_in(const std::filesystem::path& folder, const InstallSettings& settings,
                     bool keep_backups) {
  std::error_code error;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const bool backup = made_by_install(name, kBackupDirPrefix);
    if (!backup && !made_by_install(name, kExtractDirPrefix)) continue;
    if (backup && keep_backups) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    stale.push_back(entry.path());
  }
  for (const auto& path : stale) {
    std::error_code ignored;
    settings.fs.remove_all(path, ignored);
  }
}

// The folders where installs put their temporary folders, the system's temporary folder and the
// bundle's parent, each under its own lock, so that an install that holds one leaves the other
// free: the administrator's install, which runs while the user's install holds the system's
// temporary folder, can still clean beside the bundle.
class InstallLocks {
 public:
  InstallLocks(const std::filesystem::path& bundle, const std::filesystem::path& system_temp) {
    if (!system_temp.empty()) locks_.push_back(std::make_unique<FolderLock>(system_temp));
    const std::filesystem::path parent = bundle.parent_path();
    if (locks_.empty() || !locks_.front()->names(parent)) {
      locks_.push_back(std::make_unique<FolderLock>(parent));
    }
  }

  // Removes the stale folders from each folder whose exclusive lock is free, and keeps that lock
  // until hold() or the end; a folder another install holds is skipped.
  void remove_stale(const InstallSettings& settings, const std::filesystem::path& bundle) {
    const bool keep_backups = !exists_unfollowed(bundle);
    for (auto& lock : locks_) {
      if (lock->try_exclusive()) remove_stale_in(lock->folder(), settings, keep_backups);
    }
  }

  // Holds `folder`, where this install's own folders are to go, shared (waiting up to `wait`
  // while a clean-up holds it) and lets go of the others. A clean-up of this application's holds
  // the lock for moments only; a folder still held exclusively after the wait is held by some
  // other process, which any user can do to a folder they can read, so the install goes on
  // without the lock rather than let that process stop every update.
  void hold(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    bool held = false;
    for (auto& lock : locks_) {
      if (!held && lock->names(folder)) {
        held = lock->share(wait);
      } else {
        lock->release();
      }
    }
  }

 private:
  std::vector<std::unique_ptr<FolderLock>> locks_;
};

void make_searchable(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if ((info.st_mode & S_IRWXU) != S_IRWXU) (void)::chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code kind_error;
    if (entry.symlink_status(kind_error).type() == std::filesystem::file_type::directory) {
      make_searchable(entry.path());
    }
  }
}

// Whether `program` (relative to `folder`, without "." or ".." components) is an executable
// regular file for this machine, reached by the unpack's walk (links followed while they stay
// inside the folder). `everyone`: executable by every user, not only its owner.
Result<void> check_program(const std::filesystem::path& folder,
                           const std::filesystem::path& program, bool everyone) {
  const std::string missing = missing_program_text(program);
  if (program.empty() || program.is_absolute()) return err(missing);
  for (const auto& part : program) {
    if (part == ".." || part == "." || part.empty()) return err(missing);
  }
  auto file = open_inside(folder, program);
  if (!file.ok()) return err(missing);
  struct stat info {};
  const mode_t execute = everyone ? (S_IXUSR | S_IXGRP | S_IXOTH) : S_IXUSR;
  if (::fstat(file->get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & execute) != execute) {
    return err(missing);
  }
  if (!is_program_for_this_machine(file->get())) return err(foreign_program_text(program));
  return {};
}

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

// Writes `bytes` to a new file at `path` that only this user may read or write.
bool write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = true;
  while (written && !bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    written = count > 0;
    if (written) bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return ::close(fd) == 0 && written;
}

// The install by the administrator: the verified archive and its signature go to files in this
// user's private backup folder, and pkexec runs the installed program's own install mode on them.
// That program, owned by root, trusts nothing of this side: it reads both files once, checks the
// signature with the key built into it, unpacks into a folder of its own beside the bundle and
// swaps. What this side unpacked is never used, so nothing a process of this user changes after
// the check can reach the bundle.
Result<void> privileged_install(std::span<const std::uint8_t> archive,
                                const InstallSettings& settings,
                                const std::filesystem::path& bundle, const TempDirs& dirs) {
  const std::filesystem::path archive_file = dirs.backup / kAdministratorArchiveName;
  const std::filesystem::path signature_file = dirs.backup / kAdministratorSignatureName;
  const std::string_view archive_text(reinterpret_cast<const char*>(archive.data()),
                                      archive.size());
  if (!write_private_file(archive_file, archive_text) ||
      !write_private_file(signature_file, settings.signature)) {
    return err(std::string(kPrivilegedMoveFailed));
  }
  const std::filesystem::path program = bundle / settings.program;
  // Only the desktop's authentication agent may ask: never pkexec's own, on a terminal.
  auto installed = settings.fs.run_privileged(
      settings.pkexec.string(),
      {settings.pkexec.string(), "--disable-internal-agent", program.string(),
       std::string(kInstallHelperOption), archive_file.string(), signature_file.string(),
       bundle.string()},
      settings.privileged_wait);
  if (!installed.ok()) {
    // The page learns only that it failed; the reason would otherwise vanish.
    std::fprintf(stderr, "vostrel-desktop: the administrator's install failed: %s\n",
                 installed.error().c_str());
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
  fs.remove_all = remove_tree;
  fs.run = run_and_wait;
  fs.run_privileged = run_privileged_step;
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

std::string missing_program_text(const std::filesystem::path& program) {
  return "the update does not hold the program `" + program.string() +
         "` as an executable file; the installed application is kept";
}

std::string foreign_program_text(const std::filesystem::path& program) {
  return "the update's program `" + program.string() +
         "` is not a program for this machine; the installed application is kept";
}

bool is_program_for_this_machine(int fd) {
#if defined(__x86_64__)
  constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
  constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
  constexpr unsigned kMachine = EM_RISCV;
#elif defined(__powerpc64__)
  constexpr unsigned kMachine = EM_PPC64;
#elif defined(__s390x__)
  constexpr unsigned kMachine = EM_S390;
#elif defined(__loongarch64)
  constexpr unsigned kMachine = EM_LOONGARCH;
#else
#error "the machine this program is built for has no ELF machine number here"
#endif
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char kData =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  // e_ident, e_type and e_machine: the first 20 bytes, the same in both classes.
  unsigned char header[20] = {};
  std::size_t done = 0;
  while (done < sizeof header) {
    const ssize_t count = ::pread(fd, header + done, sizeof header - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  if (header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2 ||
      header[EI_MAG3] != ELFMAG3 || header[EI_CLASS] != kClass || header[EI_DATA] != kData) {
    return false;
  }
  const unsigned machine = kData == ELFDATA2LSB ? (header[18] | (header[19] << 8))
                                                 : ((header[18] << 8) | header[19]);
  return machine == kMachine;
}

void remove_tree(const std::filesystem::path& path, std::error_code& error) {
  std::filesystem::remove_all(path, error);
  if (!error) return;
  make_searchable(path);
  error.clear();
  std::filesystem::remove_all(path, error);
}

void remove_stale_install_folders(const InstallSettings& settings) {
  const std::filesystem::path bundle = settings.bundle.lexically_normal();
  std::error_code error;
  const std::filesystem::path system_temp =
      settings.system_temp.empty() ? std::filesystem::temp_directory_path(error) : settings.system_temp;
  if (error) return;
  InstallLocks locks(bundle, system_temp);
  locks.remove_stale(settings, bundle);
}

namespace {

// Who runs the install: the user, whose folder may need the administrator for its swap, or the
// administrator, whose folders stand beside the bundle and who has no one else to ask.
enum class Installer { kUser, kAdministrator };

Result<void> install_in_place(std::span<const std::uint8_t> archive,
                              const InstallSettings& settings,
                              const std::filesystem::path& bundle,
                              const std::filesystem::path& system_temp, Installer installer,
                              InstallLocks& locks) {
  // The two private folders, on the bundle's file system where possible. When the
  // bundle's parent refuses them, the system's folder serves and only the privileged install,
  // which unpacks anew beside the bundle, can finish it.
  const InstallFileSystem& fs = settings.fs;
  const bool administrator = installer == Installer::kAdministrator;
  TempDirs dirs(fs);
  bool needs_privilege = false;
  std::filesystem::path parent =
      administrator ? bundle.parent_path() : temporary_parent(bundle, system_temp);
  locks.hold(parent, settings.lock_wait);
  int number = 0;
  auto backup = make_temp_dir(fs, parent, kBackupDirPrefix, number);
  if (!backup.ok() && !administrator && parent != system_temp && permission_refused(number)) {
    parent = system_temp;
    needs_privilege = true;
    locks.hold(parent, settings.lock_wait);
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
  // Root's bundle serves every user: all of it readable, its programs runnable, by everyone.
  auto unpacked = fs.unpack(archive, dirs.extract, default_mode,
                            administrator ? UnpackModes::kForEveryone : UnpackModes::kAsWritten);
  if (!unpacked.ok()) return unpacked;
  // A folder without its program, or with another machine's, would leave the application
  // unable to start again.
  if (auto program = check_program(dirs.extract, settings.program, administrator);
      !program.ok()) {
    return program;
  }

  // The commit. The exchange leaves no moment without an application at the bundle path.
  if (!needs_privilege && !settings.exchange) {
    auto moved = two_renames(settings, bundle, dirs, needs_privilege);
    if (!moved.ok()) return moved;
  } else if (!needs_privilege) {
    if (fs.rename(dirs.extract.c_str(), bundle.c_str(), RENAME_EXCHANGE) == 0) {
      // The previous application now stands at the extraction path; it leaves with the backup.
      const std::filesystem::path previous = dirs.backup / kPreviousAppName;
      if (fs.rename(dirs.extract.c_str(), previous.c_str(), 0) == 0) dirs.extract.clear();
    } else if (permission_refused(errno) && !administrator) {
      needs_privilege = true;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      auto moved = two_renames(settings, bundle, dirs, needs_privilege);
      if (!moved.ok()) return moved;
    } else {
      return err(os_error(errno));
    }
  }
  if (needs_privilege && administrator) return err(os_error(EACCES));
  if (needs_privilege) {
    auto moved = privileged_install(archive, settings, bundle, dirs);
    if (!moved.ok()) return moved;
  }

  if (!administrator) (void)fs.run("touch", {"touch", bundle.string()});
  return {};
}

// The install with its clean-ups: before it and after it, the stale folders of each folder
// whose exclusive lock is free go; while it runs, it holds the folder of its own folders shared.
Result<void> locked_install(std::span<const std::uint8_t> archive, const InstallSettings& settings,
                            const std::filesystem::path& system_temp, Installer installer) {
  const std::filesystem::path bundle = settings.bundle.lexically_normal();
  InstallLocks locks(bundle, system_temp);
  locks.remove_stale(settings, bundle);
  Result<void> installed = install_in_place(archive, settings, bundle, system_temp, installer, locks);
  // Its own folders are gone by now (or kept as the only copy of the previous application).
  locks.remove_stale(settings, bundle);
  return installed;
}

}  // namespace

Result<void> install_update(std::span<const std::uint8_t> archive,
                            const InstallSettings& settings) {
  const std::filesystem::path system_temp =
      settings.system_temp.empty() ? std::filesystem::temp_directory_path() : settings.system_temp;
  return locked_install(archive, settings, system_temp, Installer::kUser);
}

Result<void> install_update_as_administrator(std::span<const std::uint8_t> archive,
                                             const InstallSettings& settings) {
  // Its own folders stand beside the bundle; a system temporary folder that cannot be named is
  // only left uncleaned.
  std::error_code error;
  std::filesystem::path system_temp =
      settings.system_temp.empty() ? std::filesystem::temp_directory_path(error) : settings.system_temp;
  if (error) system_temp.clear();
  return locked_install(archive, settings, system_temp, Installer::kAdministrator);
}

}  // namespace vostrel::app_updater
