// One component of a URL pattern (protocol, hostname, pathname, ...): its pattern text parsed
// into parts, and a matcher equivalent to the anchored, case-sensitive regular expression
// that those parts stand for. Groups with a custom regular expression are not supported; the
// named groups, "*" wildcards, "{...}" groups and the "?", "*", "+" modifiers are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vostrel::web::url_pattern {

enum class PartType { kFixedText, kSegmentWildcard, kFullWildcard };
enum class PartModifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type = PartType::kFixedText;
  PartModifier modifier = PartModifier::kNone;
  std::string value;  // the canonical text of a fixed-text part
  std::string name;   // group name of a wildcard part ("0", "1", ... when unnamed)
  std::string prefix, suffix;

  bool operator==(const Part&) const = default;
};

// Options per component: the delimiter that a segment wildcard does not cross, and the
// prefix that an unbraced group takes from the character just before it. 0 means none.
struct ComponentOptions {
  char delimiter = 0;
  char prefix = 0;
};

inline constexpr ComponentOptions kDefaultOptions{};
inline constexpr ComponentOptions kHostnameOptions{'.', 0};
inline constexpr ComponentOptions kPathnameOptions{'/', '/'};

// Canonicalises the fixed text of a component the way the URL parser would.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const ComponentOptions& options,
                                               const EncodingCallback& encode);

struct Component {
  // The common shapes get a direct test; the rest go through the general matcher.
  enum class Shape : std::uint8_t {
    kAnything,           // "*"
    kExact,              // fixed text only
    kAnythingThenFixed,  // "*" followed by fixed text, e.g. "*.example.com"
    kGeneral,
  };
  Shape shape = Shape::kExact;
  std::string fixed;        // the text of kExact, the tail of kAnythingThenFixed
  std::vector<Part> parts;  // kGeneral only: what the general matcher walks
  char delimiter = 0;
};

// What the matchers read of a component, wherever it is stored: a compiled origin pattern keeps
// its components' texts in one buffer of its own (web::CompiledUrlPattern) and hands out views.
struct ComponentView {
  Component::Shape shape = Component::Shape::kExact;
  char delimiter = 0;
  std::string_view fixed;
  const std::vector<Part>* parts = nullptr;  // kGeneral only; never null then

  ComponentView() = default;
  ComponentView(Component::Shape shape_, char delimiter_, std::string_view fixed_,
                const std::vector<Part>* parts_) noexcept
      : shape(shape_), delimiter(delimiter_), fixed(fixed_), parts(parts_) {}
  ComponentView(const Component& component) noexcept  // NOLINT: implicit
      : shape(component.shape),
        delimiter(component.delimiter),
        fixed(component.fixed),
        parts(&component.parts) {}
};

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const ComponentOptions& options);

// True when the whole `text` matches. Never allocates.
bool component_matches(ComponentView component, std::string_view text) noexcept;

// The same for a text that holds no line terminator (CR, LF, U+2028, U+2029), as no component
// of a parsed URL does: "*" then matches without reading the text. Inline, since the gate tests
// several components of each caller's URL against each grant.
inline bool component_matches_terminator_free(ComponentView component,
                                              std::string_view text) noexcept {
  switch (component.shape) {
    case Component::Shape::kAnything:
      return true;
    case Component::Shape::kExact:
      return text == component.fixed;
    case Component::Shape::kAnythingThenFixed:
      return text.ends_with(component.fixed);
    case Component::Shape::kGeneral:
      break;
  }
  return component_matches(component, text);
}

}  // namespace vostrel::web::url_pattern
