// Helpers for the permission-model tests: the built-in authority, a recording page answer, calls
// as the IPC channel hands them over, and a stand-in for the commands that read arguments.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "context/acl_builtin.h"
#include "context/command_arguments.h"
#include "context/command_authority.h"
#include "context/command_call.h"
#include "context/command_gate.h"
#include "context/local_origin.h"
#include "web/url.h"

namespace vostrel::context::testing {

// The build settings the tables were generated from.
inline constexpr std::string_view kServiceDomain = settings::kServiceDomain;
inline constexpr std::string_view kServiceOrigin = settings::kServiceOrigin;
inline constexpr std::string_view kWwwHost = settings::kWwwHost;
inline constexpr std::string_view kLoopbackHost = settings::kLoopbackHost;
inline constexpr std::string_view kLoopbackIpv4 = settings::kLoopbackIpv4;
// Whether the tree was configured with VOSTREL_DEV_ORIGINS, so that the table grants the
// capability's development origins after its remote ones.
inline constexpr bool kDevelopmentOrigins = settings::kDevOrigins;
inline constexpr std::string_view kNeedsDevelopmentOrigins =
    "holds in a build configured with development origins (VOSTREL_DEV_ORIGINS=ON)";

// The command keys of the built-in access table.
inline constexpr std::size_t kCommandKeyCount = 129;

inline std::string str(std::string_view text) { return std::string(text); }

inline web::Url url(std::string_view text) {
  auto parsed = web::Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : web::Url();
}

// The capability's two development origins.
inline std::vector<std::string> development_origin_texts() {
  return {"http://" + str(kLoopbackHost) + ":3000", "http://" + str(kLoopbackIpv4) + ":3000"};
}

// The remote origin texts the table grants, in grant order: the three of the service, then the
// two development origins when the build grants them.
inline std::vector<std::string> remote_origin_texts() {
  std::vector<std::string> texts{str(kServiceOrigin), "https://" + str(kWwwHost),
                                 "https://*." + str(kServiceDomain)};
  if (kDevelopmentOrigins) {
    for (std::string& text : development_origin_texts()) texts.push_back(std::move(text));
  }
  return texts;
}

inline CommandAccessTable built_in_table() {
  auto table = built_in_command_access_table();
  EXPECT_TRUE(table.ok()) << (table.ok() ? "" : table.error());
  CommandAccessTable result = table.ok() ? std::move(table).value() : CommandAccessTable{};
  add_built_in_scopes(result);
  return result;
}

inline CommandAuthority built_in_authority() {
  return CommandAuthority(built_in_permission_manifests(), built_in_table());
}

// What the page saw of its call.
struct PageSide {
  bool answered = false;
  int answers = 0;
  bool resolved = false;
  nlohmann::json value;
};

// An answer that records what the page saw in `page`.
inline CallAnswer recording_answer(std::shared_ptr<PageSide> page) {
  return [page](std::optional<PageReply> reply) {
    if (!reply) return;
    page->answered = true;
    ++page->answers;
    page->resolved = reply->resolved;
    page->value = nlohmann::json::parse(reply->json);
  };
}

// The application commands that read arguments, reading them the way the real commands do
// (within the limits, then by key in the order they declare them); answers null when every
// argument reads, the first argument error otherwise.
inline void run_application_command(InvokedCommand& call) {
  if (!read_arguments(call)) return;
  std::vector<std::string_view> keys;
  if (call.name() == "open_oauth_browser") keys = {"url"};
  if (call.name() == "show_native_notification") keys = {"title", "body"};
  for (std::string_view key : keys) {
    auto value = read_text_argument(call.arguments, call.name(), key);
    if (!value) {
      call.answer.reject(value.error());
      return;
    }
  }
  call.answer.resolve(nullptr);
}

// A call as the IPC channel would hand it over; the page side is returned through `page`. The
// call refers to `caller`, `invoke_key`, the labels and the arguments' text, which the caller
// keeps for as long as the call is on its way.
inline CommandCall make_call(std::string key, const web::Url& caller, std::string_view invoke_key,
                             std::shared_ptr<PageSide> page, UnreadArguments arguments = {"{}"},
                             std::string_view window = "main", std::string_view webview = "main") {
  CommandCall call;
  call.command_key = std::move(key);
  call.caller_url = &caller;
  call.invoke_key = invoke_key;
  call.arguments = arguments;
  call.answer = recording_answer(std::move(page));
  call.window_label = window;
  call.webview_label = webview;
  return call;
}

}  // namespace vostrel::context::testing
