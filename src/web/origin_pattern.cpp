#include "web/origin_pattern.h"

#include <charconv>
#include <optional>
#include <string>
#include <utility>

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
  return text[0] == '[' || text.starts_with("{[") || text.starts_with("\\[");
}

bool matches_special_scheme(const Component& protocol) {
  for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (url_pattern::component_matches(protocol, scheme)) return true;
  }
  return false;
}

}  // namespace

Result<OriginPattern> parse_origin_pattern(std::string_view text) {
  Result<url_pattern::UrlPatternInit> parsed = url_pattern::parse_constructor_string(text);
  if (!parsed) return err(parsed.error());
  url_pattern::UrlPatternInit& init = *parsed;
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

  auto compiled = std::make_shared<CompiledUrlPattern>();
  auto& texts = compiled->texts;
  const std::optional<std::string>* values[] = {&init.protocol, &init.username, &init.password,
                                                &init.hostname, &init.port,     &init.pathname,
                                                &init.search,   &init.hash};
  for (std::size_t i = 0; i < kUrlPatternComponentCount; ++i) {
    texts[i] = values[i]->has_value() ? **values[i] : std::string("*");
  }
  std::string& port = texts[index_of(UrlPatternComponent::kPort)];
  const std::string& protocol_text = texts[index_of(UrlPatternComponent::kProtocol)];
  const std::optional<std::uint16_t> default_port = special_default_port(protocol_text);
  if (default_port && port == std::to_string(*default_port)) port.clear();

  auto& components = compiled->components;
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
  if (Result<void> r =
          compile(UrlPatternComponent::kProtocol, url_pattern::canonicalize_protocol, plain);
      !r) {
    return err(r.error());
  }
  const bool special = matches_special_scheme(components[index_of(UrlPatternComponent::kProtocol)]);
  const std::string& hostname = texts[index_of(UrlPatternComponent::kHostname)];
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
  return OriginPattern{std::string(text), std::move(compiled)};
}

bool origin_pattern_matches(const OriginPattern& pattern, const Url& url) noexcept {
  if (!pattern.compiled_pattern) return false;
  const auto& c = pattern.compiled_pattern->components;
  // No component of a parsed URL holds a line terminator: the parser drops tabs and newlines
  // and percent-encodes what is not ASCII. So a "*" component fits without reading the URL's
  // part at all, and "*" before a fixed tail needs no scan of what it takes.
  const auto fits = [&](UrlPatternComponent which, const auto& part) {
    const Component& component = c[index_of(which)];
    return component.shape == Component::Shape::kAnything ||
           url_pattern::component_matches_terminator_free(component, part());
  };
  char port_text[8];
  const auto port = [&] {
    const std::optional<std::uint16_t> number = url.port();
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
  return url.ok() && origin_pattern_matches(pattern, *url);
}

}  // namespace vostrel::web
