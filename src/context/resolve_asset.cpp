/*
 * Maps a request URL on the local origin to an asset table entry. It tries the exact path, then
 * the path with ".html", then the folder's index.html, and last the root index.html. It answers
 * with the asset and the allow-origin header, or with a 500 text.
 */
#include "context/resolve_asset.h"

#include <array>
#include <optional>

#include "context/content_type.h"
#include "web/percent.h"
#include "web/utf8.h"

namespace vostrel::context {
namespace {

// The request's path on the local origin: empty when the URL is not under it.
std::string_view request_path(std::string_view url, std::string_view local_origin) {
  // Query and fragment are cut before the origin is matched. A URL that is exactly the origin, or
  // not under it, gives an empty path.
  url = url.substr(0, url.find_first_of("?#"));
  if (url.size() > local_origin.size() && url.starts_with(local_origin)) {
    return url.substr(local_origin.size());
  }
  return {};
}

std::string asset_key(std::string_view text) {
  if (text.starts_with('/')) return std::string(text);
  return "/" + std::string(text);
}

}  // namespace

AssetResponse resolve_asset(const AssetTable& assets, std::string_view request_url,
                            std::string_view local_origin, std::string_view window_origin) {
  std::string_view raw = request_path(request_url, local_origin);
  // Example: ".../docs/?q=1" trims to "/docs" and then to "docs", and the candidates are "/docs",
  // "/docs.html", "/docs/index.html" and "/index.html". Only one trailing slash is removed.
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = web::percent_decode_lossy(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  const std::array<std::string, 4> candidates{asset_key(path), asset_key(path + ".html"),
                                              asset_key(path + "/index.html"),
                                              asset_key("index.html")};
  AssetResponse response;
  for (const std::string& key : candidates) {
    std::optional<std::vector<std::uint8_t>> bytes = assets.get(key);
    if (!bytes) continue;
    response.content_type = std::string(asset_content_type(path, *bytes));
    // The test is on the key, so the root index.html fallback is converted too.
    if (key.ends_with(".html")) {
      // Pages are text: sequences that are not UTF-8 are replaced. With no content security
      // policy configured, nothing else is done to them.
      const std::string text = web::utf8_lossy(
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      bytes->assign(text.begin(), text.end());
    }
    // Every answer, the 500 included, carries the window origin in this header.
    response.headers.emplace_back(kAllowOriginHeader, window_origin);
    response.body = std::move(*bytes);
    return response;
  }

  response.status = 500;
  response.content_type = "text/plain";
  response.headers.emplace_back(kAllowOriginHeader, window_origin);
  // The body names the decoded path, not any key tried.
  const std::string text = "asset not found: " + path;
  response.body.assign(text.begin(), text.end());
  return response;
}

}  // namespace vostrel::context
