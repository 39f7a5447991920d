// Punycode (RFC 3492) with its parameters for IDNA: the form of a host label's code points that
// follows "xn--".
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web::url_detail {

// Decodes the Punycode text `in` (ASCII, without "xn--") into `out`; false when it is not valid
// Punycode or names something that is not a Unicode scalar value. The last "-" ends the basic
// code points only when some stand before it: a leading one is read as a digit, and fails.
bool punycode_decode(std::u32string_view in, std::u32string& out);

// Appends the Punycode form of `label` to `out`; false when a count overflows.
bool punycode_encode(std::u32string_view label, std::string& out);

}  // namespace vostrel::web::url_detail
