// The deep-link plug-in: the URLs of the application's own schemes (the configuration's
// `plugins` → `deep-link` → `desktop` → `schemes`) that the desktop asks it to open. Those it was
// started with are its current list; those that a later launch hands to the running instance
// are emitted to every listener as "deep-link://new-url", with the list as a JSON array, on the
// main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace vostrel::plugins {

inline constexpr const char* kDeepLinkPluginName = "deep-link";
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

shell::Plugin deep_link_plugin();

// The URL schemes the configuration declares for deep links, in their order.
std::vector<std::string> deep_link_schemes(const context::AppConfiguration& config);

// The URLs among `urls` that are valid URLs of one of `schemes`, in their order, each in the
// parser's serialised form. Answers nothing when one of them is not: a list with a bad element
// is dropped whole.
std::optional<std::vector<std::string>> deep_link_urls(const std::vector<std::string>& urls,
                                                       const std::vector<std::string>& schemes);

// The current list: the deep links delivered so far, the last delivery's; nothing before any.
Result<std::optional<std::vector<std::string>>> current_deep_links(const shell::AppHandle& app);

// Calls `handler` with each list of deep links that arrives from now on, on the main thread.
shell::EventId on_deep_links(const shell::AppHandle& app, shell::EventHandler handler);

}  // namespace vostrel::plugins
