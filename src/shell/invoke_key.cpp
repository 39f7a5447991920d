/*
 * Draws the launch's 16 bytes from getrandom, looping until the span is full, then writes them as
 * Z85 text and clears the raw bytes from the stack array before returning.
 */
#include "shell/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "web/z85.h"

namespace vostrel::shell {

Result<void> fill_secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Blocks only until the kernel's pool has been seeded once after boot.
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    // A signal that arrives before any byte is read gives -1 with EINTR, so the loop tries again
    // at the same offset.
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      return err(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::string> make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = fill_secure_random(bytes); !filled) return Error{filled.error()};
  auto key = web::z85_encode(bytes);
  explicit_bzero(bytes.data(), bytes.size());
  return key;
}

}  // namespace vostrel::shell
