// The IPC channel's native end: decoding a request made on the IPC scheme into a page call, and
// the HTTP answers that settle (or deliberately do not settle) the page's promise.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "context/command_call.h"
#include "context/local_origin.h"
#include "shell/backend.h"
#include "web/result.h"
#include "web/url.h"

namespace vostrel::shell {

inline constexpr std::string_view kAssetScheme = context::kLocalScheme;
inline constexpr std::string_view kIpcScheme = "vostrel-ipc";
inline constexpr std::string_view kLocalHost = context::kLocalHost;
inline constexpr std::string_view kInvokeKeyHeader = "vostrel-invoke-key";  // lower case

struct IpcCall {
  std::string command;     // percent-decoded from the request path
  web::Url caller;         // the engine-set Origin of the calling frame, as a URL
  std::string origin;      // the Origin header exactly, for the CORS answer
  std::string invoke_key;  // empty when the request carried none
  context::CommandArguments payload;
  std::string webview_label;
};

// Decodes one request of the IPC scheme. A request whose caller cannot be told for sure (no
// Origin, an opaque "null" origin, an unparsable one), one not made by a registered web view,
// and one that is not a well-formed POST give an error; it must be dropped unanswered.
Result<IpcCall> decode_ipc_request(const IpcRequest& request);

// The answer that settles the page's promise: resolved with `value` or rejected with it.
IpcResponse ipc_answer(const std::string& accepted_origin, bool resolved,
                       const nlohmann::json& value);
// A request that gets no answer the page can read: no CORS grant, so its fetch fails and the
// shell's page script leaves the promise pending.
IpcResponse ipc_no_answer();

// JSON text of `value`; invalid UTF-8 in strings is replaced, never thrown about.
std::string to_json_text(const nlohmann::json& value);

}  // namespace vostrel::shell
