// The origin-pattern compiler's two paths, for parse_origin_pattern itself and for the tests and
// the fuzzer that hold them to the same result: one pass for origin texts of the common shape,
// and the URL Pattern constructor-string parser and component compiler for every text.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "web/origin_pattern.h"

namespace vostrel::web::origin_pattern_detail {

// Compiles `text` when it has the common shape of a grant's origin: "http", "https", "ws", "wss"
// or "ftp", then "://", a host of lower-case ASCII letters, digits, '-' and '.' (or "*." and
// such a host), an optional ':' and port of digits, and an optional closing "/". The host and
// port are canonicalised by the same functions as on the general path. Returns nothing for any
// other text, and for one whose host or port does not canonicalise, which the general path then
// compiles (or reports).
std::optional<OriginPattern> compile_common_shape(std::string_view text);

// The general path alone, over any text.
Result<OriginPattern> compile_in_general(std::string_view text);

}  // namespace vostrel::web::origin_pattern_detail
