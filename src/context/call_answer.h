// A call's answer: what a command's body settles (CallAnswer) and what goes back to the page
// (PageReply).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vostrel::context {

// What settles a page's pending call: resolved or rejected with a JSON value, as its text.
struct PageReply {
  bool resolved = false;
  std::string json;
};

// JSON text of `value`; invalid UTF-8 in strings is replaced, never thrown about.
std::string to_json_text(const nlohmann::json& value);

// The way back to one page call, held by whoever answers it (the gate, routing, the command's
// body or a task it moved it to). Settled once, from any thread: the first resolve or reject
// hands its reply to the channel's sink, later ones do nothing. Dropped unsettled, it hands the
// sink nothing the page can read, so the page's promise stays pending. Moved from, or made
// without a sink, it is empty and answers nothing.
class CallAnswer {
 public:
  // Called once with the reply, or with nothing for an answer dropped unsettled.
  using Sink = std::function<void(std::optional<PageReply>)>;

  CallAnswer() = default;
  // Made from its sink, any callable that takes the reply; implicit, so that a backend or a test
  // hands its callable where an answer is taken.
  template <typename F>
    requires std::is_invocable_v<F&, std::optional<PageReply>> &&
             (!std::is_same_v<std::remove_cvref_t<F>, CallAnswer>)
  CallAnswer(F&& sink) : sink_(std::forward<F>(sink)) {}
  CallAnswer(CallAnswer&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  CallAnswer& operator=(CallAnswer&& other) noexcept;
  CallAnswer(const CallAnswer&) = delete;
  CallAnswer& operator=(const CallAnswer&) = delete;
  ~CallAnswer();

  // False once settled, moved from, or made without a sink.
  explicit operator bool() const noexcept { return static_cast<bool>(sink_); }

  void resolve(const nlohmann::json& value) { settle(true, to_json_text(value)); }
  // Every text of the gate and of routing is answered as a JSON string this way.
  void reject(const nlohmann::json& error) { settle(false, to_json_text(error)); }
  // The same with a JSON text the command wrote itself, for records whose keys keep their own
  // order (a JSON value orders its keys). The text must be valid JSON.
  void resolve_json_text(std::string text) { settle(true, std::move(text)); }
  void reject_json_text(std::string text) { settle(false, std::move(text)); }

 private:
  void settle(bool resolved, std::string json);

  Sink sink_;
};

}  // namespace vostrel::context
