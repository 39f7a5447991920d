#include "web/json_bounded.h"

#include <string>
#include <utility>
#include <vector>

namespace vostrel::web {
namespace {

using json = nlohmann::json;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr const char* kNotJson = "IPC payload is not valid JSON";

// Builds the value from nlohmann's SAX events, which its parser delivers without recursion. The
// open arrays and objects are kept on an explicit stack; opening one past the depth limit stops
// the parse before anything deeper is read.
//
// The pointers stay valid: a value is only ever added to the innermost open container, and none
// of that container's elements is open at that moment, so moving them in a growing array moves
// nothing that the stack points to.
class BoundedDomBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit BoundedDomBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool too_deep() const { return too_deep_; }
  json take_root() { return std::move(root_); }

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override { return add(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return add(json(value));
  }
  bool string(string_t& value) override { return add(json(std::move(value))); }
  // Only nlohmann's binary formats produce byte strings; a JSON text has none.
  bool binary(binary_t& /*value*/) override { return false; }

  bool start_object(std::size_t /*elements*/) override { return open(json::value_t::object); }
  bool key(string_t& name) override {
    // A repeated name keeps the last value, as nlohmann's own parser does.
    member_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() override { return close(); }

  bool start_array(std::size_t /*elements*/) override { return open(json::value_t::array); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  // Places a value where the text has it and returns where it now lives.
  json* place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json::value_t kind) {
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(place(json(kind)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  bool too_deep_ = false;
  json root_;
  std::vector<json*> open_;
  json* member_ = nullptr;
};

std::string size_limit_text(std::size_t max_bytes) {
  if (max_bytes != 0 && max_bytes % kMiB == 0) return std::to_string(max_bytes / kMiB) + " MiB";
  return std::to_string(max_bytes) + " B";
}

}  // namespace

std::string json_too_large_text(const JsonLimits& limits) {
  return "IPC payload exceeds the " + size_limit_text(limits.max_bytes) + " limit";
}

Result<json> parse_json_bounded(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return err(json_too_large_text(limits));
  }
  // nlohmann's reader takes a NUL byte for the end of the input and would accept "1\0garbage";
  // a NUL is never part of a JSON text, not even inside a string (it must be escaped there).
  if (text.find('\0') != std::string_view::npos) return err(kNotJson);
  BoundedDomBuilder builder(limits.max_depth);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder,
                                      json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (builder.too_deep()) {
    return err("IPC payload nests deeper than " + std::to_string(limits.max_depth) + " levels");
  }
  if (!parsed) return err(kNotJson);
  return builder.take_root();
}

}  // namespace vostrel::web
