/*
 * Helpers for the shell's command families. They find a member of object arguments, build the
 * invalid-args failures for wrong or missing arguments, turn away byte payloads, read a required
 * text list, and answer a call with a value or a failure.
 */
#include "shell/family_arguments.h"

#include <utility>

#include "context/command_arguments.h"
#include "web/json_read.h"

namespace vostrel::shell::family_args {

using nlohmann::json;

const json* member(const json& arguments, std::string_view key) {
  // Non-object arguments, such as an array or null, read as every key missing.
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

Error wrong_kind(std::string_view command, std::string_view key, const json& found,
                 std::string_view expected) {
  return err(context::invalid_args_text(key, command, web::invalid_type_text(found, expected)));
}

Error missing(std::string_view command, std::string_view key) {
  return err(context::invalid_args_text(key, command, context::missing_key_reason(command, key)));
}

Result<const json*> json_arguments(const context::CommandArguments& arguments,
                                   std::string_view command, std::string_view first_key) {
  // A byte payload fails as though at the first key the command would read.
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(command, first_key);
  }
  return &std::get<json>(arguments);
}

Result<std::vector<std::string>> read_text_list(const json& arguments, std::string_view command,
                                                std::string_view key) {
  const json* found = member(arguments, key);
  if (found == nullptr) return missing(command, key);
  if (!found->is_array()) return wrong_kind(command, key, *found, web::kExpectSequence);
  std::vector<std::string> texts;
  for (const json& item : *found) {
    // The first non-string item fails the whole list, naming that item's type. An empty array
    // yields an empty list.
    if (!item.is_string()) return wrong_kind(command, key, item, web::kExpectString);
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

bool settle(context::InvokedCommand& call, Result<json> value) {
  context::CallAnswer answer = std::move(call.answer);
  if (value.ok()) {
    answer.resolve(std::move(value).value());
  } else {
    answer.reject(value.error());
  }
  // This is true on both branches, so callers treat the call as answered whether it resolved or
  // was rejected.
  return true;
}

}  // namespace vostrel::shell::family_args
