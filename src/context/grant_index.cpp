/*
 * Hashes each key of both grant tables into one open-addressed slot array with linear probing,
 * each slot pointing at that key's allow and deny lists; a lookup walks on from the hashed slot
 * until it finds the key or an empty slot.
 */
#include "context/grant_index.h"

#include <bit>
#include <functional>

namespace vostrel::context {
namespace {

// The table is fixed, so only the spread over the slots matters.
std::size_t key_hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

}  // namespace

GrantIndex::GrantIndex(const Table& allow, const Table& deny) {
  // Every key once, whichever tables hold it.
  std::size_t keys = allow.size();
  // A key in both tables is counted once: allow {a,b} and deny {b,c} give 3.
  for (const auto& entry : deny) keys += allow.contains(entry.first) ? 0 : 1;
  if (keys == 0) return;
  // 3 keys take 8 slots, so the array is at most half full and every probe reaches an empty slot.
  slots_.resize(std::bit_ceil(keys * 2));
  mask_ = slots_.size() - 1;
  const auto slot_of = [&](std::string_view key) -> Slot& {
    std::size_t at = key_hash(key) & mask_;
    while (!slots_[at].empty() && slots_[at].key != key) at = (at + 1) & mask_;
    slots_[at].key = key;
    return slots_[at];
  };
  for (const auto& [key, grants] : allow) slot_of(key).grants.allow = &grants;
  for (const auto& [key, grants] : deny) slot_of(key).grants.deny = &grants;
}

IndexedGrants GrantIndex::lookup(std::string_view key) const noexcept {
  if (slots_.empty()) return {};
  for (std::size_t at = key_hash(key) & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.empty()) return {};
    if (slot.key == key) return slot.grants;
  }
}

}  // namespace vostrel::context
