// The application's own local origin, under which the window shell serves the asset table.
#pragma once

#include <string_view>

namespace vostrel::context {

inline constexpr std::string_view kLocalScheme = "vostrel-app";
inline constexpr std::string_view kLocalHost = "localhost";
// Scheme, "://" and host.
inline constexpr std::string_view kLocalOrigin = "vostrel-app://localhost";

}  // namespace vostrel::context
