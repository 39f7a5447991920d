// Starting other programs: one rule for every child this application starts. The child gets
// default signal dispositions and an empty signal mask, whatever the event loop's threads set;
// its standard streams are either this process's or /dev/null; it joins this session unless it
// must outlive us, when it gets a session of its own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace vostrel::shell {

struct ProcessStart {
  // A path, or a name looked up on PATH when `search_path` is set and it holds no slash.
  std::string program;
  // The arguments, the name the program sees as its own first. Empty: the program's path alone.
  std::vector<std::string> arguments;
  bool search_path = true;
  // Standard input, output and error on /dev/null; off, this process's own.
  bool null_streams = true;
  // With null_streams, standard error on this descriptor instead of /dev/null (-1: none).
  int error_to = -1;
  // A session of its own (setsid), for a child that must not end with ours.
  bool new_session = false;
};

// Starts the program as `start` says. Failure to start gives "{description} (os error {errno})".
Result<pid_t> start_process(const ProcessStart& start);

// Waits for `pid` to end (through EINTR). Its exit status, or -1 when it did not exit normally or
// cannot be waited for.
int wait_process(pid_t pid);

// Collects `pid`'s exit status on a thread of its own, so that a child nobody waits for does
// not stay a zombie.
void reap_in_background(pid_t pid);

// The text of an operating-system error: its description, then " (os error N)".
std::string os_error_text(int error_number);

}  // namespace vostrel::shell
