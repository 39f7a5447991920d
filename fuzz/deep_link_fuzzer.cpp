// The deep-link event's payload: arbitrary JSON text read as the event's payload, and the whole
// input as one link. Every link that the shell loads becomes a page of the service origin, and
// the script that replaces the page carries the target as one JSON string, unchanged.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "fuzz_check.h"
#include "lib/deep_links.h"
#include "web/json_bounded.h"
#include "web/origin.h"
#include "web/url.h"

namespace {

using namespace vostrel;
using fuzz::check;

void check_payload(const nlohmann::json& payload) {
  const auto urls = lib::deep_link_payload_urls(payload);
  if (!urls) return;
  check(payload.is_array() && urls->size() == payload.size(), "every element is a link");
  for (const web::Url& link : *urls) {
    const auto target = lib::deep_link_target(link);
    if (!target) {
      check(link.scheme() != "vostrel", "a vostrel link has a target", link.href());
      continue;
    }
    const std::string prefix = std::string(vostrel::settings::kServiceOrigin) + "/";
    check(target->starts_with(prefix), "the target is under the service origin", *target);
    if (const auto parsed = web::Url::parse(*target); parsed.ok()) {
      check(web::Origin::of(*parsed).serialization() == vostrel::settings::kServiceOrigin,
            "the target stays on the service origin", *target);
    }
    const std::string script = lib::deep_link_replace_script(*target);
    constexpr std::string_view kOpen = "window.location.replace(";
    check(script.starts_with(kOpen) && script.ends_with(")"), "the script's shape", script);
    const std::string_view quoted =
        std::string_view(script).substr(kOpen.size(), script.size() - kOpen.size() - 1);
    const auto read = nlohmann::json::parse(quoted, nullptr, false);
    check(read.is_string() && read.get<std::string>() == *target,
          "the script carries the target as one string", script);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  if (auto payload = web::parse_json_bounded(text, web::kIpcJsonLimits); payload.ok()) {
    check_payload(payload.value());
  }
  check_payload(nlohmann::json::array({std::string(text)}));
  return 0;
}
