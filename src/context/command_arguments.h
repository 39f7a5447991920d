// Reading a command's arguments by key, with the texts a page receives for an argument that
// cannot be read: "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/command_call.h"
#include "base/result.h"

namespace vostrel::context {

// A required text argument. Fails when the arguments are raw bytes, are not an object or lack
// the key, or when the value is not a string.
Result<std::string> read_text_argument(const CommandArguments& arguments, std::string_view command,
                                       std::string_view key);

// An optional text argument: absent or null gives nothing. Fails when the arguments are raw
// bytes or the value is neither null nor a string.
Result<std::optional<std::string>> read_optional_text_argument(const CommandArguments& arguments,
                                                               std::string_view command,
                                                               std::string_view key);

}  // namespace vostrel::context
