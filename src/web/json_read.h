// Reading typed values out of parsed JSON, with the JSON reader's failure texts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vostrel::web {

// How the JSON reader names the kind of a value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"text\"" (quoted as JSON), "sequence", "map".
std::string json_kind(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}", e.g. expected "a string".
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

// What each typed read expects, as the texts name it.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBoolean = "a boolean";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectSequence = "a sequence";

// Typed reads of one value; the failure is invalid_type_text().
Result<std::string> json_as_string(const nlohmann::json& value);
Result<bool> json_as_bool(const nlohmann::json& value);

// Fields of a JSON object (the caller has checked that `object` is one).
// Required: absent gives "missing field `{key}`"; wrong kind gives invalid_type_text().
Result<std::string> json_required_string(const nlohmann::json& object, std::string_view key);
// Optional: absent or null gives nullopt; wrong kind gives invalid_type_text().
Result<std::optional<std::string>> json_optional_string(const nlohmann::json& object,
                                                        std::string_view key);

}  // namespace vostrel::web
