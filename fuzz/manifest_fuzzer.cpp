// The release-manifest reader on an arbitrary response body, as the update check reads one: the
// bounded JSON reader, the manifest reader and the platform lookup. A manifest that reads gives
// a version that writes out and reads back the same, and an entry found has an absolute URL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "app_updater/release_check.h"
#include "web/json_bounded.h"
#include "web/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  const std::string_view body = fuzz::text_of(data, size);
  auto json = web::parse_json_bounded(body, web::JsonLimits{128, app_updater::kMaxManifestBytes});
  if (!json.ok()) return 0;
  auto manifest = app_updater::read_release_manifest(json.value());
  if (!manifest.ok()) return 0;
  const std::string version = web::to_string(manifest->version);
  const auto again = web::parse_semver(version);
  fuzz::check(again.ok() && web::to_string(again.value()) == version,
              "the version writes out and reads back", version);
  const auto keys = app_updater::platform_keys(app_updater::platform_values(app_updater::this_platform()));
  for (const bool target_given : {false, true}) {
    auto entry = app_updater::find_platform_entry(manifest.value(), keys, target_given);
    if (entry.ok()) {
      fuzz::check(!entry->url.href().empty(), "an entry has a URL", entry->url.href());
    }
  }
  return 0;
}
