// A URL's serialisation made again from its parts in order, with their delimiters: what the
// parser's href must equal, for the tests and the fuzzer alike.
#pragma once

#include <string>

#include "web/url.h"

namespace vostrel::web::testing {

inline std::string href_from_parts(const Url& url) {
  std::string rebuilt(url.scheme());
  rebuilt += ':';
  if (url.has_host()) {
    rebuilt += "//";
    rebuilt += url.username();
    if (!url.password().empty()) {
      rebuilt += ':';
      rebuilt += url.password();
    }
    if (!url.username().empty() || !url.password().empty()) rebuilt += '@';
    rebuilt += url.host();
    if (url.port()) rebuilt += ":" + std::to_string(*url.port());
  } else if (!url.has_opaque_path() && url.path().substr(0, 2) == "//") {
    rebuilt += "/.";
  }
  rebuilt += url.path();
  if (url.query()) rebuilt += "?" + std::string(*url.query());
  if (url.fragment()) rebuilt += "#" + std::string(*url.fragment());
  return rebuilt;
}

}  // namespace vostrel::web::testing
