/*
 * Compiles origin pattern text and matches URLs against it. A text goes first to the common-shape
 * compiler and, when that declines it, through the URL pattern constructor-string parser, which
 * fills defaults and compiles each component with its own canonicaliser. CompiledUrlPattern packs
 * every component's pattern text and fixed text into one character buffer, inline or on the heap,
 * and keeps offsets into it together with each component's shape. Only components of the general
 * shape keep their parsed parts. Matching tests the URL's components one by one against those
 * shapes and stops at the first that does not fit.
 */
#include "web/origin_pattern.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "web/origin_pattern_shape.h"
#include "web/url_pattern_canon.h"
#include "web/url_pattern_constructor.h"

namespace vostrel::web {
namespace {

using url_pattern::Component;
using url_pattern::ComponentOptions;
using url_pattern::EncodingCallback;

constexpr std::size_t index_of(UrlPatternComponent c) { return static_cast<std::size_t>(c); }

// A hostname pattern that is written as a bracketed IPv6 address.
bool is_ipv6_hostname(std::string_view text) {
  if (text.size() < 2) return false;
  // The bracket may be literal, open a group ("{["), or be escaped ("\["); anything shorter than
  // two characters is never taken as IPv6.
  return text[0] == '[' || text.starts_with("{[") || text.starts_with("\\[");
}

bool matches_special_scheme(const Component& protocol) {
  // The protocol counts as special when its compiled pattern matches at least one special scheme,
  // not only when its text names one.
  for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (url_pattern::component_matches(protocol, scheme)) return true;
  }
  return false;
}

// The general matcher, out of line: building its view inside the gate's test of the common
// shapes would cost that test registers and stack on every call.
[[gnu::noinline]] bool general_component_fits(const CompiledUrlPattern& compiled,
                                              UrlPatternComponent which,
                                              std::string_view text) noexcept {
  return url_pattern::component_matches(compiled.component(which), text);
}

}  // namespace

CompiledUrlPattern::CompiledUrlPattern(
    const std::array<std::string_view, kUrlPatternComponentCount>& texts,
    std::array<Component, kUrlPatternComponentCount>& components) {
  // Sized for the worst case, in which no fixed text is found inside what is already stored; it
  // stays inline when that total fits kInlineChars.
  std::size_t most = 0;
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    most += texts[i].size() + components[i].fixed.size();
  }
  char* chars = inline_;
  if (most > kInlineChars) {
    spilled_ = std::make_unique<char[]>(most);
    chars = spilled_.get();
  }
  chars_ = chars;
  std::size_t used = 0;
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    text_bounds_[i] = static_cast<std::uint32_t>(used);
    if (!texts[i].empty()) std::memcpy(chars + used, texts[i].data(), texts[i].size());
    used += texts[i].size();
  }
  // Texts lie back to back, and text i runs from text_bounds_[i] to text_bounds_[i + 1], which is
  // why there is one bound more than there are components.
  text_bounds_[kUrlPatternComponentCount] = static_cast<std::uint32_t>(used);
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    Component& component = components[i];
    const std::string& fixed = component.fixed;
    // Fixed text already present in the buffer is shared by offset and not copied: with the texts
    // holding "x.abc", a fixed "abc" points at offset 2. Empty fixed text gets offset 0.
    std::size_t at = fixed.empty() ? 0 : std::string_view(chars, used).find(fixed);
    if (at == std::string_view::npos) {
      at = used;
      std::memcpy(chars + used, fixed.data(), fixed.size());
      used += fixed.size();
    }
    fixed_[i] = Fixed{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(fixed.size())};
    shapes_[i] = component.shape;
    delimiters_[i] = component.delimiter;
    // Only general components keep their parts, moved out of `components`. The array of part lists
    // is allocated on the first such component, so a pattern made only of common shapes carries
    // none.
    if (component.shape == Component::Shape::kGeneral) {
      if (!general_) {
        general_ = std::make_unique<
            std::array<std::vector<url_pattern::Part>, kUrlPatternComponentCount>>();
      }
      (*general_)[i] = std::move(component.parts);
    }
  }
}

std::array<std::string, kUrlPatternComponentCount> CompiledUrlPattern::texts() const {
  std::array<std::string, kUrlPatternComponentCount> out;
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    out[i] = std::string(text(static_cast<UrlPatternComponent>(i)));
  }
  return out;
}

bool operator==(const CompiledUrlPattern& a, const CompiledUrlPattern& b) noexcept {
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    const auto which = static_cast<UrlPatternComponent>(i);
    const url_pattern::ComponentView x = a.component(which), y = b.component(which);
    // Part lists are compared only for the general shape, and both sides must have them.
    const bool same_parts = x.shape != Component::Shape::kGeneral ||
                            (x.parts != nullptr && y.parts != nullptr && *x.parts == *y.parts);
    if (a.text(which) != b.text(which) || x.shape != y.shape || x.delimiter != y.delimiter ||
        x.fixed != y.fixed || !same_parts) {
      return false;
    }
  }
  return true;
}

Result<OriginPattern> parse_origin_pattern(std::string_view text) {
  // Text the common-shape compiler declines goes through the full URL pattern parser.
  if (std::optional<OriginPattern> common = origin_pattern_detail::compile_common_shape(text)) {
    return std::move(*common);
  }
  return origin_pattern_detail::compile_in_general(text);
}

Result<OriginPattern> origin_pattern_detail::compile_in_general(std::string_view text) {
  Result<url_pattern::UrlPatternInit> parsed = url_pattern::parse_constructor_string(text);
  if (!parsed) return err(parsed.error());
  url_pattern::UrlPatternInit& init = *parsed;
  // Without a protocol the constructor string is relative, and an origin pattern has no base URL
  // to resolve it against.
  if (!init.protocol) {
    return err("invalid origin pattern `" + std::string(text) +
               "`: a pattern without a protocol needs a base URL");
  }

  // This system's defaults: any query, any fragment, and any path unless one is spelled out.
  // (emplace rather than assignment: GCC 12 at -O3 warns wrongly on assigning a literal here)
  if (!init.search || init.search->empty()) init.search.emplace(1, '*');
  if (!init.hash || init.hash->empty()) init.hash.emplace(1, '*');
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") {
    init.pathname.emplace(1, '*');
  }

  std::array<std::string, kUrlPatternComponentCount> texts;
  const std::optional<std::string>* values[] = {&init.protocol, &init.username, &init.password,
                                                &init.hostname, &init.port,     &init.pathname,
                                                &init.search,   &init.hash};
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    // Components the text left unset become "*"; values[] must list the fields in
    // UrlPatternComponent order, since i indexes both.
    texts[i] = values[i]->has_value() ? **values[i] : std::string("*");
  }
  std::string& port = texts[index_of(UrlPatternComponent::kPort)];
  const std::string& protocol_text = texts[index_of(UrlPatternComponent::kProtocol)];
  const std::optional<std::uint16_t> default_port = special_default_port(protocol_text);
  if (default_port && port == std::to_string(*default_port)) port.clear();

  std::array<Component, kUrlPatternComponentCount> components;
  auto compile = [&](UrlPatternComponent which, const EncodingCallback& encode,
                     const ComponentOptions& options) -> Result<void> {
    Result<Component> component =
        url_pattern::compile_component(texts[index_of(which)], encode, options);
    if (!component) {
      return err("invalid origin pattern `" + std::string(text) + "`: " + component.error());
    }
    components[index_of(which)] = std::move(component).value();
    return {};
  };
  const ComponentOptions& plain = url_pattern::kDefaultOptions;
  // The protocol compiles first, because whether it is special chooses the hostname and pathname
  // encodings below.
  if (Result<void> r =
          compile(UrlPatternComponent::kProtocol, url_pattern::canonicalize_protocol, plain);
      !r) {
    return err(r.error());
  }
  const bool special = matches_special_scheme(components[index_of(UrlPatternComponent::kProtocol)]);
  const std::string& hostname = texts[index_of(UrlPatternComponent::kHostname)];
  // A bracketed hostname is canonicalised as IPv6; any other goes to canonicalize_hostname with
  // the special flag.
  EncodingCallback hostname_encoding =
      is_ipv6_hostname(hostname) ? EncodingCallback(url_pattern::canonicalize_ipv6_hostname)
                                 : EncodingCallback([special](std::string_view value) {
                                     return url_pattern::canonicalize_hostname(value, special);
                                   });
  struct Step {
    UrlPatternComponent which;
    EncodingCallback encode;
    ComponentOptions options;
  };
  const Step steps[] = {
      {UrlPatternComponent::kUsername, url_pattern::canonicalize_username, plain},
      {UrlPatternComponent::kPassword, url_pattern::canonicalize_password, plain},
      {UrlPatternComponent::kHostname, hostname_encoding, url_pattern::kHostnameOptions},
      {UrlPatternComponent::kPort, url_pattern::canonicalize_port, plain},
      special
          ? Step{UrlPatternComponent::kPathname, url_pattern::canonicalize_pathname,
                 url_pattern::kPathnameOptions}
          : Step{UrlPatternComponent::kPathname, url_pattern::canonicalize_opaque_pathname, plain},
      {UrlPatternComponent::kSearch, url_pattern::canonicalize_search, plain},
      {UrlPatternComponent::kHash, url_pattern::canonicalize_hash, plain},
  };
  for (const Step& step : steps) {
    if (Result<void> r = compile(step.which, step.encode, step.options); !r) return err(r.error());
  }
  std::array<std::string_view, kUrlPatternComponentCount> views;
  // The views point into `texts`, which lives until the constructor has copied them into the
  // compiled pattern's own buffer.
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) views[i] = texts[i];
  return OriginPattern{std::string(text),
                       std::make_shared<const CompiledUrlPattern>(views, components)};
}

bool origin_pattern_matches(const OriginPattern& pattern, const Url& url) noexcept {
  // A pattern without a compiled form matches nothing.
  if (!pattern.compiled_pattern) return false;
  const CompiledUrlPattern& compiled = *pattern.compiled_pattern;
  // No component of a parsed URL holds a line terminator: the parser drops tabs and newlines
  // and percent-encodes what is not ASCII. So a "*" component fits without reading the URL's
  // part at all, and "*" before a fixed tail needs no scan of what it takes.
  const auto fits = [&](UrlPatternComponent which, const auto& part) {
    // Most components are "*". The others read the URL's part first, then the shape and the
    // fixed text again: read after that call, nothing needs keeping across it.
    if (compiled.shape(which) == Component::Shape::kAnything) return true;
    const std::string_view text = part();
    const Component::Shape shape = compiled.shape(which);
    if (shape == Component::Shape::kExact) return text == compiled.fixed(which);
    if (shape == Component::Shape::kAnythingThenFixed) {
      // With fixed ".example.com", "a.example.com" fits by the suffix test alone.
      return text.ends_with(compiled.fixed(which));
    }
    // Every other shape goes through the general matcher with its parsed parts.
    return general_component_fits(compiled, which, text);
  };
  // Room for the five digits of the largest port, 65535; to_chars writes no terminator, so the
  // view takes its length from the returned pointer.
  char port_text[8];
  const auto port = [&] {
    const std::optional<std::uint16_t> number = url.port();
    // A null port reads as empty text, which matches a pattern whose default port was cleared when
    // it was compiled.
    if (!number) return std::string_view();
    const auto result = std::to_chars(port_text, port_text + sizeof port_text, *number);
    return std::string_view(port_text, static_cast<std::size_t>(result.ptr - port_text));
  };
  // Host and port first: they tell origins apart soonest.
  return fits(UrlPatternComponent::kHostname, [&] { return url.host(); }) &&
         fits(UrlPatternComponent::kPort, port) &&
         fits(UrlPatternComponent::kProtocol, [&] { return url.scheme(); }) &&
         fits(UrlPatternComponent::kUsername, [&] { return url.username(); }) &&
         fits(UrlPatternComponent::kPassword, [&] { return url.password(); }) &&
         fits(UrlPatternComponent::kPathname, [&] { return url.path(); }) &&
         fits(UrlPatternComponent::kSearch,
              [&] { return url.query().value_or(std::string_view()); }) &&
         fits(UrlPatternComponent::kHash,
              [&] { return url.fragment().value_or(std::string_view()); });
}

bool origin_pattern_matches_text(const OriginPattern& pattern, std::string_view url_text) {
  const Result<Url> url = Url::parse(url_text);
  // A text that does not parse as a URL matches no pattern.
  return url.ok() && origin_pattern_matches(pattern, *url);
}

}  // namespace vostrel::web
