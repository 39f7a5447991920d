// Writing configuration records as JSON (used by the configuration and window entry forms).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/config_values.h"
#include "web/url.h"
#include "web/utf8.h"

namespace vostrel::context::detail {

inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

// Turns values into JSON; a path that is not UTF-8 marks the whole result as failed.
class JsonEncoder {
 public:
  bool failed() const { return failed_; }

  nlohmann::json value(const std::string& text) { return text; }
  nlohmann::json value(bool flag) { return flag; }
  nlohmann::json value(double number) { return number; }  // stays floating point: 1320.0
  nlohmann::json value(std::uint32_t number) { return number; }
  nlohmann::json value(std::uint8_t number) { return number; }
  nlohmann::json value(const nlohmann::json& json) { return json; }
  nlohmann::json value(const web::Url& url) { return url.href(); }
  nlohmann::json value(const Path& path) {
    if (!web::is_valid_utf8(path.bytes)) {
      failed_ = true;
      return nullptr;
    }
    return path.bytes;
  }
  template <typename Names>
  nlohmann::json value(const Choice<Names>& choice) {
    return std::string(choice.name());
  }
  template <typename T>
  nlohmann::json value(const std::vector<T>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const T& item : list) out.push_back(value(item));
    return out;
  }
  template <typename K, typename V>
  nlohmann::json value(const std::map<K, V>& map) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : map) {
      nlohmann::json k = value(key);
      if (!k.is_string()) continue;  // a failed path; the encoder is marked failed
      out[k.get<std::string>()] = value(item);
    }
    return out;
  }
  template <typename... T>
  nlohmann::json value(const std::variant<T...>& either) {
    return std::visit([this](const auto& v) { return this->value(v); }, either);
  }
  // Records provide `nlohmann::json encode(JsonEncoder&, const Record&)`, found by lookup.
  template <typename T>
  auto value(const T& record) -> decltype(encode(*this, record)) {
    return encode(*this, record);
  }

  // `key` with the value, or nothing when the value is absent.
  template <typename T>
  void field(nlohmann::json& object, const char* key, const T& v) {
    object[key] = value(v);
  }
  template <typename T>
  void field(nlohmann::json& object, const char* key, const std::optional<T>& v) {
    if (v) object[key] = value(*v);
  }
  // `key` with the value, or null when the value is absent.
  template <typename T>
  void field_or_null(nlohmann::json& object, const char* key, const std::optional<T>& v) {
    object[key] = v ? value(*v) : nlohmann::json(nullptr);
  }

 private:
  bool failed_ = false;
};

}  // namespace vostrel::context::detail
