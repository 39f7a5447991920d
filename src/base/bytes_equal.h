// Equality of two byte strings, inline: the command gate compares a handful of short texts per
// call (the key in its index slot, the caller's scheme and host, label globs), where a call to
// memcmp costs more than the comparison. Up to sixteen bytes are read as two words (which may
// overlap) on each side; longer texts go to memcmp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vostrel {

// Eight or four bytes from `at`, whatever its alignment, as one word.
inline std::uint64_t load_bytes8(const char* at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

inline std::uint32_t load_bytes4(const char* at) noexcept {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// The same as a == b.
inline bool bytes_equal(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(x, y, n) == 0;
    return ((load_bytes8(x) ^ load_bytes8(y)) |
            (load_bytes8(x + n - 8) ^ load_bytes8(y + n - 8))) == 0;
  }
  if (n >= 4) {
    return ((load_bytes4(x) ^ load_bytes4(y)) |
            (load_bytes4(x + n - 4) ^ load_bytes4(y + n - 4))) == 0;
  }
  if (n == 0) return true;
  // One to three bytes: the first, the middle and the last cover them all.
  return x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1];
}

// The same as text.ends_with(tail).
inline bool bytes_end_with(std::string_view text, std::string_view tail) noexcept {
  return text.size() >= tail.size() && bytes_equal(text.substr(text.size() - tail.size()), tail);
}

}  // namespace vostrel
