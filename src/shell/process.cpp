/*
 * Starts child processes through posix_spawn, or posix_spawnp when a PATH lookup is wanted, and
 * collects their exit status. start_process builds the argument vector, redirects standard streams
 * through spawn file actions, resets the child's signal mask and dispositions, and can request a
 * new session. wait_process blocks until the child ends, and reap_in_background does the same on a
 * detached thread. os_error_text formats the error numbers that start_process reports when it
 * fails.
 */
#include "shell/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vostrel::shell {

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r answers a pointer to the text, not always into the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<pid_t> start_process(const ProcessStart& start) {
  std::vector<char*> argv;
  for (const auto& arg : start.arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  // With no arguments, the program path becomes argv[0], so the child never gets an empty argument
  // list; the pointers refer to `start`'s strings, which live through the spawn call.
  if (argv.empty()) argv.push_back(const_cast<char*>(start.program.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (start.null_streams) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      // For example, with null_streams set and error_to 5, descriptor 2 becomes a copy of 5 while
      // descriptors 0 and 1 still open /dev/null.
      if (fd == STDERR_FILENO && start.error_to >= 0) {
        posix_spawn_file_actions_adddup2(&actions, start.error_to, fd);
        continue;
      }
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                       fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
  }
  sigset_t empty_mask, all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attributes, &empty_mask);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  // Without these flags the mask and default set given above would be ignored by the spawn.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (start.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  const int error =
      start.search_path
          ? posix_spawnp(&pid, start.program.c_str(), &actions, &attributes, argv.data(), environ)
          : posix_spawn(&pid, start.program.c_str(), &actions, &attributes, argv.data(), environ);
  // Both objects are destroyed whether or not the spawn succeeded; posix_spawn returns its error
  // number rather than setting errno, so it is passed on directly.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return err(os_error_text(error));
  return pid;
}

int wait_process(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal gives -1, the same value as a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void reap_in_background(pid_t pid) {
  std::thread([pid] { (void)wait_process(pid); }).detach();
}

}  // namespace vostrel::shell
