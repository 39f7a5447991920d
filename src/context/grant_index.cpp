#include "context/grant_index.h"

#include <bit>
#include <cstdint>

#include "base/bytes_equal.h"

namespace vostrel::context {
namespace {

// The two halves of the 128-bit product, folded into one word: every bit of either factor
// reaches the low bits, which pick the slot.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
  __extension__ using Wide = unsigned __int128;
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Sixteen bytes at a time, each step one product; the last sixteen bytes (which may overlap the
// ones before) or, for a shorter key, its first and last eight or four bytes, or its first,
// middle and last bytes, end it. With the length mixed in, every key still has its own input.
// The products of a short key do not wait on each other. The table is fixed, so only the
// spread over the slots matters.
inline std::uint64_t key_hash(std::string_view key) noexcept {
  constexpr std::uint64_t k0 = 0xa0761d6478bd642fu, k1 = 0xe7037ed1a0b428dbu;
  const char* bytes = key.data();
  const std::size_t size = key.size();
  std::uint64_t seed = k0 ^ size, first = 0, last = 0;
  if (size > 16) {
    for (std::size_t at = 0; at + 16 < size; at += 16) {
      seed = fold(load_bytes8(bytes + at) ^ k1, load_bytes8(bytes + at + 8) ^ seed);
    }
    first = load_bytes8(bytes + size - 16);
    last = load_bytes8(bytes + size - 8);
  } else if (size >= 8) {
    first = load_bytes8(bytes);
    last = load_bytes8(bytes + size - 8);
  } else if (size >= 4) {
    first = load_bytes4(bytes);
    last = load_bytes4(bytes + size - 4);
  } else if (size > 0) {
    const auto byte = [&](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]));
    };
    first = byte(0) << 16 | byte(size / 2) << 8 | byte(size - 1);
  }
  return fold(first ^ k1, last ^ seed) ^ fold(seed, k1);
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
