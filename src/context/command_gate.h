// The gate every page command passes before anything runs: the invoke key, the lookup in the
// command access table, the check, and the routing to the command dispatcher or a plug-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "context/command_authority.h"
#include "context/command_call.h"
#include "context/command_routing.h"
#include "web/url.h"

namespace vostrel::context {

// The shell's channel-data fetch command, with which a page collects data that a command
// streams to it; exempt from the check.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

// The line written to standard error when a call with a wrong invoke key is dropped.
inline constexpr std::string_view kWrongInvokeKeyLine =
    "Vostrel Desktop: dropped a command call that carried a wrong invoke key\n";

// How callers are told apart: the local origin, the base URL (the configuration's frontendDist
// when that is a URL; the local origin otherwise) and the shell's custom schemes.
struct CallerRules {
  web::Url local_origin;
  std::optional<web::Url> base_url;
  const SchemeRegistry* schemes = nullptr;
};

// Local when the URL's scheme and domain equal the local origin's (the port is not compared);
// or when it has the base URL's scheme, host and port and the base can serve as a base; or when
// its scheme is a custom scheme the shell serves. Remote otherwise.
CallerOrigin caller_origin(const web::Url& caller_url, const CallerRules& rules);

// Everything the gate works with besides the call.
struct CommandGate {
  CommandAuthority& authority;
  const CallerRules& callers;
  std::string_view invoke_key;  // the shell's invoke key
  CommandDispatcher& dispatcher;
  PluginRegistry& plugins;
};

// Handles one call: drops it (wrong invoke key: no answer, one line on standard error),
// answers it with a refusal or routing text, or hands it to its command.
void handle_command_call(const CommandGate& gate, CommandCall call);

// The gate's texts.
std::string not_allowed_text(std::string_view command_key);    // "Command {} not allowed by ACL"
std::string plugin_not_found_text(std::string_view plugin);    // "plugin {} not found"
std::string command_not_found_text(std::string_view command);  // "Command {} not found"

// Byte-for-byte comparison that takes the same time wherever the texts first differ.
bool invoke_key_matches(std::string_view sent, std::string_view expected) noexcept;

}  // namespace vostrel::context
