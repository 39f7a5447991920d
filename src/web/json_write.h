// JSON text written by hand: quoted strings and numbers in their shortest form.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web {

// `text` as a JSON string: in double quotes, a backslash before each '"' and '\', characters
// below U+0020 as JSON escapes (\b \t \n \f \r, the others \u00XX), everything else unchanged
// (the slash, U+007F and non-ASCII included).
std::string json_quote(std::string_view text);

// Appends the same to `out`.
void append_json_quoted(std::string& out, std::string_view text);

// `value` as a JSON number: the shortest decimal digits that read back as the same double, in
// plain decimal notation (no exponent); a whole value keeps one fractional digit ("100.0",
// "1000000000000000000000.0"), -0.0 is "-0.0". An infinity or not-a-number gives "null".
std::string json_number(double value);

}  // namespace vostrel::web
