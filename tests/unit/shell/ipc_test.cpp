// Decoding requests of the IPC scheme and the answers that settle or leave a page's call.
#include "shell/ipc.h"

#include <gtest/gtest.h>

namespace vostrel::shell {
namespace {

IpcRequest good_request() {
  IpcRequest request;
  request.webview_label = "main";
  request.method = "POST";
  request.uri = "vostrel-ipc://localhost/plugin%3Aevent%7Clisten";
  request.headers = {{"origin", "https://vostrel.fr"},
                     {"content-type", "application/json"},
                     {"vostrel-invoke-key", "k3y"}};
  request.body = R"({"args":{"event":"e","handler":3}})";
  return request;
}

TEST(DecodeIpcRequest, WellFormedCall) {
  auto call = decode_ipc_request(good_request());
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->command, "plugin:event|listen");
  EXPECT_EQ(call->caller.href(), "https://vostrel.fr/");
  EXPECT_EQ(call->origin, "https://vostrel.fr");
  EXPECT_EQ(call->invoke_key, "k3y");
  EXPECT_EQ(call->webview_label, "main");
  const auto* args = std::get_if<nlohmann::json>(&call->payload);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(*args, nlohmann::json::parse(R"({"event":"e","handler":3})"));
}

TEST(DecodeIpcRequest, LocalOriginAndBytesPayload) {
  IpcRequest request = good_request();
  request.headers["origin"] = "vostrel-app://localhost";
  request.headers["content-type"] = "application/octet-stream";
  request.body = std::string("\0\x01\xff", 3);
  auto call = decode_ipc_request(request);
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->caller.scheme(), "vostrel-app");
  const auto* bytes = std::get_if<context::RawBytes>(&call->payload);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->bytes, std::string("\0\x01\xff", 3));
}

TEST(DecodeIpcRequest, MissingKeyStillDecodesForTheGateToDrop) {
  IpcRequest request = good_request();
  request.headers.erase("vostrel-invoke-key");
  auto call = decode_ipc_request(request);
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->invoke_key, "");
}

TEST(DecodeIpcRequest, CallsWhoseCallerOrShapeIsUnsureAreRefused) {
  struct Case {
    const char* name;
    std::function<void(IpcRequest&)> change;
  };
  const Case cases[] = {
      {"no Origin", [](IpcRequest& r) { r.headers.erase("origin"); }},
      {"empty Origin", [](IpcRequest& r) { r.headers["origin"] = ""; }},
      {"opaque Origin", [](IpcRequest& r) { r.headers["origin"] = "null"; }},
      {"unparsable Origin", [](IpcRequest& r) { r.headers["origin"] = "not a url"; }},
      {"unregistered web view", [](IpcRequest& r) { r.webview_label.clear(); }},
      {"GET", [](IpcRequest& r) { r.method = "GET"; }},
      {"other scheme", [](IpcRequest& r) { r.uri = "https://localhost/cmd"; }},
      {"other host", [](IpcRequest& r) { r.uri = "vostrel-ipc://example/cmd"; }},
      {"with a port", [](IpcRequest& r) { r.uri = "vostrel-ipc://localhost:1/cmd"; }},
      {"with a query", [](IpcRequest& r) { r.uri = "vostrel-ipc://localhost/cmd?x"; }},
      {"no command", [](IpcRequest& r) { r.uri = "vostrel-ipc://localhost/"; }},
      {"nested path", [](IpcRequest& r) { r.uri = "vostrel-ipc://localhost/a/b"; }},
      {"body not JSON", [](IpcRequest& r) { r.body = "{"; }},
      {"body without args", [](IpcRequest& r) { r.body = R"({"argz":{}})"; }},
      {"body not an object", [](IpcRequest& r) { r.body = "[1]"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IpcRequest request = good_request();
    c.change(request);
    EXPECT_FALSE(decode_ipc_request(request).ok());
  }
}

TEST(IpcAnswer, GrantsTheAcceptedOriginOnly) {
  IpcResponse resolved = ipc_answer("https://vostrel.fr", true, nlohmann::json{{"a", 1}});
  EXPECT_EQ(resolved.status, 200);
  EXPECT_EQ(resolved.headers.at("Access-Control-Allow-Origin"), "https://vostrel.fr");
  EXPECT_EQ(nlohmann::json::parse(resolved.body),
            nlohmann::json::parse(R"({"ok":true,"value":{"a":1}})"));

  IpcResponse rejected = ipc_answer("vostrel-app://localhost", false, "Command x not found");
  EXPECT_EQ(nlohmann::json::parse(rejected.body),
            nlohmann::json::parse(R"({"ok":false,"error":"Command x not found"})"));

  // Invalid UTF-8 in a value is replaced, not thrown about.
  IpcResponse odd = ipc_answer("https://vostrel.fr", true, std::string("\xff"));
  EXPECT_FALSE(odd.body.empty());

  IpcResponse none = ipc_no_answer();
  EXPECT_EQ(none.headers.count("Access-Control-Allow-Origin"), 0u);
  EXPECT_TRUE(none.body.empty());
}

}  // namespace
}  // namespace vostrel::shell
