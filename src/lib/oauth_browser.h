// The sign-in hand-off rule: which URLs belong to the sign-in flow and leave the web view for
// the user's default browser.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"
#include "web/url.h"

namespace vostrel::lib {

// The host of the service origin, ASCII lower case.
std::string_view service_bare_domain();
// The service's www host, ASCII lower case.
std::string_view service_www_host();
// True when `host`, ASCII-lower-cased, is exactly one of the two service hosts.
bool is_service_host(std::string_view host);

// True for a URL on a service host whose path (lower-cased) holds "oauth-browser", and for a
// sign-in or sign-up page on a service host whose query holds "safari_oauth=1" or
// "system_oauth=1". Scheme, port, user information and fragment play no part.
bool should_open_in_system_browser(const web::Url& url);

inline constexpr std::string_view kInvalidOauthUrl = "invalid_oauth_url";

// The command's body: `url_text` must parse (else the parser's text), be https on a service
// host with "oauth-browser" in its lower-cased path (else "invalid_oauth_url"); its serialised
// form then goes to `open`, whose outcome is not used.
Result<void> open_oauth_browser(std::string_view url_text,
                                const std::function<void(std::string_view)>& open);

}  // namespace vostrel::lib
