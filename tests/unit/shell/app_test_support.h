// What the shell's application tests share: the built-in context, the service origin, and page
// calls made as the engine would deliver them.
#pragma once

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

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

// One page call on the IPC scheme from the main web view, as the engine hands it over.
inline IpcRequest page_call(const std::string& origin, const std::string& key,
                            const std::string& command, const std::string& args) {
  IpcRequest request;
  request.webview_label = "main";
  request.method = "POST";
  request.uri = "vostrel-ipc://localhost/" + command;
  request.headers = {
      {"origin", origin}, {"content-type", "application/json"}, {"vostrel-invoke-key", key}};
  request.body = R"({"args":)" + args + "}";
  return request;
}

inline nlohmann::json body(const IpcResponse& response) {
  return nlohmann::json::parse(response.body);
}

}  // namespace vostrel::shell::testing
