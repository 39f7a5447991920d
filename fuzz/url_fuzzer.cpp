// The URL parser on arbitrary bytes: the input alone, and a second part parsed against it as a
// base (the parts are split at the first NUL byte). A parsed URL's serialisation parses back to
// itself, its parts make up the serialisation and are ASCII without line breaks, and the host
// parser never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/origin.h"
#include "web/url.h"
#include "web/url_parts.h"

namespace {

using vostrel::fuzz::check;
using vostrel::web::Url;

// What the origin-pattern matcher relies on: no part of a parsed URL holds a byte outside
// ASCII, a CR or an LF.
bool ascii_without_line_breaks(std::string_view part) {
  for (const char ch : part) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x80 || byte == '\n' || byte == '\r') return false;
  }
  return true;
}

void check_url(const Url& url) {
  const auto again = Url::parse(url.href());
  check(again.ok(), "a serialisation parses", url.href());
  check(again->href() == url.href(), "a serialisation parses to itself", url.href());
  check(vostrel::web::testing::href_from_parts(url) == url.href(),
        "the parts make up the serialisation", url.href());
  for (const std::string_view part :
       {url.scheme(), url.username(), url.password(), url.host(), url.path(),
        url.query().value_or(""), url.fragment().value_or("")}) {
    check(ascii_without_line_breaks(part), "every part is ASCII without line breaks", url.href());
  }
  // Its origin serialises, and an origin is always the same origin as its own URL.
  const auto origin = vostrel::web::Origin::of(url);
  check(origin.is_opaque() || vostrel::web::same_origin(url, origin),
        "a URL is same origin as its origin", url.href());
  (void)origin.serialization();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = vostrel::fuzz::text_of(data, size);
  const std::string_view first = vostrel::fuzz::next_part(rest);
  const auto base = Url::parse(first);
  if (base.ok()) check_url(base.value());
  (void)vostrel::web::parse_host(first, true);
  (void)vostrel::web::parse_host(first, false);
  if (base.ok() && !rest.empty()) {
    const auto relative = Url::parse(rest, &base.value());
    if (relative.ok()) check_url(relative.value());
  }
  return 0;
}
