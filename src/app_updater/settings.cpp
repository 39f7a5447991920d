/*
 * Connects the updater to the running application: build_updater combines the registered
 * UpdaterSettings, the running program's path and the app's version into one check's Updater;
 * built_in_update_key reads the public key from the built-in configuration's updater entry.
 */
#include "app_updater/settings.h"

#include <string>
#include <string_view>

#include "context/application_context.h"
#include "context/built_in_literals.h"
#include "shell/app_core.h"

namespace vostrel::app_updater {
namespace {

constexpr std::string_view kNotRegisteredText = "the update plug-in is not registered";

}  // namespace

Result<Updater> build_updater(const shell::AppHandle& app) {
  auto settings = app.state<UpdaterSettings>();
  if (!settings) return err(std::string(kNotRegisteredText));
  auto executable = current_executable();
  if (!executable.ok()) return err(executable.error());
  UpdaterTransport transport = settings->transport;
  // Each check is tied to the app core's ending flag, so its requests stop when the application
  // ends.
  transport.cancel = app.core().ending();
  return make_updater(settings->config, app.context().package.version, transport,
                      executable.value());
}

std::string built_in_update_key() {
  const context::AppConfiguration configuration = context::built_in_configuration_without_dev_url();
  auto found = configuration.plugins.find("updater");
  // A missing, null or unreadable entry yields an empty key.
  if (found == configuration.plugins.end() || found->second.is_null()) return {};
  auto config = read_updater_config(found->second);
  return config.ok() ? config->pubkey : std::string();
}

}  // namespace vostrel::app_updater
