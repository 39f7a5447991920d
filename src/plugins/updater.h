// The update plug-in, registered as "updater": it reads its configuration entry (`plugins` →
// `updater`) once when the application is built, refusing endpoints that do not use https, into
// the update settings, and answers its page commands (`check`, `download`, `install`,
// `download_and_install`) directly, without the update store or the status event.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "app_updater/release_check.h"
#include "shell/app.h"

namespace vostrel::plugins {

inline constexpr const char* kUpdaterPluginName = "updater";
inline constexpr const char* kUpdaterCheckCommand = "check";
// Why the check refuses a `timeout` of 0 or below.
inline constexpr std::string_view kShortTimeoutReason = "a time-out must be at least 1 millisecond";
inline constexpr const char* kUpdaterDownloadCommand = "download";
inline constexpr const char* kUpdaterInstallCommand = "install";
inline constexpr const char* kUpdaterDownloadAndInstallCommand = "download_and_install";

// Releases found by the page command `check`, by the resource id it answered, for the page
// commands that download and install them. Thread-safe.
class CheckedUpdates {
 public:
  std::uint32_t add(app_updater::UpdateRecord record);
  std::optional<app_updater::UpdateRecord> find(std::uint32_t id) const;
  void remove(std::uint32_t id);

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, app_updater::UpdateRecord> records_;
};

struct UpdaterPluginOptions {
  app_updater::UpdaterTransport transport;
  // Asked for the page commands other than `check`; when empty, those are not found.
  shell::CommandHandler more_commands;
};

shell::Plugin updater_plugin(UpdaterPluginOptions options = {});

// The plug-in's page commands beyond `check`, for UpdaterPluginOptions::more_commands, each run
// on the async runtime with the argument `rid` (the id the page's `check` answered):
//   download: downloads and verifies the release; answers null; the bytes wait for `install`;
//   install: installs the bytes `download` got; answers null; the application is not restarted;
//   download_and_install: both; answers null.
// Answers false for any other name.
shell::CommandHandler updater_page_commands();

}  // namespace vostrel::plugins
