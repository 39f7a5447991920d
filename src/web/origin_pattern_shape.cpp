#include "web/origin_pattern_shape.h"

#include <array>
#include <cstdint>
#include <utility>

#include "web/url_pattern_canon.h"

namespace vostrel::web::origin_pattern_detail {
namespace {

using url_pattern::Component;

bool is_host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Component anything(char delimiter) {
  Component component;
  component.shape = Component::Shape::kAnything;
  component.delimiter = delimiter;
  return component;
}

Component exact(std::string fixed) {
  Component component;
  component.shape = Component::Shape::kExact;
  component.fixed = std::move(fixed);
  return component;
}

}  // namespace

// What the general path makes of such a text, step by step: the constructor-string parser finds
// the protocol, the hostname and the port (the empty text when none is written), and a pathname
// only for the closing "/", which the defaults turn into "*" as they do the absent pathname,
// search and hash; username and password are absent, so "*". A lone "*" compiles to "anything"
// with the component's delimiter; fixed text to one exact part, canonicalised; "*" before fixed
// text to "anything, then the fixed text". These protocols are special, so the hostname is
// canonicalised as a special URL's host and the pathname takes the "/" delimiter. Their
// protocol texts are already canonical: the URL parser keeps a lower-case scheme as it is.
std::optional<OriginPattern> compile_common_shape(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view protocol = text.substr(0, separator);
  if (protocol != "https" && protocol != "http" && protocol != "wss" && protocol != "ws" &&
      protocol != "ftp") {
    return std::nullopt;
  }
  std::string_view rest = text.substr(separator + 3);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::size_t host_end = 0;
  while (host_end < rest.size() && is_host_byte(rest[host_end])) ++host_end;
  std::string_view hostname = rest.substr(0, host_end);
  const bool any_subdomain = rest.starts_with("*.");
  if (any_subdomain) {
    host_end = 2;
    while (host_end < rest.size() && is_host_byte(rest[host_end])) ++host_end;
    hostname = rest.substr(0, host_end);
    if (hostname.size() == 2) return std::nullopt;
  }
  if (hostname.empty()) return std::nullopt;
  std::string_view port;
  if (host_end < rest.size()) {
    if (rest[host_end] != ':' || host_end + 1 == rest.size()) return std::nullopt;
    port = rest.substr(host_end + 1);
    for (const char c : port) {
      if (!is_digit(c)) return std::nullopt;
    }
  }
  const std::optional<std::uint16_t> default_port = special_default_port(protocol);
  if (default_port && port == std::to_string(*default_port)) port = {};

  Result<std::string> host =
      url_pattern::canonicalize_hostname(any_subdomain ? hostname.substr(1) : hostname, true);
  if (!host) return std::nullopt;
  Result<std::string> port_text = url_pattern::canonicalize_port(port);
  if (!port_text) return std::nullopt;

  std::array<Component, kUrlPatternComponentCount> components{
      exact(std::string(protocol)),
      anything(0),
      anything(0),
      exact(std::move(host).value()),
      exact(std::move(port_text).value()),
      anything('/'),
      anything(0),
      anything(0),
  };
  Component& host_component = components[static_cast<std::size_t>(UrlPatternComponent::kHostname)];
  host_component.delimiter = '.';
  if (any_subdomain) host_component.shape = Component::Shape::kAnythingThenFixed;
  const std::array<std::string_view, kUrlPatternComponentCount> texts{
      protocol, "*", "*", hostname, port, "*", "*", "*"};
  return OriginPattern{std::string(text),
                       std::make_shared<const CompiledUrlPattern>(texts, components)};
}

}  // namespace vostrel::web::origin_pattern_detail
