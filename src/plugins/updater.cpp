#include "plugins/updater.h"

#include <memory>

#include "context/app_configuration.h"

namespace vostrel::plugins {

shell::Plugin updater_plugin() {
  auto settings = std::make_shared<UpdaterPluginSettings>();
  shell::Plugin plugin;
  plugin.name = kUpdaterPluginName;
  plugin.place_state = [settings](shell::ManagedState& state) { state.manage(settings); };
  plugin.initialize = [settings](const shell::AppHandle& app) -> Result<void> {
    const auto& plugins = app.config().plugins;
    auto found = plugins.find(kUpdaterPluginName);
    if (found != plugins.end() && found->second.is_object()) settings->settings = found->second;
    return {};
  };
  return plugin;
}

}  // namespace vostrel::plugins
