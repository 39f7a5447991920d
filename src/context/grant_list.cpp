/*
 * Moves the held grants into the vector on the first overflow; each later grant is appended there.
 */
#include "context/grant_list.h"

namespace vostrel::context {

void GrantList::push_back_past_held(const CommandGrant& grant) {
  if (more_.empty()) {
    more_.reserve(2 * kHeld);
    for (CommandGrant& held : held_) more_.push_back(std::move(held));
  }
  more_.push_back(grant);
  ++size_;
}

}  // namespace vostrel::context
