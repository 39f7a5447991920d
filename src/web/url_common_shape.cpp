#include "web/url_common_shape.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"
#include "web/url_dots.h"

namespace vostrel::web {
namespace {

// What each byte may be in a URL of the common shape, one bit per place. A byte outside a place's
// set sends the input to the state machine: it would end the component in a way the common
// shape does not cover, or be percent-encoded, trimmed or dropped there.
enum Place : std::uint8_t {
  kSchemeByte = 1u << 0,        // letters, digits, '+', '-', '.'
  kHostByte = 1u << 1,          // letters, digits, '-', '.', '_'
  kPathByte = 1u << 2,          // printable ASCII but the path set, '\', '?' and '#'
  kQueryByte = 1u << 3,         // printable ASCII but the query set (with '#')
  kSpecialQueryByte = 1u << 4,  // the same without '\''
  kFragmentByte = 1u << 5,      // printable ASCII but the fragment set
};

struct PlaceTable {
  std::uint8_t bits[256] = {};
  constexpr PlaceTable() {
    for (int c = 0x21; c < 0x7F; ++c) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool digit = c >= '0' && c <= '9';
      std::uint8_t b = 0;
      if (letter || digit || c == '+' || c == '-' || c == '.') b |= kSchemeByte;
      if (letter || digit || c == '-' || c == '.' || c == '_') b |= kHostByte;
      const bool quote_or_angle = c == '"' || c == '<' || c == '>';
      if (!quote_or_angle && c != '#' && c != '?' && c != '^' && c != '`' && c != '{' && c != '}' &&
          c != '\\') {
        b |= kPathByte;
      }
      if (!quote_or_angle && c != '#') b |= kQueryByte;
      if (!quote_or_angle && c != '#' && c != '\'') b |= kSpecialQueryByte;
      if (!quote_or_angle && c != '`') b |= kFragmentByte;
      bits[c] = b;
    }
  }
};
constexpr PlaceTable kPlaces{};

bool in_place(char c, Place place) {
  return (kPlaces.bits[static_cast<unsigned char>(c)] & place) != 0;
}

constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a special URL's lower-cased host `host` is taken as it is: its last label (less one
// trailing dot) cannot be read as a number, or the whole host is four decimal numbers of at
// most 255 without leading zeros, which is how an IPv4 address serialises.
bool host_is_final(std::string_view host) {
  std::string_view last = host;
  if (!last.empty() && last.back() == '.') last.remove_suffix(1);
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos) last.remove_prefix(dot + 1);
  if (last.empty() || !is_digit(last.front())) return true;
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    unsigned value = 0;
    while (i < host.size() && is_digit(host[i]) && i - start < 3) {
      value = value * 10 + static_cast<unsigned>(host[i] - '0');
      ++i;
    }
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && host[start] == '0')) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

}  // namespace

struct CommonShapeParser {
  static std::optional<Url> parse(std::string_view in);
};

std::optional<Url> CommonShapeParser::parse(std::string_view in) {
  const std::size_t n = in.size();
  const char* const s = in.data();

  // Scheme, then "//".
  std::size_t i = 0;
  if (n == 0 || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
    return std::nullopt;
  }
  while (i < n && in_place(s[i], kSchemeByte)) ++i;
  const std::size_t scheme_end = i;
  if (n - i < 4 || s[i] != ':' || s[i + 1] != '/' || s[i + 2] != '/') return std::nullopt;

  // The serialisation is never longer than the input and a '/' for an empty special path. It
  // is written into a buffer the thread keeps, so that an input declined half-way has cost no
  // allocation, and copied into the URL once it is whole.
  constexpr std::size_t kKeep = 64 * 1024;
  thread_local std::string scratch;
  if (scratch.capacity() > kKeep) std::string().swap(scratch);
  scratch.resize(n + 1);
  char* const o = scratch.data();
  for (std::size_t k = 0; k < scheme_end; ++k) o[k] = to_lower(s[k]);
  const std::string_view scheme(o, scheme_end);
  const bool special = is_special_scheme(scheme);
  if (scheme == "file") return std::nullopt;
  o[scheme_end] = ':';
  o[scheme_end + 1] = '/';
  o[scheme_end + 2] = '/';
  std::size_t w = scheme_end + 3;  // where the next byte of the serialisation goes
  i = w;

  // Host: a special URL's is lower-cased; an opaque host keeps its case.
  const std::size_t host_begin = w;
  if (special) {
    while (i < n && in_place(s[i], kHostByte)) o[w++] = to_lower(s[i++]);
  } else {
    while (i < n && in_place(s[i], kHostByte)) o[w++] = s[i++];
  }
  if (w == host_begin) return std::nullopt;
  if (i < n && s[i] != '/' && s[i] != '?' && s[i] != '#' && s[i] != ':') return std::nullopt;
  const std::size_t host_end = w;
  if (special && !host_is_final(std::string_view(o + host_begin, host_end - host_begin))) {
    return std::nullopt;
  }

  // Port: digits up to the path; none, or the scheme's default, leaves no port.
  std::optional<std::uint16_t> port;
  if (i < n && s[i] == ':') {
    ++i;
    std::uint32_t value = 0;
    const std::size_t digits_begin = i;
    while (i < n && is_digit(s[i])) {
      value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
      if (value > 65535) return std::nullopt;
      ++i;
    }
    if (i < n && s[i] != '/' && s[i] != '?' && s[i] != '#') return std::nullopt;
    if (i > digits_begin && special_default_port(scheme) != value) {
      port = static_cast<std::uint16_t>(value);
      char digits[5];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      o[w++] = ':';
      while (count > 0) o[w++] = digits[--count];
    }
  }

  // Path: segments without dot segments; a special URL's path is at least "/".
  const std::size_t path_begin = w;
  if (i < n && s[i] == '/') {
    std::size_t segment = i + 1;
    o[w++] = s[i++];
    while (true) {
      while (i < n && in_place(s[i], kPathByte) && s[i] != '/') o[w++] = s[i++];
      const std::size_t length = i - segment;
      if (length > 0 && length <= 6 && (s[segment] == '.' || s[segment] == '%')) {
        const std::string_view text(s + segment, length);
        if (url_detail::is_single_dot(text) || url_detail::is_double_dot(text)) {
          return std::nullopt;
        }
      }
      if (i == n || s[i] != '/') break;
      o[w++] = s[i++];
      segment = i;
    }
    if (i < n && s[i] != '?' && s[i] != '#') return std::nullopt;
  } else if (special) {
    o[w++] = '/';
  }
  const std::size_t path_end = w;

  // Query and fragment, each taken whole.
  bool has_query = false, has_fragment = false;
  std::size_t query_begin = w, query_end = w;
  if (i < n && s[i] == '?') {
    has_query = true;
    o[w++] = s[i++];
    query_begin = w;
    const Place place = special ? kSpecialQueryByte : kQueryByte;
    while (i < n && in_place(s[i], place)) o[w++] = s[i++];
    if (i < n && s[i] != '#') return std::nullopt;
    query_end = w;
  }
  std::size_t fragment_begin = w;
  if (i < n) {  // a '#': anything else ended a component above
    has_fragment = true;
    o[w++] = s[i++];
    fragment_begin = w;
    while (i < n && in_place(s[i], kFragmentByte)) o[w++] = s[i++];
    if (i < n) return std::nullopt;
  }
  Url url;
  url.href_.assign(o, w);

  const auto at = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
  url.scheme_end_ = at(scheme_end);
  url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
      url.host_begin_ = at(host_begin);
  url.host_end_ = at(host_end);
  url.path_begin_ = at(path_begin);
  url.path_end_ = at(path_end);
  url.query_begin_ = at(query_begin);
  url.query_end_ = at(query_end);
  url.fragment_begin_ = at(fragment_begin);
  url.port_ = port;
  url.has_host_ = true;
  url.opaque_path_ = false;
  url.has_query_ = has_query;
  url.has_fragment_ = has_fragment;
  url.special_ = special;
  return url;
}

std::optional<Url> url_detail::parse_common_shape(std::string_view input) {
  return CommonShapeParser::parse(input);
}

}  // namespace vostrel::web
