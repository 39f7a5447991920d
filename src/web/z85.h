// Z85, the Base-85 text encoding of ZeroMQ RFC 32.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace vostrel::web {

// Encodes `bytes`, whose length must be a multiple of 4, as 5 characters per 4 bytes.
// Other lengths fail with "Z85 input length must be a multiple of 4".
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace vostrel::web
