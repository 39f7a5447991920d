// WHATWG URL Standard: the basic URL parser and the URL serializer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::web {

// A parsed URL. Immutable; every accessor returns a component of the serialisation. Its origin
// is web::Origin::of (web/origin.h).
class Url {
 public:
  // Parses `input` by the basic URL parser, against `base` when given. Failures carry the
  // texts "empty host", "invalid international domain name", "invalid port number",
  // "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
  // "relative URL without a base" and "URLs more than 4 GB are not supported"; a relative
  // input against a base with an opaque path fails with "relative URL with an opaque-path base".
  // Thread-safe; each thread reuses one scratch record, so a parse allocates little.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // Inline: the command gate reads the scheme, host and port of every caller.
  const std::string& href() const { return href_; }                 // the serialisation
  std::string_view scheme() const { return part(0, scheme_end_); }  // without the ':'
  std::string_view username() const { return part(username_begin_, username_end_); }
  std::string_view password() const { return part(password_begin_, password_end_); }
  bool has_host() const { return has_host_; }  // false when the host is null
  // Serialised host, "" when null.
  std::string_view host() const { return part(host_begin_, host_end_); }
  // Absent when null (or default).
  std::optional<std::uint16_t> port() const { return port_; }
  // Serialised path, without query.
  std::string_view path() const { return part(path_begin_, path_end_); }
  bool has_opaque_path() const { return opaque_path_; }
  // Without the leading '?'.
  std::optional<std::string_view> query() const {
    if (!has_query_) return std::nullopt;
    return part(query_begin_, query_end_);
  }
  // Without the leading '#'.
  std::optional<std::string_view> fragment() const {
    if (!has_fragment_) return std::nullopt;
    return std::string_view(href_).substr(fragment_begin_);
  }
  bool is_special() const { return special_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend struct UrlBuilder;
  friend struct CommonShapeParser;

  // The bytes [begin, end) of the serialisation.
  std::string_view part(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }

  std::string href_;
  // Offsets of the components inside href_: the scheme ends at scheme_end_ (the ':'); the
  // user name, password and host are [begin, end) ranges (empty when absent); the path runs
  // from path_begin_ to path_end_; query_begin_ and fragment_begin_ point after '?' and '#'.
  std::uint32_t scheme_end_ = 0, username_begin_ = 0, username_end_ = 0, password_begin_ = 0,
                password_end_ = 0, host_begin_ = 0, host_end_ = 0, path_begin_ = 0, path_end_ = 0,
                query_begin_ = 0, query_end_ = 0, fragment_begin_ = 0;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false, opaque_path_ = false, has_query_ = false, has_fragment_ = false,
       special_ = false;
};

// Whether `scheme` is special (ftp, file, http, https, ws, wss), and its default port: none for
// file and for a scheme that is not special.
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> special_default_port(std::string_view scheme);

// The host parser on its own: parses `input` as a host of a special URL (`special` true) or
// as an opaque host, and returns the serialised host. Same failure texts as Url::parse.
Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace vostrel::web
