#include "context/command_arguments.h"

#include "web/json_read.h"

namespace vostrel::context {

Result<std::string> read_text_argument(const CommandArguments& arguments, std::string_view command,
                                       std::string_view key) {
  if (std::holds_alternative<RawBytes>(arguments)) {
    return web::bytes_payload_argument_error(command, key);
  }
  return web::read_text_argument(std::get<nlohmann::json>(arguments), command, key);
}

Result<std::optional<std::string>> read_optional_text_argument(const CommandArguments& arguments,
                                                               std::string_view command,
                                                               std::string_view key) {
  if (std::holds_alternative<RawBytes>(arguments)) {
    return web::bytes_payload_argument_error(command, key);
  }
  const nlohmann::json& json = std::get<nlohmann::json>(arguments);
  if (!json.is_object()) return std::optional<std::string>();
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) {
    return err(
        web::invalid_args_text(key, command, web::invalid_type_text(*found, web::kExpectString)));
  }
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace vostrel::context
