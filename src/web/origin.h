// Origins as values: a tuple of scheme, host and port, or opaque; the origin of a URL, its
// serialisation and the same-origin test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

namespace vostrel::web {

// The URL Standard gives URLs of schemes it does not know opaque origins. A caller that serves
// pages under a scheme of its own, to which its web engine gives tuple origins as it does http,
// names that scheme as `tuple_scheme` below; empty names none.

// The serialisation of every opaque origin.
inline constexpr std::string_view kOpaqueOriginSerialization = "null";

class Origin {
 public:
  // An opaque origin. It carries no identity of its own, so it is same-origin with nothing.
  Origin() = default;
  // A tuple origin. `port` is null for the scheme's default port, as the URL parser leaves it.
  static Origin tuple(std::string scheme, std::string host, std::optional<std::uint16_t> port);
  // The origin of `url`: a tuple for http, https, ws, wss, ftp and `tuple_scheme` (when the URL
  // has a host); for blob, the origin of the URL its path parses as when that is http or https;
  // opaque otherwise.
  static Origin of(const Url& url, std::string_view tuple_scheme = {});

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
// The same for the origin of `url` (Origin::of with `tuple_scheme`), without building it
// (except for a blob URL).
bool same_origin(const Url& url, const Origin& origin, std::string_view tuple_scheme = {});
bool same_origin(const Url& a, const Url& b, std::string_view tuple_scheme = {});

}  // namespace vostrel::web
