#include <span>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app_updater/privileged_install.h"
#include "app_updater/settings.h"
#include "lib/run.h"

// Started by pkexec with the install option, the program is the administrator's install of an
// update (and nothing of the application starts); otherwise it is the application.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // One malloc arena for every thread of the process. glibc gives each new thread an arena of
  // its own (up to eight per processor), whose freed pages stay with it: the start-up thread's
  // and each worker's kept about half a MiB of the UI process's memory at the first page's load.
  // The process seldom allocates on two threads at once, and each thread's cache of small
  // blocks still serves it without the arena's lock.
  mallopt(M_ARENA_MAX, 1);
#endif
  const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
  if (vostrel::app_updater::is_install_helper_call(args)) {
    return vostrel::app_updater::run_install_helper(args,
                                                    vostrel::app_updater::built_in_update_key());
  }
  return vostrel::lib::run();
}
