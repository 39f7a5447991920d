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

  const std::string& href() const { return href_; }  // the serialisation
  std::string_view scheme() const;                   // without the ':'
  std::string_view username() const;
  std::string_view password() const;
  bool has_host() const;                      // false when the host is null
  std::string_view host() const;              // serialised host, "" when null
  std::optional<std::uint16_t> port() const;  // absent when null (or default)
  std::string_view path() const;              // serialised path, without query
  bool has_opaque_path() const;
  std::optional<std::string_view> query() const;     // without the leading '?'
  std::optional<std::string_view> fragment() const;  // without the leading '#'
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend struct UrlBuilder;
  friend struct CommonShapeParser;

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
