// Reading the JSON arguments of the shell's own command families, and answering a call with a
// value or a failure text. The failure texts are the page-visible "invalid args" ones.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/command_call.h"

namespace vostrel::shell::family_args {

// The member `key` of JSON object arguments; nullptr when it is absent (or the arguments are no
// object).
const nlohmann::json* member(const nlohmann::json& arguments, std::string_view key);

// The failure for an argument of the wrong kind, or a missing one.
Error wrong_kind(std::string_view command, std::string_view key, const nlohmann::json& found,
                 std::string_view expected);
Error missing(std::string_view command, std::string_view key);

// The JSON arguments, or the byte-payload failure for the first argument the command reads.
Result<const nlohmann::json*> json_arguments(const context::CommandArguments& arguments,
                                             std::string_view command, std::string_view first_key);

// A required list of texts.
Result<std::vector<std::string>> read_text_list(const nlohmann::json& arguments,
                                                std::string_view command, std::string_view key);

// Answers `call` (moving its answer out) with the value, or rejects it with the failure's text.
// Always true: the call is answered.
bool settle(context::InvokedCommand& call, Result<nlohmann::json> value);

}  // namespace vostrel::shell::family_args
