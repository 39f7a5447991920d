// Origin patterns of command grants: URL Pattern constructor strings such as
// "https://*.example.com" or "http://localhost:3000", compiled once and tested against the
// parsed URL of each calling page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A compiled URL pattern: the eight component pattern texts as compiled, after defaults ("*" for
// what the text leaves out), and the eight compiled components. The texts and the components'
// fixed texts share one character buffer (a fixed text already found in it is not stored again),
// held inside the object while it is short, as the access table's patterns are: such a pattern is
// one allocation. Only a component of the general shape keeps its parts in a block of its own.
class CompiledUrlPattern {
 public:
  // Takes the parts of the general components out of `components`.
  CompiledUrlPattern(const std::array<std::string_view, kUrlPatternComponentCount>& texts,
                     std::array<url_pattern::Component, kUrlPatternComponentCount>& components);
  // Never moved: the buffer pointer may point into the object itself.
  CompiledUrlPattern(const CompiledUrlPattern&) = delete;
  CompiledUrlPattern& operator=(const CompiledUrlPattern&) = delete;

  std::string_view text(UrlPatternComponent which) const noexcept {
    const auto i = static_cast<std::size_t>(which);
    return {chars_ + text_bounds_[i], text_bounds_[i + 1] - text_bounds_[i]};
  }
  std::array<std::string, kUrlPatternComponentCount> texts() const;

  url_pattern::Component::Shape shape(UrlPatternComponent which) const noexcept {
    return shapes_[static_cast<std::size_t>(which)];
  }
  // The text of an exact component, the tail of "anything, then fixed text"; empty otherwise.
  std::string_view fixed(UrlPatternComponent which) const noexcept {
    const Fixed& fixed = fixed_[static_cast<std::size_t>(which)];
    return {chars_ + fixed.at, fixed.size};
  }
  url_pattern::ComponentView component(UrlPatternComponent which) const noexcept {
    const auto i = static_cast<std::size_t>(which);
    return {shapes_[i], delimiters_[i], fixed(which), general_ ? &(*general_)[i] : nullptr};
  }

  // The same texts and the same components, shape, fixed text, delimiter and parts alike.
  friend bool operator==(const CompiledUrlPattern& a, const CompiledUrlPattern& b) noexcept;

 private:
  static constexpr std::size_t kInlineChars = 40;
  const char* chars_;  // inline_ or spilled_
  std::array<std::uint32_t, kUrlPatternComponentCount + 1> text_bounds_;  // text i: [i, i + 1)
  struct Fixed {
    std::uint32_t at, size;
  };
  std::array<Fixed, kUrlPatternComponentCount> fixed_;
  std::array<url_pattern::Component::Shape, kUrlPatternComponentCount> shapes_;
  std::array<char, kUrlPatternComponentCount> delimiters_;
  // Present only when some component has the general shape.
  std::unique_ptr<std::array<std::vector<url_pattern::Part>, kUrlPatternComponentCount>> general_;
  std::unique_ptr<char[]> spilled_;  // the buffer, when it does not fit inline
  char inline_[kInlineChars];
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
