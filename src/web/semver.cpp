/*
 * Parses semantic-version text strictly with one forward cursor, turns a version back into text,
 * and orders versions. parse_semver moves a Reader through read_number for the three numbers,
 * expect_dot between them, then read_identifiers for the pre-release list (stopping at '+') and
 * the build list. Each helper advances the shared position and returns a failure text, which is
 * passed up unchanged. to_string rejoins the lists with append_joined, and operator<=> ranks
 * numbers, then the pre-release list, then the build list, using compare_lists and
 * compare_identifier.
 */
#include "web/semver.h"

#include <algorithm>
#include <string>

namespace vostrel::web {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Renders a character for error texts: bytes below 0x20 and from 0x7F up show as hex, so '\n'
// gives "byte 0x0a"; any other character shows in single quotes.
std::string quoted(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF];
  }
  return std::string("'") + c + "'";
}

// A cursor over the text being parsed.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // No bounds check here, so callers test at_end() first.
  char peek() const { return text[pos]; }
};

Result<std::uint64_t> read_number(Reader& in, const char* what) {
  if (in.at_end()) return err(std::string("unexpected end of input while parsing ") + what);
  if (!is_digit(in.peek())) {
    return err("unexpected character " + quoted(in.peek()) + " while parsing " + what);
  }
  const std::size_t start = in.pos;
  std::uint64_t value = 0;
  while (!in.at_end() && is_digit(in.peek())) {
    const auto digit = static_cast<std::uint64_t>(in.peek() - '0');
    // Checks before multiplying that value * 10 + digit fits. For example, value
    // 1844674407370955161 with digit 6 exceeds (UINT64_MAX - 6) / 10 = 1844674407370955160, so
    // this fails instead of wrapping.
    if (value > (UINT64_MAX - digit) / 10) {
      return err(std::string("value of ") + what + " exceeds the 64-bit range");
    }
    value = value * 10 + digit;
    ++in.pos;
  }
  // Checked after the whole run is read, so "0" passes while "01" fails.
  if (in.pos - start > 1 && in.text[start] == '0') {
    return err(std::string("invalid leading zero in ") + what);
  }
  return value;
}

Result<void> expect_dot(Reader& in, const char* after) {
  if (in.at_end()) return err(std::string("unexpected end of input after ") + after);
  if (in.peek() != '.') {
    return err("unexpected character " + quoted(in.peek()) + " after " + after);
  }
  ++in.pos;
  return {};
}

// Reads dot-separated identifiers up to the end or up to `stop` (when not 0).
Result<std::vector<std::string>> read_identifiers(Reader& in, char stop, bool pre_release) {
  const char* what = pre_release ? "pre-release identifier" : "build metadata";
  std::vector<std::string> identifiers;
  while (true) {
    const std::size_t start = in.pos;
    while (!in.at_end() && is_identifier_char(in.peek())) ++in.pos;
    const std::string_view identifier = in.text.substr(start, in.pos - start);
    // An empty segment at the end, before a dot or before the stop character (as in "1.0.0-",
    // "1.0.0-a..b" or "1.0.0-+x") is reported as empty; anything else is a character outside
    // [0-9A-Za-z-].
    if (identifier.empty()) {
      if (in.at_end() || in.peek() == '.' || in.peek() == stop) {
        return err(std::string("empty identifier segment in ") + what);
      }
      return err("unexpected character " + quoted(in.peek()) + " in " + what);
    }
    // Only numeric pre-release identifiers refuse leading zeros; a build identifier such as "001"
    // is kept as written.
    if (pre_release && identifier.size() > 1 && identifier[0] == '0' && all_digits(identifier)) {
      return err("invalid leading zero in pre-release identifier");
    }
    identifiers.emplace_back(identifier);
    // Returns with pos still on the stop character, so the caller consumes the '+'.
    if (in.at_end() || (stop != 0 && in.peek() == stop)) return identifiers;
    if (in.peek() != '.') {
      return err("unexpected character " + quoted(in.peek()) + " in " + what);
    }
    ++in.pos;
  }
}

// Compares two texts of digits by numeric value, whatever their length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // Stripping leading zeros leaves texts whose length decides magnitude. An all-zero text strips
  // to empty, so "000" and "0" have equal value. Equal lengths then compare digit by digit, which
  // works past 64 bits.
  const auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
  };
  const std::string_view va = strip(a);
  const std::string_view vb = strip(b);
  if (va.size() != vb.size()) return va.size() <=> vb.size();
  return va.compare(vb) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) {
    if (auto by_value = compare_numeric(a, b); by_value != 0) return by_value;
    return a.size() <=> b.size();  // equal value: more (leading-zero) digits rank above
  }
  // A numeric identifier ranks below an alphanumeric one.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // std::string_view::compare works on bytes as unsigned char
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  const std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  // When the shared part is equal, the shorter list ranks lower, so ["alpha"] < ["alpha", "1"].
  return a.size() <=> b.size();
}

void append_joined(std::string& out, const std::vector<std::string>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    if (i != 0) out += '.';
    out += identifiers[i];
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  // Checked up front so empty input gets its own message rather than the end-of-input one from
  // read_number.
  if (text.empty()) return err("empty string, expected a semver version");
  Reader in{text};
  SemVer version;
  auto major = read_number(in, "major version number");
  if (!major) return Error{major.error()};
  version.major = *major;
  if (auto dot = expect_dot(in, "major version number"); !dot) return Error{dot.error()};
  auto minor = read_number(in, "minor version number");
  if (!minor) return Error{minor.error()};
  version.minor = *minor;
  if (auto dot = expect_dot(in, "minor version number"); !dot) return Error{dot.error()};
  auto patch = read_number(in, "patch version number");
  if (!patch) return Error{patch.error()};
  version.patch = *patch;
  // A plain MAJOR.MINOR.PATCH ends here with both lists empty.
  if (in.at_end()) return version;

  if (in.peek() == '-') {
    ++in.pos;
    auto pre = read_identifiers(in, '+', true);
    if (!pre) return Error{pre.error()};
    version.pre_release = std::move(*pre);
    if (in.at_end()) return version;
  }
  // Whatever follows the patch number, or a finished pre-release list, can only be '+', because
  // read_identifiers stops at '+' or at the end.
  if (in.peek() != '+') {
    return err("unexpected character " + quoted(in.peek()) + " after patch version number");
  }
  ++in.pos;
  auto build = read_identifiers(in, 0, false);
  if (!build) return Error{build.error()};
  version.build = std::move(*build);
  return version;
}

std::string to_string(const SemVer& version) {
  // Identifiers are stored as written, so text that parses comes back unchanged from this.
  std::string out = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                    std::to_string(version.patch);
  if (!version.pre_release.empty()) {
    out += '-';
    append_joined(out, version.pre_release);
  }
  if (!version.build.empty()) {
    out += '+';
    append_joined(out, version.build);
  }
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A release without pre-release ranks above any pre-release of the same numbers.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Reached only when both pre-release lists are empty or both are non-empty; two empty lists
  // compare equal.
  if (auto order = compare_lists(a.pre_release, b.pre_release); order != 0) return order;
  // Build metadata: none ranks below any; the list comparison gives exactly that.
  return compare_lists(a.build, b.build);
}

}  // namespace vostrel::web
