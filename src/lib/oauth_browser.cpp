/*
 * Decides which URLs are the service's sign-in pages that belong in the system browser. The URL's
 * host is compared, ASCII lower-cased, with the service origin's host and the www host, and then
 * path and query markers are checked. open_oauth_browser applies a stricter form of the rule
 * before handing the normalised URL on.
 */
#include "lib/oauth_browser.h"

#include <string>

#include "build_settings.h"

namespace vostrel::lib {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

const std::string& bare_domain() {
  // Built once; if the origin does not parse, the bare domain is the empty text.
  static const std::string domain = [] {
    auto origin = web::Url::parse(settings::kServiceOrigin);
    return origin.ok() ? ascii_lower(origin->host()) : std::string();
  }();
  return domain;
}

const std::string& www_host() {
  static const std::string host = ascii_lower(settings::kWwwHost);
  return host;
}

}  // namespace

std::string_view service_bare_domain() { return bare_domain(); }
std::string_view service_www_host() { return www_host(); }

bool is_service_host(std::string_view host) {
  // Checked first so an empty host can never match an empty bare domain.
  if (host.empty()) return false;
  std::string lowered = ascii_lower(host);
  return lowered == bare_domain() || lowered == www_host();
}

bool should_open_in_system_browser(const web::Url& url) {
  if (!is_service_host(url.host())) return false;
  // Only the path is lower-cased: "/Sign-Up" with "system_oauth=1" on a service host gives true,
  // while "SYSTEM_OAUTH=1" in the query gives false.
  std::string path = ascii_lower(url.path());
  if (contains(path, "oauth-browser")) return true;
  std::string_view query = url.query().value_or(std::string_view());
  if (!contains(query, "safari_oauth=1") && !contains(query, "system_oauth=1")) return false;
  return contains(path, "/sign-in") || contains(path, "/sign-up");
}

}  // namespace vostrel::lib

namespace vostrel::lib {

Result<void> open_oauth_browser(std::string_view url_text,
                                const std::function<void(std::string_view)>& open) {
  auto url = web::Url::parse(url_text);
  if (!url.ok()) return err(url.error());
  // Stricter than the navigation rule: https, a host and "oauth-browser" in the path are all
  // required, and the sign-in and sign-up query markers are not accepted.
  if (url->scheme() != "https" || !url->has_host() || !is_service_host(url->host()) ||
      !contains(ascii_lower(url->path()), "oauth-browser")) {
    return err(std::string(kInvalidOauthUrl));
  }
  open(url->href());  // the normalised form; whether the browser could be started is not used
  return {};
}

}  // namespace vostrel::lib
