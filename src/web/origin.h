// Origins as values: a tuple of scheme, host and port, or opaque; the origin of a URL, its
// serialisation and the same-origin test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

namespace vostrel::web {

// The application's own scheme, under which the window shell serves its local pages. The URL
// Standard gives URLs of schemes it does not know opaque origins; the web engine gives this
// one tuple origins, as it does http, and so does Origin::of.
inline constexpr std::string_view kAppScheme = "vostrel-app";

// The serialisation of every opaque origin.
inline constexpr std::string_view kOpaqueOriginSerialization = "null";

class Origin {
 public:
  // An opaque origin. It carries no identity of its own, so it is same-origin with nothing.
  Origin() = default;
  // A tuple origin. `port` is null for the scheme's default port, as the URL parser leaves it.
  static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);
  // The origin of `url`: a tuple for http, https, ws, wss, ftp and the app's scheme (when the
  // URL has a host); for blob, the origin of the URL its path parses as when that is http or
  // https; opaque otherwise.
  static Origin of(const Url& url);

  bool is_opaque() const { return !tuple_; }
  // Empty and null for an opaque origin.
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }  // serialised host
  std::optional<std::uint16_t> port() const { return port_; }

  // "null" when opaque; scheme, "://", host, and ":" and the port when it is not null.
  std::string serialization() const;

 private:
  bool tuple_ = false;
  std::string scheme_, host_;
  std::optional<std::uint16_t> port_;
};

// Same origin: both tuples with equal scheme, host and port.
bool same_origin(const Origin& a, const Origin& b);
// The same for the origin of `url`, without building it (except for a blob URL).
bool same_origin(const Url& url, const Origin& origin);
bool same_origin(const Url& a, const Url& b);

}  // namespace vostrel::web
