#include "context/grant_list.h"

namespace vostrel::context {

void GrantList::push_back(const CommandGrant& grant) {
  if (more_.empty()) {
    if (size_ < kHeld) {
      held_[size_++] = grant;
      return;
    }
    more_.reserve(2 * kHeld);
    for (CommandGrant& held : held_) more_.push_back(std::move(held));
  }
  more_.push_back(grant);
  ++size_;
}

}  // namespace vostrel::context
