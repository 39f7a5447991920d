// The update settings the application runs with: the configuration entry (`plugins` →
// `updater`) as written and as read, and the transport; placed in the managed state by the update
// plug-in at registration and filled once when the application is built, read-only afterwards.
// Every check builds its updater from them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app_updater/release_check.h"
#include "base/result.h"
#include "shell/app.h"

namespace vostrel::app_updater {

struct UpdaterSettings {
  nlohmann::json settings = nlohmann::json::object();  // the entry as configured
  UpdaterConfig config;                                // the entry as read
  UpdaterTransport transport;
};

// An updater for this application: the configuration entry, the package version as the
// current version, the bundle path of the running executable. Fails with the texts of
// make_updater, or the operating system's when the executable's path cannot be had, or with
// "the update plug-in is not registered" when no settings are in the managed state.
Result<Updater> build_updater(const shell::AppHandle& app);

// The update public key of the built-in configuration ("/plugins/updater/pubkey", as the update
// plug-in reads it at start), which the installed program's install mode checks archives with;
// empty when the entry has none or cannot be read.
std::string built_in_update_key();

}  // namespace vostrel::app_updater
