// Content types of served assets: recognised from the bytes, or taken from the path's extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vostrel::context {

// The type that the leading bytes show (HTML, images, fonts, PDF, ...); nothing when they
// show none. "text/plain" for bytes that look like text but match nothing else.
std::optional<std::string_view> content_type_from_bytes(std::span<const std::uint8_t> bytes);

// The type of the path's extension (case-insensitive); nothing for an unknown or missing one.
std::optional<std::string_view> content_type_from_extension(std::string_view path);

// The answer's type for an asset: by extension for ".svg"; otherwise from the bytes, falling
// back to the extension when the bytes give nothing or "text/plain", and to "text/html".
std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace vostrel::context
