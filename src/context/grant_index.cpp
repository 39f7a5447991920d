#include "context/grant_index.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/bytes_equal.h"

namespace vostrel::context {
namespace {

std::uint64_t load8(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

std::uint64_t load4(const char* bytes) noexcept {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t word) noexcept {
  h = (h ^ word) * 0xbf58476d1ce4e5b9u;
  return h ^ (h >> 31);
}

// Eight bytes at a time, each step mixed by a multiplication; the last eight bytes (which may
// overlap the ones before) or, for a short key, its first, middle and last bytes end it. With
// the length mixed in first, every key still has its own input. The table is fixed, so only
// the spread over the slots matters.
std::uint64_t key_hash(std::string_view key) noexcept {
  const char* bytes = key.data();
  const std::size_t size = key.size();
  std::uint64_t h = mix(0x9e3779b97f4a7c15u, size);
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) h = mix(h, load8(bytes + at));
    h = mix(h, load8(bytes + size - 8));
  } else if (size >= 4) {
    h = mix(h, load4(bytes) | load4(bytes + size - 4) << 32);
  } else if (size > 0) {
    const auto byte = [&](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]));
    };
    h = mix(h, byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
  }
  return mix(h, 0x94d049bb133111ebu);
}

}  // namespace

GrantIndex::GrantIndex(const Table& allow, const Table& deny) {
  // Every key once, whichever tables hold it.
  std::size_t keys = allow.size();
  for (const auto& entry : deny) keys += allow.contains(entry.first) ? 0 : 1;
  if (keys == 0) return;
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
    if (bytes_equal(slot.key, key)) return slot.grants;
  }
}

}  // namespace vostrel::context
