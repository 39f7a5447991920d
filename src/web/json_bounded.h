// Reading a JSON text that a page sent, within a size limit and a nesting limit.
//
// A text nested tens of thousands deep is small, but every later copy, comparison and dump of the
// value it builds recurses once per level and overflows the stack. The reader refuses such a text
// before building the deep part, and reads it without recursing on its depth.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::web {

struct JsonLimits {
  // Arrays and objects may nest this many levels; a scalar adds no level.
  std::size_t max_depth = 128;
  // The largest text, in bytes, that is read at all.
  std::size_t max_bytes = 16u << 20;
};

// The limits for command arguments and event payloads that pages send.
inline constexpr JsonLimits kIpcJsonLimits{};

// The text a payload longer than `limits.max_bytes` is refused with, for callers that refuse it
// before it reaches the reader.
std::string json_too_large_text(const JsonLimits& limits);

// Parses one JSON value (RFC 8259, no comments, nothing after it but white space). Fails with
// "IPC payload exceeds the 16 MiB limit" for a text longer than max_bytes (before reading it),
// "IPC payload nests deeper than 128 levels" when an array or object opens past max_depth, and
// "IPC payload is not valid JSON" otherwise; the numbers are the limits given.
Result<nlohmann::json> parse_json_bounded(std::string_view text, const JsonLimits& limits = {});

}  // namespace vostrel::web
