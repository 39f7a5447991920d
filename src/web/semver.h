// Semantic versions (SemVer 2.0.0): strict parsing, text form and the update ordering.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::web {

// A semantic version. Identifiers are kept as written; numeric pre-release identifiers never
// have leading zeros (the parser refuses them), build identifiers may.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Reads `text` strictly as MAJOR.MINOR.PATCH[-PRE][+BUILD]: no blanks, no leading "v", no
// leading zeros in numbers, no empty identifiers, numbers within 64 bits.
Result<SemVer> parse_semver(std::string_view text);

// The text form: the three numbers joined by ".", then "-" and the pre-release and "+" and the
// build metadata, each only when present.
std::string to_string(const SemVer& version);

// The order in which releases are compared: numbers, then pre-release by SemVer precedence
// (none ranks above any), then build metadata, which takes part too (none ranks below any;
// numeric identifiers by value and, at equal value, more digits above; numeric below
// alphanumeric; alphanumeric by bytes; a longer list above when the shared part is equal).
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);

}  // namespace vostrel::web
