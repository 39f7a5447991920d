// The grants that fit one call, in table order. A call fits one or two grants as a rule, so the
// first two are held in place and only a longer list takes an allocation: an admitted call
// carries its grants without one.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "context/command_access_table.h"

namespace vostrel::context {

class GrantList {
 public:
  GrantList() = default;
  GrantList(const GrantList&) = default;
  GrantList& operator=(const GrantList&) = default;
  // A list moved from is empty.
  GrantList(GrantList&& other) noexcept
      : held_(std::move(other.held_)),
        more_(std::move(other.more_)),
        size_(std::exchange(other.size_, 0)) {}
  GrantList& operator=(GrantList&& other) noexcept {
    held_ = std::move(other.held_);
    more_ = std::move(other.more_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  void push_back(const CommandGrant& grant) {
    if (more_.empty() && size_ < kHeld) {
      held_[size_++] = grant;
      return;
    }
    push_back_past_held(grant);
  }

  const CommandGrant* data() const noexcept { return more_.empty() ? held_.data() : more_.data(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const CommandGrant* begin() const noexcept { return data(); }
  const CommandGrant* end() const noexcept { return data() + size_; }
  const CommandGrant& operator[](std::size_t at) const noexcept { return data()[at]; }
  operator std::span<const CommandGrant>() const noexcept { return {data(), size_}; }

 private:
  static constexpr std::size_t kHeld = 2;
  // A grant past the ones held in place: the list moves to `more_` first.
  void push_back_past_held(const CommandGrant& grant);

  std::array<CommandGrant, kHeld> held_;  // the grants while there are at most kHeld
  std::vector<CommandGrant> more_;        // every grant once there are more
  std::size_t size_ = 0;
};

}  // namespace vostrel::context
