// The per-launch invoke key: 16 bytes from the OS secure random source, as 20 Z85 characters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace vostrel::shell {

// Fills `out` from getrandom(2), retrying on interruption and short reads. Fails with
// "{system description} (os error {number})".
Result<void> fill_secure_random(std::span<std::uint8_t> out);

// A fresh invoke key: 16 random bytes written as 20 characters of Z85.
Result<std::string> make_invoke_key();

}  // namespace vostrel::shell
