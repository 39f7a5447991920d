// Origin patterns of command grants: URL Pattern constructor strings such as
// "https://*.example.com" or "http://localhost:3000", compiled once and tested against the
// parsed URL of each calling page.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "web/url.h"
#include "web/url_pattern_component.h"

namespace vostrel::web {

// The eight components of a URL pattern, in their fixed order.
enum class UrlPatternComponent {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
};
inline constexpr std::size_t kUrlPatternComponentCount = 8;

struct CompiledUrlPattern {
  // The component pattern texts as compiled, after defaults ("*" for what the text leaves out).
  std::array<std::string, kUrlPatternComponentCount> texts;
  std::array<url_pattern::Component, kUrlPatternComponentCount> components;
};

struct OriginPattern {
  std::string pattern_text;  // the origin text, unchanged
  // Shared by every copy of the pattern, never copied itself.
  std::shared_ptr<const CompiledUrlPattern> compiled_pattern;
};

// Parses `text` as a URL Pattern constructor string without a base URL. An empty or absent
// search or hash becomes "*"; so does an absent or empty pathname or one that is exactly "/".
// Components that the text leaves out become "*"; a special scheme's default port becomes
// empty. Fails when the text is not a valid constructor string, has no protocol, or one of its
// components does not compile.
Result<OriginPattern> parse_origin_pattern(std::string_view text);

// True when each of the URL's eight components matches. Never fails; allocates only for a
// component outside the common shapes matched against a long text (url_pattern::Component).
bool origin_pattern_matches(const OriginPattern& pattern, const Url& url) noexcept;

// Parses `url_text` first; a text that is not a valid URL matches nothing. Allocates.
bool origin_pattern_matches_text(const OriginPattern& pattern, std::string_view url_text);

}  // namespace vostrel::web
