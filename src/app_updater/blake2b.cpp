#include "app_updater/blake2b.h"

#include <bit>
#include <cstring>
#include <utility>

namespace vostrel::app_updater {
namespace {

constexpr std::array<std::uint64_t, 8> kInitial = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The message word that each step of each of the twelve rounds takes.
constexpr std::uint8_t kSchedule[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

constexpr std::size_t kBlockSize = 128;

constexpr std::uint64_t rotate_right(std::uint64_t word, int count) {
  return (word >> count) | (word << (64 - count));
}

// The mixing function G on four words of the working state and two message words. It and the
// rounds are inlined whatever the compiler's budget says: a round left as a call (GCC does so
// with the last ones) passes the sixteen state words through memory and halves the speed.
[[gnu::always_inline]] inline void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c,
                                       std::uint64_t& d, std::uint64_t x, std::uint64_t y) {
  a = a + x + b;
  d = rotate_right(d ^ a, 32);
  c = c + d;
  b = rotate_right(b ^ c, 24);
  a = a + y + b;
  d = rotate_right(d ^ a, 16);
  c = c + d;
  b = rotate_right(b ^ c, 63);
}

// One round, its schedule row a constant: the compiler then keeps the message words where it
// likes instead of indexing a table, which is where the speed comes from.
template <std::size_t Round>
[[gnu::always_inline]] inline void mix_round(std::array<std::uint64_t, 16>& v,
                                             const std::array<std::uint64_t, 16>& m) {
  constexpr const std::uint8_t* s = kSchedule[Round];
  mix(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
  mix(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
  mix(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
  mix(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
  mix(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
  mix(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
  mix(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
  mix(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
}

template <std::size_t... Rounds>
[[gnu::always_inline]] inline void all_rounds(std::array<std::uint64_t, 16>& v,
                                              const std::array<std::uint64_t, 16>& m,
                                              std::index_sequence<Rounds...>) {
  (mix_round<Rounds>(v, m), ...);
}

std::uint64_t little_endian_word(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // One load: the byte-wise form below is not always merged into one, and the words of every
    // block pass through here.
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  }
  return word;
}

// Counts `count` more bytes of the message.
void count_bytes(Blake2b512& state, std::uint64_t count) {
  state.counter_low += count;
  if (state.counter_low < count) ++state.counter_high;
}

// The compression function F on one block, `last` for the message's final block.
void compress(Blake2b512& state, const std::uint8_t* block, bool last) {
  std::array<std::uint64_t, 16> m;
  for (std::size_t i = 0; i < 16; ++i) m[i] = little_endian_word(block + 8 * i);
  std::array<std::uint64_t, 16> v;
  for (std::size_t i = 0; i < 8; ++i) {
    v[i] = state.chain[i];
    v[i + 8] = kInitial[i];
  }
  v[12] ^= state.counter_low;
  v[13] ^= state.counter_high;
  if (last) v[14] = ~v[14];
  all_rounds(v, m, std::make_index_sequence<12>{});
  for (std::size_t i = 0; i < 8; ++i) state.chain[i] ^= v[i] ^ v[i + 8];
}

}  // namespace

Blake2b512 blake2b512_start() {
  Blake2b512 state;
  state.chain = kInitial;
  // The parameter block: a 64-byte digest, no key, fan-out and depth 1.
  state.chain[0] ^= 0x01010000 ^ sizeof(Blake2b512Digest);
  return state;
}

void blake2b512_add(Blake2b512& state, std::span<const std::uint8_t> piece) {
  // The final block is compressed differently, so a full block waits in `block` until more
  // input shows it was not the last.
  if (piece.empty()) return;
  if (state.held > 0 && state.held + piece.size() > kBlockSize) {
    const std::size_t fill = kBlockSize - state.held;
    std::memcpy(state.block.data() + state.held, piece.data(), fill);
    piece = piece.subspan(fill);
    count_bytes(state, kBlockSize);
    compress(state, state.block.data(), false);
    state.held = 0;
  }
  while (piece.size() > kBlockSize) {
    count_bytes(state, kBlockSize);
    compress(state, piece.data(), false);
    piece = piece.subspan(kBlockSize);
  }
  std::memcpy(state.block.data() + state.held, piece.data(), piece.size());
  state.held += piece.size();
}

Blake2b512Digest blake2b512_finish(Blake2b512& state) {
  count_bytes(state, state.held);
  std::memset(state.block.data() + state.held, 0, kBlockSize - state.held);
  compress(state, state.block.data(), true);
  Blake2b512Digest digest;
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t byte = 0; byte < 8; ++byte) {
      digest[8 * i + byte] = static_cast<std::uint8_t>(state.chain[i] >> (8 * byte));
    }
  }
  state = Blake2b512{};
  return digest;
}

}  // namespace vostrel::app_updater
