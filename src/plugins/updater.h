// The update plug-in: its settings, read once from the configuration (`plugins` → `updater`)
// when the application is built. The checks, downloads and installs that use them, and the
// plug-in's page commands, are not built yet: its commands answer "Command {} not found".
#pragma once

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace vostrel::plugins {

inline constexpr const char* kUpdaterPluginName = "updater";

// The settings as the configuration gives them: an object, empty when absent.
struct UpdaterPluginSettings {
  nlohmann::json settings = nlohmann::json::object();
};

shell::Plugin updater_plugin();

}  // namespace vostrel::plugins
