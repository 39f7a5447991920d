// The label-pattern (glob) parser on arbitrary texts, and a compiled pattern matched against a
// label: the input is the pattern text and the label, split at the first NUL byte. A pattern
// without wildcards matches exactly its own text, and "*" after any pattern still matches what
// the pattern matched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/glob.h"

namespace {

bool plain_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '*' || c == '?' || c == '[') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  std::string_view rest = fuzz::text_of(data, size);
  const std::string_view text = fuzz::next_part(rest);
  const std::string_view label = rest;
  const auto pattern = web::parse_label_pattern(text);
  if (!pattern.ok()) return 0;
  const bool matched = web::label_pattern_matches(pattern.value(), label);
  if (plain_ascii(text) && plain_ascii(label)) {
    fuzz::check(matched == (text == label), "a plain pattern matches its own text", text);
  }
  if (matched && !text.ends_with('*')) {
    const auto wider = web::parse_label_pattern(std::string(text) + "*");
    if (wider.ok()) {
      fuzz::check(web::label_pattern_matches(wider.value(), label),
                  "a trailing star keeps every match", text);
    }
  }
  return 0;
}
