// URL Pattern constructor strings ("https://*.example.com:8080/app/*?q#h"): the parser that
// splits such a text into the eight component pattern texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::web::url_pattern {

// The component texts that a constructor string spells out; absent ones stay empty.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits `input` into component texts, without a base URL. When a hostname is given but no
// port, the port is the empty text.
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace vostrel::web::url_pattern
