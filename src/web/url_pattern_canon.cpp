/*
 * Canonicalises the fixed text of each URL pattern component by placing it in a full URL around a
 * dummy host, parsing that with Url::parse and reading back just that component, so the result is
 * what the URL parser would write in place. protect escapes the component's own percent-encode set
 * first, so the surrounding URL is neither cut short nor trimmed, and parse_dummy turns a parse
 * failure into a message naming the component. The hostname goes to parse_host directly. The port,
 * IPv6 hostname and opaque pathname are checked or escaped by hand, with no parse.
 */
#include "web/url_pattern_canon.h"

#include <utility>

#include "web/percent_encoding.h"
#include "web/url.h"

namespace vostrel::web::url_pattern {
namespace {

// Parsed in a full URL after a fixed head. The URL parser drops tabs and newlines anywhere and
// trims leading and trailing spaces and controls of a whole input; parsing one component on its
// own trims nothing. Writing the component's own percent-encode set as escapes first gives the
// same result as parsing the component alone: the parser would escape those bytes anyway, and
// the set holds spaces, controls and every character that would end the component.
std::string protect(std::string_view value, EncodeSet set) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // Tabs and newlines are dropped here because the parser drops them anywhere; escaping them
    // instead would leave "%09"-style bytes the parser never writes.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    append_percent_encoded(out, static_cast<unsigned char>(c), set);
  }
  return out;
}

Result<Url> parse_dummy(const std::string& input, std::string_view what) {
  // No base is passed, so every caller builds an absolute input with a scheme and a host.
  Result<Url> url = Url::parse(input);
  if (!url) {
    std::string message = "invalid ";
    message += what;
    message += " in URL pattern: ";
    message += url.error();
    return err(std::move(message));
  }
  return url;
}

// Wrapped around each component that needs a full URL; it never appears in a result, since each
// caller reads back only its own component.
constexpr std::string_view kDummyHost = "dummy.invalid";

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input(value);
  input += "://";
  input += kDummyHost;
  input += '/';
  Result<Url> url = parse_dummy(input, "protocol");
  if (!url) return err(url.error());
  std::string scheme(url->scheme());
  std::string lowered(value);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (scheme != lowered) return err("invalid protocol in URL pattern: " + std::string(value));
  return scheme;
}

Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input =
      "https://" + protect(value, EncodeSet::kUserinfo) + "@" + std::string(kDummyHost) + "/";
  Result<Url> url = parse_dummy(input, "username");
  if (!url) return err(url.error());
  return std::string(url->username());
}

Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input =
      "https://u:" + protect(value, EncodeSet::kUserinfo) + "@" + std::string(kDummyHost) + "/";
  Result<Url> url = parse_dummy(input, "password");
  if (!url) return err(url.error());
  return std::string(url->password());
}

Result<std::string> canonicalize_hostname(std::string_view value, bool special) {
  if (value.empty()) return std::string();
  Result<std::string> host = parse_host(value, special);
  if (!host) return err("invalid hostname in URL pattern: " + host.error());
  return std::move(host).value();
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  // Only hex digits, brackets and ':' pass, and letters are lower-cased: "[::FFFF]" gives
  // "[::ffff]". An empty value gives an empty result from the loop.
  std::string result;
  for (const char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return err("invalid IPv6 hostname in URL pattern: " + std::string(value));
    }
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

Result<std::string> canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  unsigned long number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return err("invalid port in URL pattern: " + std::string(value));
    // Checking after each digit stops the number before it can overflow. to_string drops leading
    // zeros, so "0080" gives "80".
    number = number * 10 + static_cast<unsigned long>(c - '0');
    if (number > 65535) return err("invalid port in URL pattern: " + std::string(value));
  }
  return std::to_string(number);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A value without a leading '/' gets the head "/-" joined to its first segment, so the parser
  // sees an absolute path; the two bytes are cut from the result below. For example, "foo" is
  // parsed as "/-foo" and comes back as "foo".
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += value;
  const std::string input =
      "https://" + std::string(kDummyHost) + protect(modified, EncodeSet::kPath);
  Result<Url> url = parse_dummy(input, "pathname");
  if (!url) return err(url.error());
  std::string path(url->path());
  // The min keeps the erase in range when the parsed path is shorter than two bytes.
  if (!leading_slash) path.erase(0, std::min<std::size_t>(2, path.size()));
  return path;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  // An opaque path is not parsed: tabs and newlines are dropped and only the C0 control set is
  // escaped.
  return protect(value, EncodeSet::kC0Control);
}

Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input =
      "https://" + std::string(kDummyHost) + "/?" + protect(value, EncodeSet::kSpecialQuery);
  Result<Url> url = parse_dummy(input, "search");
  if (!url) return err(url.error());
  return std::string(url->query().value_or(""));
}

Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string input =
      "https://" + std::string(kDummyHost) + "/#" + protect(value, EncodeSet::kFragment);
  Result<Url> url = parse_dummy(input, "hash");
  if (!url) return err(url.error());
  return std::string(url->fragment().value_or(""));
}

}  // namespace vostrel::web::url_pattern
