// The origin-pattern parser on arbitrary texts, and a parsed pattern tested against a URL: the
// input is the pattern text and a URL text, split at the first NUL byte. Matching a parsed URL
// and matching its text agree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "web/origin_pattern.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  std::string_view rest = fuzz::text_of(data, size);
  const std::string_view text = fuzz::next_part(rest);
  const auto pattern = web::parse_origin_pattern(text);
  if (!pattern.ok()) return 0;
  fuzz::check(pattern->pattern_text == text, "the pattern keeps its text", text);
  const auto url = web::Url::parse(rest);
  const bool by_text = web::origin_pattern_matches_text(pattern.value(), rest);
  if (!url.ok()) {
    fuzz::check(!by_text, "a text that is not a URL matches nothing", rest);
    return 0;
  }
  fuzz::check(web::origin_pattern_matches(pattern.value(), url.value()) == by_text,
              "matching the URL and its text agree", rest);
  return 0;
}
