// The URL parser on arbitrary bytes: the input alone, and a second part parsed against it as a
// base (the parts are split at the first NUL byte). A parsed URL's serialisation parses back to
// itself, its parts make up the serialisation and are ASCII without line breaks, and the host
// parser never crashes. Whatever the one-pass path for common URLs takes, it answers as the state
// machine does, component by component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/origin.h"
#include "web/url.h"
#include "web/url_common_shape.h"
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

bool same_components(const Url& a, const Url& b) {
  return a.href() == b.href() && a.scheme() == b.scheme() && a.username() == b.username() &&
         a.password() == b.password() && a.has_host() == b.has_host() && a.host() == b.host() &&
         a.port() == b.port() && a.path() == b.path() &&
         a.has_opaque_path() == b.has_opaque_path() && a.query() == b.query() &&
         a.fragment() == b.fragment() && a.is_special() == b.is_special();
}

// The one-pass path, where it takes `input`, against the state machine with and without `base`.
void check_paths_agree(std::string_view input, const Url* base) {
  const auto fast = vostrel::web::url_detail::parse_common_shape(input);
  if (!fast) return;
  for (const Url* b : {static_cast<const Url*>(nullptr), base}) {
    const auto general = vostrel::web::url_detail::parse_by_state_machine(input, b);
    check(general.ok(), "the state machine parses what the one pass takes", fast->href());
    check(same_components(*fast, *general), "the one pass answers as the state machine",
          fast->href());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = vostrel::fuzz::text_of(data, size);
  const std::string_view first = vostrel::fuzz::next_part(rest);
  const auto base = Url::parse(first);
  if (base.ok()) check_url(base.value());
  check_paths_agree(first, nullptr);
  (void)vostrel::web::parse_host(first, true);
  (void)vostrel::web::parse_host(first, false);
  if (base.ok() && !rest.empty()) {
    const auto relative = Url::parse(rest, &base.value());
    if (relative.ok()) check_url(relative.value());
    check_paths_agree(rest, &base.value());
  }
  return 0;
}
