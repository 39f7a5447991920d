#include <span>

#include "app_updater/privileged_install.h"
#include "app_updater/settings.h"
#include "lib/run.h"

// Started by pkexec with the install option, the program is the administrator's install of an
// update (and nothing of the application starts); otherwise it is the application.
int main(int argc, char** argv) {
  const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
  if (vostrel::app_updater::is_install_helper_call(args)) {
    return vostrel::app_updater::run_install_helper(args, vostrel::app_updater::built_in_update_key());
  }
  return vostrel::lib::run();
}
