/*
 * Settling an answer takes the sink out before running it, so each answer reaches its sink at most
 * once.
 */
#include "context/call_answer.h"

#include <utility>

namespace vostrel::context {

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CallAnswer& CallAnswer::operator=(CallAnswer&& other) noexcept {
  if (this != &other) {
    // The old answer moves into a temporary whose destructor, at the block's end, hands the old
    // sink nothing.
    CallAnswer dropped(std::move(*this));
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

CallAnswer::~CallAnswer() {
  if (sink_) std::exchange(sink_, nullptr)(std::nullopt);
}

void CallAnswer::settle(bool resolved, std::string json) {
  if (!sink_) return;
  Sink sink = std::exchange(sink_, nullptr);
  sink(PageReply{resolved, std::move(json)});
}

}  // namespace vostrel::context
