// Domain to ASCII: the UTS #46 mapping of a host name as the URL parser asks for it.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web::url_detail {

// Converts a domain (UTF-8, already percent-decoded) to its ASCII form into `out`. An all-ASCII
// domain is only lower-cased. Returns false when the IDNA processing reports an error.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace vostrel::web::url_detail
