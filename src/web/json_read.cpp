/*
 * Turns parsed JSON values into typed results, and a mismatch into a failure text that says what
 * was found. json_kind names a value by its type and, for a scalar, by its contents, printing
 * numbers with json_number and strings with json_quote; invalid_type_text wraps that name in a
 * fixed sentence. The typed reads and field reads build on these texts.
 */
#include "web/json_read.h"

#include "web/json_write.h"

namespace vostrel::web {
namespace {

using json = nlohmann::json;

// Gives null for a non-object as well as for an absent key, so a field read on a non-object
// reports "missing field" rather than a type error.
const json* find_member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string json_kind(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      // A float holding a whole number still shows a fractional digit, e.g. 2.0 gives "floating
      // point `2.0`", so it never reads like an integer.
      return "floating point `" + json_number(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + json_quote(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  // Only value_t::discarded falls out of the switch, and it is named "unit value".
  return "unit value";
}

std::string invalid_type_text(const json& found, std::string_view expected) {
  std::string text = "invalid type: " + json_kind(found) + ", expected ";
  text += expected;
  return text;
}

Result<std::string> json_as_string(const json& value) {
  if (!value.is_string()) return err(invalid_type_text(value, kExpectString));
  return value.get<std::string>();
}

Result<bool> json_as_bool(const json& value) {
  if (!value.is_boolean()) return err(invalid_type_text(value, kExpectBoolean));
  return value.get<bool>();
}

Result<std::string> json_required_string(const json& object, std::string_view key) {
  const json* member = find_member(object, key);
  if (member == nullptr) return err("missing field `" + std::string(key) + "`");
  return json_as_string(*member);
}

Result<std::optional<std::string>> json_optional_string(const json& object, std::string_view key) {
  const json* member = find_member(object, key);
  // An explicit null counts as absent, so {"k": null} and {} both give nullopt for "k".
  if (member == nullptr || member->is_null()) return std::optional<std::string>();
  auto text = json_as_string(*member);
  // The type error is passed on with its text unchanged.
  if (!text) return Error{text.error()};
  return std::optional<std::string>(std::move(*text));
}

}  // namespace vostrel::web
