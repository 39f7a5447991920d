#include "plugins/updater.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "app_updater/settings.h"
#include "context/app_configuration.h"
#include "context/command_arguments.h"
#include "web/json_read.h"

namespace vostrel::plugins {
namespace {

using app_updater::HttpHeaders;
using app_updater::Updater;
using app_updater::UpdateRecord;

Error invalid_argument(std::string_view key, std::string reason) {
  return err(context::invalid_args_text(key, kUpdaterCheckCommand, reason));
}

// `headers`: an object of names to values, or a list of [name, value] pairs.
Result<HttpHeaders> read_headers(const nlohmann::json& value) {
  HttpHeaders headers;
  if (value.is_object()) {
    for (const auto& [name, text] : value.items()) {
      if (!text.is_string())
        return invalid_argument("headers", web::invalid_type_text(text, web::kExpectString));
      headers.emplace_back(name, text.get<std::string>());
    }
    return headers;
  }
  if (!value.is_array())
    return invalid_argument("headers", web::invalid_type_text(value, web::kExpectMap));
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return invalid_argument("headers", web::invalid_type_text(pair, "a pair of strings"));
    }
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

const nlohmann::json* present(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(key);
  if (found == arguments.end() || found->is_null()) return nullptr;
  return &*found;
}

// The page's own settings for its check: headers, a time-out in milliseconds, a proxy URL and
// a target; each optional.
Result<void> apply_check_arguments(const context::CommandArguments& arguments, Updater& updater) {
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(kUpdaterCheckCommand, "headers");
  }
  const auto& json = std::get<nlohmann::json>(arguments);
  if (const nlohmann::json* headers = present(json, "headers")) {
    auto read = read_headers(*headers);
    if (!read.ok()) return err(read.error());
    updater.headers = std::move(read).value();
  }
  if (const nlohmann::json* timeout = present(json, "timeout")) {
    // A time-out of 0 would mean none at all: a stalled server would then hold the check, and
    // the end of the application, for ever. A negative one is an integer too, only too short,
    // and gets the same text.
    if (timeout->is_number_integer() && !timeout->is_number_unsigned()) {
      return invalid_argument("timeout", std::string(kShortTimeoutReason));
    }
    if (!timeout->is_number_unsigned()) {
      return invalid_argument("timeout", web::invalid_type_text(*timeout, "u64"));
    }
    if (timeout->get<std::uint64_t>() == 0) {
      return invalid_argument("timeout", std::string(kShortTimeoutReason));
    }
    // One past what the clock's milliseconds hold would wrap to a negative time-out: the
    // longest one stands for it.
    constexpr auto kLongest = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
    updater.timeout = std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::min(timeout->get<std::uint64_t>(), kLongest)));
  }
  if (const nlohmann::json* proxy = present(json, "proxy")) {
    auto text = web::json_as_string(*proxy);
    if (!text.ok()) return invalid_argument("proxy", text.error());
    auto url = web::Url::parse(*text);
    if (!url.ok()) return invalid_argument("proxy", url.error());
    updater.proxy = url->href();
  }
  if (const nlohmann::json* target = present(json, "target")) {
    auto text = web::json_as_string(*target);
    if (!text.ok()) return invalid_argument("target", text.error());
    updater.target = std::move(text).value();
  }
  return {};
}

nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The page command `check`, on a worker thread: the page's answer is null for no newer
// release, or the release's description with the id under which the download finds it.
void run_page_check(const shell::AppHandle& app, context::InvokedCommand& call) {
  context::CallAnswer answer = std::move(call.answer);
  auto updater = app_updater::build_updater(app);
  if (!updater.ok()) return answer.reject(updater.error());
  if (auto applied = apply_check_arguments(call.arguments, *updater); !applied.ok()) {
    return answer.reject(applied.error());
  }
  auto outcome = app_updater::check_for_update(*updater);
  if (!outcome.ok()) return answer.reject(outcome.error());
  if (!outcome->has_value()) return answer.resolve(nullptr);
  UpdateRecord& record = **outcome;
  nlohmann::json found = {{"currentVersion", record.current_version},
                          {"version", record.version},
                          {"date", optional_json(record.date)},
                          {"body", optional_json(record.notes)},
                          {"rawJson", record.raw_json}};
  auto checked = app.state<CheckedUpdates>();
  found["rid"] = checked ? checked->add(std::move(record)) : 0;
  answer.resolve(std::move(found));
}

}  // namespace

std::uint32_t CheckedUpdates::add(UpdateRecord record) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  records_.emplace(id, std::move(record));
  return id;
}

std::optional<UpdateRecord> CheckedUpdates::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = records_.find(id);
  if (found == records_.end()) return std::nullopt;
  return found->second;
}

void CheckedUpdates::remove(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  records_.erase(id);
}

shell::Plugin updater_plugin(UpdaterPluginOptions options) {
  auto settings = std::make_shared<app_updater::UpdaterSettings>();
  settings->transport = std::move(options.transport);
  shell::Plugin plugin;
  plugin.name = kUpdaterPluginName;
  plugin.place_state = [settings](shell::ManagedState& state) {
    state.manage(settings);
    state.manage(std::make_shared<CheckedUpdates>());
  };
  // Read once, before the setup hook; a refused entry keeps the application from being built.
  plugin.initialize = [settings](const shell::AppHandle& app) -> Result<void> {
    const auto& plugins = app.config().plugins;
    auto found = plugins.find(kUpdaterPluginName);
    if (found == plugins.end() || found->second.is_null()) return {};
    auto config = app_updater::read_updater_config(found->second);
    if (!config.ok()) return err(config.error());
    settings->settings = found->second;
    settings->config = std::move(config).value();
    return {};
  };
  plugin.on_command = [more = std::move(options.more_commands)](context::InvokedCommand& call,
                                                                const shell::CallSite& site) {
    if (call.name() == kUpdaterCheckCommand) {
      if (!context::read_arguments(call)) return true;
      auto started = std::make_shared<context::InvokedCommand>(std::move(call));
      site.app.runtime().spawn([app = site.app, started] { run_page_check(app, *started); });
      return true;
    }
    return more ? more(call, site) : false;
  };
  return plugin;
}

}  // namespace vostrel::plugins
