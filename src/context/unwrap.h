// The failure of a built-in literal that does not parse.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::context {

// "called `Result::unwrap()` on an `Err` value: " and the parser's error in its debug form,
// Error("<text>"). Start-up reports it and stops (exit status 101).
inline Error unwrap_failure(std::string_view parser_error) {
  std::string debug = "Error(\"";
  for (char c : parser_error) {
    if (c == '"' || c == '\\') debug += '\\';
    debug += c;
  }
  debug += "\")";
  return err("called `Result::unwrap()` on an `Err` value: " + debug);
}

}  // namespace vostrel::context
