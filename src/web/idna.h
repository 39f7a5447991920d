// Domain to ASCII: the UTS #46 processing of a host name as the URL parser asks for it.
#pragma once

#include <string>
#include <string_view>

namespace vostrel::web::url_detail {

// Converts a domain (UTF-8, already percent-decoded) to its ASCII form into `out`. An all-ASCII
// domain is only lower-cased. Otherwise the domain is mapped by the generated IDNA mapping
// table (web/idna_table.h), brought to NFC, split into labels, each decoded from Punycode when
// it starts with "xn--", checked (nontransitional, with the joiner and bidi rules, without the
// STD3, hyphen and length rules) and encoded again. Normalisation comes from ICU, and so do the
// character properties the checks read, but for code points newer than ICU's data, whose
// properties are generated beside the table. Returns false when the processing finds an error.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace vostrel::web::url_detail
