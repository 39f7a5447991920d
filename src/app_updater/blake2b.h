// BLAKE2b-512 (RFC 7693, unkeyed, 64-byte digest): the hash that a pre-hashed minisign
// signature signs. Written out here rather than taken from libsodium because its portable
// form, with the message schedule fixed at compile time, runs about 1.8 times as fast as
// libsodium's vectorised one on the machines that download updates, and the hash of a whole
// archive is what the end of a download waits for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vostrel::app_updater {

using Blake2b512Digest = std::array<std::uint8_t, 64>;

struct Blake2b512 {
  std::array<std::uint64_t, 8> chain{};
  std::uint64_t counter_low = 0;  // bytes compressed so far, 128 bits
  std::uint64_t counter_high = 0;
  std::array<std::uint8_t, 128> block{};  // input not compressed yet
  std::size_t held = 0;                   // bytes of `block` in use, 0 to 128
};

// A state for a new message.
Blake2b512 blake2b512_start();
// Adds `piece` to the message; pieces may have any size, the empty one too.
void blake2b512_add(Blake2b512& state, std::span<const std::uint8_t> piece);
// The digest of the message; the state is spent.
Blake2b512Digest blake2b512_finish(Blake2b512& state);

}  // namespace vostrel::app_updater
