/*
 * Turns a call's delivered payload into JSON or raw bytes, and reads text arguments out of it by
 * key, building the texts a page receives on failure. read_arguments is the handler's entry point:
 * it reads at most once, drops the view onto the channel's text, and rejects the call's answer
 * itself when reading fails. Both text readers for delivered arguments check for raw bytes before
 * looking at any key.
 */
#include "context/command_arguments.h"

#include <utility>

#include "web/json_bounded.h"
#include "web/json_read.h"

namespace vostrel::context {

Result<CommandArguments> read_call_arguments(const UnreadArguments& unread) {
  // Both the channel's too-large mark and the actual length are checked, for bytes and JSON alike.
  if (unread.too_large || unread.payload.size() > web::kIpcJsonLimits.max_bytes) {
    return err(web::json_too_large_text(web::kIpcJsonLimits));
  }
  // Copied because the payload view belongs to the channel and does not outlive the call's
  // delivery.
  if (unread.bytes) return CommandArguments(RawBytes{std::string(unread.payload)});
  // A call without arguments sends "{}" (most calls do): the empty object the parser would
  // give, without running it.
  if (unread.payload == "{}") return CommandArguments(nlohmann::json::object());
  auto parsed = web::parse_json_bounded(unread.payload, web::kIpcJsonLimits);
  if (!parsed) return err(parsed.error());
  return CommandArguments(std::move(parsed).value());
}

bool read_arguments(InvokedCommand& call) {
  // Calls made by application() or plugin() carry read arguments and no unread view, so they pass
  // at once.
  if (!call.unread_arguments) return true;
  auto arguments = read_call_arguments(*call.unread_arguments);
  // Reset before the result is checked, so a later call returns true whether this read succeeded
  // or failed.
  call.unread_arguments.reset();
  if (!arguments) {
    // The answer is settled here; the caller only has to stop on false.
    call.answer.reject(arguments.error());
    return false;
  }
  call.arguments = std::move(arguments).value();
  return true;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " expected a value for key ";
  text += key;
  text += " but the IPC call used a bytes payload";
  return text;
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

Result<std::string> read_text_argument(const nlohmann::json& arguments, std::string_view command,
                                       std::string_view key) {
  // find is looked up only on an object; a non-object takes end() and so fails as a missing key,
  // e.g. key "path" of command "open" on [1] gives "invalid args `path` for command `open`:
  // command open missing required key path".
  const auto member = arguments.is_object() ? arguments.find(key) : arguments.end();
  if (!arguments.is_object() || member == arguments.end()) {
    return err(invalid_args_text(key, command, missing_key_reason(command, key)));
  }
  if (!member->is_string()) {
    return err(
        invalid_args_text(key, command, web::invalid_type_text(*member, web::kExpectString)));
  }
  return member->get<std::string>();
}

Result<std::string> read_text_argument(const CommandArguments& arguments, std::string_view command,
                                       std::string_view key) {
  if (std::holds_alternative<RawBytes>(arguments)) {
    return bytes_payload_argument_error(command, key);
  }
  return read_text_argument(std::get<nlohmann::json>(arguments), command, key);
}

Result<std::optional<std::string>> read_optional_text_argument(const CommandArguments& arguments,
                                                               std::string_view command,
                                                               std::string_view key) {
  if (std::holds_alternative<RawBytes>(arguments)) {
    return bytes_payload_argument_error(command, key);
  }
  const nlohmann::json& json = std::get<nlohmann::json>(arguments);
  // Unlike the required reader, arguments that are not an object give nothing rather than failing.
  if (!json.is_object()) return std::optional<std::string>();
  const auto found = json.find(key);
  // Null counts as absent: {"path": null} gives nothing, while {"path": 3} fails below.
  if (found == json.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) {
    return err(invalid_args_text(key, command, web::invalid_type_text(*found, web::kExpectString)));
  }
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace vostrel::context
