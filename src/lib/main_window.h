// The application's only window, labelled "main", with its web view, user agent and hooks.
#pragma once

#include <functional>
#include <string_view>

#include "shell/app.h"
#include "base/result.h"
#include "web/url.h"

namespace vostrel::lib {

inline constexpr std::string_view kMainUserAgent = "VostrelDesktop/2.0 (macOS; WebView)";

// Hands a sign-in URL text to the default browser; its outcome is not used here.
using BrowserOpener = std::function<void(std::string_view url)>;

// The navigation handler: allow, or hand a sign-in URL to the opener and cancel.
bool handle_main_navigation(const web::Url& url, const BrowserOpener& open);
// The new-window handler, the same rule: allow, or hand a sign-in URL to the opener and deny.
bool handle_main_new_window(const web::Url& url, const BrowserOpener& open);

// Opens the window of the configuration entry labelled "main" ("window not found" when there
// is none), with the user agent, the bridge script and both handlers. Main thread, once.
Result<void> create_main_window(const shell::AppHandle& app);

}  // namespace vostrel::lib
