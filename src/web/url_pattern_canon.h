// Canonicalisation of the fixed text of URL pattern components, the way the URL parser would
// canonicalise that text inside a URL, so that fixed text compares with parsed URLs directly.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::web::url_pattern {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
// `special`: the pattern's protocol is a special scheme (or not known): a domain is
// canonicalised through IDNA and lower-cased; otherwise the host is opaque.
Result<std::string> canonicalize_hostname(std::string_view value, bool special);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace vostrel::web::url_pattern
