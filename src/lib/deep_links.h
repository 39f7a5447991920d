// Deep links into the main window, and the way home: a vostrel:// link becomes the matching page
// of the service origin (its path and query only), loaded in the main window, which is then
// shown and focused; home is the service's rooms page.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "web/url.h"

namespace vostrel::lib {

// The URLs of a "deep-link://new-url" payload: an array of texts that are all absolute URLs.
// Anything else gives nothing, and the whole event is dropped.
std::optional<std::vector<web::Url>> deep_link_payload_urls(const nlohmann::json& payload);

// The service page for a link: the service origin, the link's path ("/" when empty, a "/" put
// before one that lacks it) and "?" with its query when it has one. Nothing for a link whose
// scheme is not "vostrel".
std::optional<std::string> deep_link_target(const web::Url& link);

// "window.location.replace(<target as a JSON string>)".
std::string deep_link_replace_script(std::string_view target);
// "window.location.href = <home page as a JSON string>".
std::string home_script();
// The home page: the service origin and "/fr/rooms".
std::string home_page();

// Loads each link's target in the main window (shown first, focused once the load was
// accepted); "sso-callback" targets replace the current history entry. A target past 32 KiB is
// skipped. Failures are dropped. Main thread.
void handle_deep_link_urls(const shell::AppHandle& app, const std::vector<web::Url>& urls);

// The listener of "deep-link://new-url".
void on_deep_link_event(const shell::AppHandle& app, const shell::Event& event);

// Sends the main window's web view home and focuses the window; the shell's text on failure.
Result<void> navigate_main_to_home(const shell::AppHandle& app);

// The command: home when there is a main window, nothing otherwise.
Result<void> open_vostrel_home(const shell::AppHandle& app);

}  // namespace vostrel::lib
