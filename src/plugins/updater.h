// The update plug-in, registered as "updater": it reads its configuration entry (`plugins` →
// `updater`) once when the application is built, refusing endpoints that do not use https,
// builds an updater per check from that entry and the package version, and answers its page
// command `check` directly, without the update store or the status event. Its other page
// commands (download and install) are handed to the handler given at registration.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "plugins/updater_check.h"
#include "shell/app.h"

namespace vostrel::plugins {

inline constexpr const char* kUpdaterPluginName = "updater";
inline constexpr const char* kUpdaterCheckCommand = "check";

// The plug-in's state, placed in the managed state at registration and filled once when the
// application is built; read-only afterwards.
struct UpdaterPluginSettings {
  nlohmann::json settings = nlohmann::json::object();  // the entry as configured
  UpdaterConfig config;                                // the entry as read
  UpdaterTransport transport;
};

// Releases found by the page command `check`, by the resource id it answered, for the page
// commands that download and install them. Thread-safe.
class CheckedUpdates {
 public:
  std::uint32_t add(UpdateRecord record);
  std::optional<UpdateRecord> find(std::uint32_t id) const;
  void remove(std::uint32_t id);

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, UpdateRecord> records_;
};

struct UpdaterPluginOptions {
  UpdaterTransport transport;
  // Asked for the page commands other than `check`; when empty, those are not found.
  shell::CommandHandler more_commands;
};

shell::Plugin updater_plugin(UpdaterPluginOptions options = {});

// An updater for this application: the plug-in's configuration entry, the package version as
// the current version, the bundle path of the running executable. Fails with the texts of
// make_updater, or the operating system's when the executable's path cannot be had.
Result<Updater> build_updater(const shell::AppHandle& app);

}  // namespace vostrel::plugins
