// What the shell's application tests share: the built-in context, the service origin, and page
// calls made as the engine would deliver them.
#pragma once

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "lib/oauth_browser.h"
#include "shell/backend.h"

namespace vostrel::shell::testing {

// The application context as `run` builds it.
inline context::ApplicationContext make_context() {
  static const std::array<context::AssetEntry, 1> kEntries{
      context::AssetEntry{"/index.html", context::embedded_start_page()}};
  auto built = context::build_application_context(context::AssetTable(kEntries, {}, {}));
  if (!built.ok()) std::abort();
  return std::move(built).value();
}

inline std::string service_origin() { return "https://" + std::string(lib::service_bare_domain()); }

// One page call from a document of the main web view, as the engine hands it over; owns the
// texts that the call's views point into.
struct PageCallText {
  std::string label = "main";
  std::string origin, key, command, payload;
  bool bytes = false;
  bool too_large = false;  // the payload stayed in the page's process
  PageCall view() const {
    PageCall call;
    call.webview_label = label;
    call.origin = origin;
    call.invoke_key = key;
    call.command = command;
    call.bytes = bytes;
    call.payload_too_large = too_large;
    call.payload = payload;
    return call;
  }
};

inline PageCallText page_call(const std::string& origin, const std::string& key,
                              const std::string& command, const std::string& args) {
  return PageCallText{"main", origin, key, command, args, false};
}

// What a call's answer sent: a reply, or nothing the page can read (nullopt).
using Answer = std::optional<context::PageReply>;

// The reply as the page would see it: {"ok": true, "value": ...} or {"ok": false, "error":
// ...}; null for a dropped call.
inline nlohmann::json body(const Answer& answer) {
  if (!answer) return nullptr;
  return nlohmann::json{
      {"ok", answer->resolved},
      {answer->resolved ? "value" : "error", nlohmann::json::parse(answer->json)}};
}

// An answer that adds the page's view of its reply (body()) to `out`, which outlives it.
inline context::CallAnswer recording_answer(std::vector<nlohmann::json>& out) {
  return [&out](Answer reply) {
    if (reply) out.push_back(body(reply));
  };
}

}  // namespace vostrel::shell::testing
