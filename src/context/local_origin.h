// The application's own local origin, under which the window shell serves the asset table.
#pragma once

#include <string>
#include <string_view>

#include "web/origin.h"

namespace vostrel::context {

// The application's own scheme. The web engine gives its URLs tuple origins, as it does http,
// where the URL Standard would give an unknown scheme opaque ones: web::Origin::of is told so.
inline constexpr std::string_view kLocalScheme = "vostrel-app";
inline constexpr std::string_view kLocalHost = "localhost";
// The local origin's serialisation: scheme, "://" and host.
inline constexpr std::string_view kLocalOrigin = "vostrel-app://localhost";
static_assert(kLocalOrigin.substr(0, kLocalScheme.size()) == kLocalScheme &&
                  kLocalOrigin.substr(kLocalScheme.size(), 3) == "://" &&
                  kLocalOrigin.substr(kLocalScheme.size() + 3) == kLocalHost,
              "the local origin's text is its scheme and host");

// The local origin as a value: a tuple origin without a port.
inline web::Origin local_origin() {
  return web::Origin::tuple(std::string(kLocalScheme), std::string(kLocalHost), std::nullopt);
}

}  // namespace vostrel::context
