// The host parser and serializer of the URL parser.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web::url_detail {

// Parses `input` as a host and appends its serialisation (IPv6 in brackets, IPv4 dotted,
// domains in ASCII) to `out`. `opaque` selects the opaque-host rules of non-special URLs.
// Returns nullptr on success, or the failure text; `out` is then unspecified.
const char* parse_host_into(std::string_view input, bool opaque, std::string& out);

}  // namespace vostrel::web::url_detail
