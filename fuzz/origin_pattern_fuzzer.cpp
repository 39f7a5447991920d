// The origin-pattern parser on arbitrary texts, and a parsed pattern tested against a URL: the
// input is the pattern text and a URL text, split at the first NUL byte. The parser's one pass for
// the common shape and its general path give the same compiled pattern. Matching a parsed URL
// and matching its text agree, and so does testing each component of the URL in full.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/origin_pattern.h"
#include "web/origin_pattern_shape.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  std::string_view rest = fuzz::text_of(data, size);
  const std::string_view text = fuzz::next_part(rest);
  const auto pattern = web::parse_origin_pattern(text);
  // The one pass for the common shape compiles what it takes exactly as the general path does,
  // and the parser answers as the general path, errors and all.
  const auto general = web::origin_pattern_detail::compile_in_general(text);
  fuzz::check(pattern.ok() == general.ok(), "the parser answers as the general path", text);
  if (!pattern.ok()) {
    fuzz::check(pattern.error() == general.error(), "the same error as the general path", text);
    return 0;
  }
  fuzz::check(*pattern->compiled_pattern == *general->compiled_pattern,
              "the same compiled pattern as the general path", text);
  if (const auto common = web::origin_pattern_detail::compile_common_shape(text)) {
    fuzz::check(*common->compiled_pattern == *general->compiled_pattern,
                "the common shape compiles as the general path", text);
  }
  fuzz::check(pattern->pattern_text == text, "the pattern keeps its text", text);
  const auto url = web::Url::parse(rest);
  const bool by_text = web::origin_pattern_matches_text(pattern.value(), rest);
  if (!url.ok()) {
    fuzz::check(!by_text, "a text that is not a URL matches nothing", rest);
    return 0;
  }
  fuzz::check(web::origin_pattern_matches(pattern.value(), url.value()) == by_text,
              "matching the URL and its text agree", rest);
  // The matcher skips what a URL's parts cannot hold; every component tested on its own, line
  // terminators and all, gives the same answer.
  const web::CompiledUrlPattern& compiled = *pattern->compiled_pattern;
  const auto fits = [&](web::UrlPatternComponent which, std::string_view part) {
    return web::url_pattern::component_matches(compiled.component(which), part);
  };
  const std::string port = url->port() ? std::to_string(*url->port()) : std::string();
  const bool each = fits(web::UrlPatternComponent::kProtocol, url->scheme()) &&
                    fits(web::UrlPatternComponent::kUsername, url->username()) &&
                    fits(web::UrlPatternComponent::kPassword, url->password()) &&
                    fits(web::UrlPatternComponent::kHostname, url->host()) &&
                    fits(web::UrlPatternComponent::kPort, port) &&
                    fits(web::UrlPatternComponent::kPathname, url->path()) &&
                    fits(web::UrlPatternComponent::kSearch, url->query().value_or("")) &&
                    fits(web::UrlPatternComponent::kHash, url->fragment().value_or(""));
  fuzz::check(each == by_text, "the matcher agrees with each component tested in full", rest);
  return 0;
}
