// A command's arguments: read by the command that takes an admitted call, within the IPC
// limits, and then by key, with the texts a page receives for an argument that cannot be read:
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "context/command_call.h"

namespace vostrel::context {

// The arguments of an admitted call, read from what the IPC channel delivered: raw bytes as
// they are, a JSON text by the bounded reader. Fails with "IPC payload exceeds the 16 MiB
// limit" for a payload of either kind past 16 MiB (or one the channel left behind as too
// large), with "IPC payload nests deeper than 128
// levels" or "IPC payload is not valid JSON" for a JSON text that cannot be read.
Result<CommandArguments> read_call_arguments(const UnreadArguments& unread);

// Reads an admitted call's arguments, as delivered, into `call.arguments`: what a command handler
// does first once it knows the command, on the main thread while the call is being routed, so
// that a call no handler knows is answered by routing whatever its payload. True when they are
// read (or were already); false when they cannot be read, the call then answered with the
// reader's text.
bool read_arguments(InvokedCommand& call);

// The reasons why an argument cannot be read.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string bytes_payload_reason(std::string_view command, std::string_view key);

// What the page receives: "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// The failure for a call whose arguments came as a raw byte payload instead of JSON.
inline Error bytes_payload_argument_error(std::string_view command, std::string_view key) {
  return err(invalid_args_text(key, command, bytes_payload_reason(command, key)));
}

// A required text argument. A JSON object holding a string under `key` gives that string
// unchanged; another kind under `key` fails with the JSON reader's wrong-kind text; an absent
// key, or arguments that are not an object, fail with missing_key_reason(); raw bytes fail with
// bytes_payload_reason(). The failure is the whole invalid_args_text().
Result<std::string> read_text_argument(const CommandArguments& arguments, std::string_view command,
                                       std::string_view key);
Result<std::string> read_text_argument(const nlohmann::json& arguments, std::string_view command,
                                       std::string_view key);

// An optional text argument: absent or null gives nothing. Fails when the arguments are raw
// bytes or the value is neither null nor a string.
Result<std::optional<std::string>> read_optional_text_argument(const CommandArguments& arguments,
                                                               std::string_view command,
                                                               std::string_view key);

}  // namespace vostrel::context
