/*
 * Keeps the plug-in's record of delivered deep links as managed state, filters opened URLs against
 * the schemes the configuration declares, and answers the page's get_current command from that
 * record. When the shell hands over URLs to open, the matching ones replace the stored list under
 * its lock and are then emitted as an event. current_deep_links and the command read the same
 * record under the same lock. Both fail when the plug-in's state was never placed.
 */
#include "plugins/deep_link.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "context/app_configuration.h"
#include "context/command_arguments.h"
#include "web/url.h"

namespace vostrel::plugins {
namespace {

// The deep links delivered so far. Written and read on the main thread, read by get_current
// from wherever the call runs: behind its own lock.
struct DeepLinks {
  std::mutex mutex;
  // Empty until the first delivery that holds at least one matching URL. Each later delivery
  // replaces the list instead of adding to it.
  std::optional<std::vector<std::string>> current;
};

std::shared_ptr<DeepLinks> links_of(const shell::AppHandle& app) { return app.state<DeepLinks>(); }

void deliver(const shell::AppHandle& app, const std::vector<std::string>& opened) {
  auto urls = deep_link_urls(opened, deep_link_schemes(app.config()));
  // A list with an unparsable URL, or with no URL of a declared scheme, leaves the record
  // unchanged and emits nothing.
  if (!urls || urls->empty()) return;
  // The record is written before the event is emitted, so a listener that reads the current list
  // already sees this delivery.
  if (auto links = links_of(app)) {
    std::lock_guard lock(links->mutex);
    links->current = *urls;
  }
  (void)app.emit(kNewUrlEvent, nlohmann::json(*urls));
}

bool handle_deep_link_command(context::InvokedCommand& call, const shell::CallSite& site) {
  if (call.name() != "get_current") return false;
  if (!context::read_arguments(call)) return true;
  auto current = current_deep_links(site.app);
  if (!current.ok()) return call.answer.reject(current.error()), true;
  // Before any delivery the page gets null, not an empty array.
  if (!current.value()) return call.answer.resolve(nullptr), true;
  call.answer.resolve(nlohmann::json(*current.value()));
  return true;
}

}  // namespace

std::vector<std::string> deep_link_schemes(const context::AppConfiguration& config) {
  std::vector<std::string> schemes;
  auto settings = config.plugins.find(kDeepLinkPluginName);
  // A missing or wrongly typed level anywhere along plugins → deep-link → desktop → schemes gives
  // an empty list, and then no URL counts as a deep link.
  if (settings == config.plugins.end() || !settings->second.is_object()) return schemes;
  const nlohmann::json* desktop = nullptr;
  if (auto it = settings->second.find("desktop"); it != settings->second.end()) desktop = &*it;
  if (desktop == nullptr || !desktop->is_object()) return schemes;
  auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (const auto& scheme : *list) {
    // Entries that are not strings are skipped rather than failing the whole list.
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

std::optional<std::vector<std::string>> deep_link_urls(const std::vector<std::string>& urls,
                                                       const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& text : urls) {
    auto url = web::Url::parse(text);
    // One unparsable element drops the whole list, including valid links before or after it.
    if (!url.ok()) return std::nullopt;
    // Other arguments (a file given on the command line, say) are not deep links.
    if (std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) continue;
    links.push_back(url->href());
  }
  return links;
}

Result<std::optional<std::vector<std::string>>> current_deep_links(const shell::AppHandle& app) {
  auto links = links_of(app);
  if (!links) return err("the deep-link plugin is not registered");
  std::lock_guard lock(links->mutex);
  return links->current;
}

shell::EventId on_deep_links(const shell::AppHandle& app, shell::EventHandler handler) {
  return app.listen_any(kNewUrlEvent, std::move(handler));
}

shell::Plugin deep_link_plugin() {
  shell::Plugin plugin;
  plugin.name = kDeepLinkPluginName;
  plugin.place_state = [](shell::ManagedState& state) {
    state.manage(std::make_shared<DeepLinks>());
  };
  plugin.on_command = handle_deep_link_command;
  plugin.on_open_urls = deliver;
  return plugin;
}

}  // namespace vostrel::plugins
