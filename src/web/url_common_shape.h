// The URL parser's two paths, for the parser itself and for the tests that hold them to the same
// output: one pass over URLs of the common shape, and the basic URL parser's state machine for
// everything.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "web/url.h"

namespace vostrel::web::url_detail {

// Parses `input` when it has the common shape of an absolute URL with an authority: a scheme,
// "//", an ASCII host of letters, digits, '-', '.' and '_' (a special URL's host ending in a
// label that could be a number only as a dotted-decimal IPv4 address already in its
// serialised form), no credentials, an optional port of digits, then a path without dot
// segments or '\', a query and a fragment, with no byte anywhere that the parser would
// percent-encode, trim or drop. Returns nothing for any other input, which the state machine
// then parses. A base cannot change such a URL, so none is taken. The scheme "file" is not
// taken either.
std::optional<Url> parse_common_shape(std::string_view input);

// The basic URL parser's state machine alone, over any input.
Result<Url> parse_by_state_machine(std::string_view input, const Url* base);

}  // namespace vostrel::web::url_detail
