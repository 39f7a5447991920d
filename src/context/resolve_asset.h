// How the local asset server answers a request to the local origin from the asset table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/asset_table.h"

namespace vostrel::context {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::vector<std::uint8_t> body;
};

inline constexpr std::string_view kAllowOriginHeader = "Access-Control-Allow-Origin";

// The answer to `request_url`. `local_origin` is the text of the local origin (scheme, "://"
// and host) that request paths are read under; `window_origin` is the origin of the URL the
// web view was created with, sent back as "Access-Control-Allow-Origin". Every path that no
// stored key matches falls back to "/index.html"; when even that is missing the answer is
// status 500 with "asset not found: " and the path.
AssetResponse resolve_asset(const AssetTable& assets, std::string_view request_url,
                            std::string_view local_origin, std::string_view window_origin);

}  // namespace vostrel::context
