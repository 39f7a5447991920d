// The gate every page command passes before anything runs: the invoke key, the lookup in the
// command access table and the check. It decides; the window shell routes what it admits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "context/command_authority.h"
#include "context/command_call.h"
#include "web/origin.h"
#include "web/url.h"

namespace vostrel::context {

// The shell's channel-data fetch command, with which a page collects data that a command
// streams to it; exempt from the check.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

// The line written to standard error when a call with a wrong invoke key is dropped.
inline constexpr std::string_view kWrongInvokeKeyLine =
    "Vostrel Desktop: dropped a command call that carried a wrong invoke key\n";

// How callers are told apart: the local origin, the base URL (the configuration's frontendDist
// when that is a URL; absent when the local origin serves as the base) and the custom URL
// schemes that the shell serves to all of its web views. Fixed when the shell is built.
struct CallerRules {
  web::Origin local_origin;
  std::optional<web::Url> base_url;
  std::vector<std::string> custom_schemes;
};

// Local when the URL's scheme and host equal the local origin's (the port is not compared); or
// when it is same-origin with the base URL and the base can serve as a base (its path is not
// opaque), or with the local origin when there is no base URL; or when its scheme is one of the
// custom schemes. Remote otherwise.
CallerOrigin caller_origin(const web::Url& caller_url, const CallerRules& rules);

// A command key split once. A plug-in command's key is at least 7 bytes long and begins with
// "plugin:"; the rest splits at "|" into the plug-in name (the whole rest when there is no "|")
// and the command name (empty when there is none; a further "|" ends it). Any other key names
// an application command by the whole key. The parts are offsets into the key.
struct CommandKey {
  bool is_plugin = false;
  std::size_t plugin_begin = 0, plugin_size = 0;
  std::size_t name_begin = 0, name_size = 0;

  static constexpr CommandKey parse(std::string_view key) noexcept {
    constexpr std::string_view kPrefix = "plugin:";
    CommandKey parts;
    if (key.size() < kPrefix.size() || !key.starts_with(kPrefix)) {
      parts.name_size = key.size();
      return parts;
    }
    parts.is_plugin = true;
    parts.plugin_begin = kPrefix.size();
    parts.name_begin = key.size();
    const std::size_t bar = key.find('|', kPrefix.size());
    if (bar == std::string_view::npos) {
      parts.plugin_size = key.size() - kPrefix.size();
      return parts;
    }
    parts.plugin_size = bar - kPrefix.size();
    parts.name_begin = bar + 1;
    const std::size_t end = key.find('|', parts.name_begin);
    parts.name_size = (end == std::string_view::npos ? key.size() : end) - parts.name_begin;
    return parts;
  }
};

// The admitted call for `key`, whose parts `parts` gives.
InvokedCommand invoked_command(std::string&& key, const CommandKey& parts,
                               UnreadArguments arguments, CallAnswer&& answer, GrantList&& grants);

// Everything the gate works with besides the call.
struct CommandGate {
  CommandAuthority& authority;
  const CallerRules& callers;
  std::string_view invoke_key;  // the shell's invoke key
};

// The gate's decision on one call: dropped, refused or admitted.

// A wrong invoke key: the line is on standard error; the call went with its answer, unanswered.
struct Dropped {};
// Answer `answer` with `text` ("Command {} not allowed by ACL": no grant fits where the check
// applies); nothing else runs.
struct Refused {
  std::string text;
  CallAnswer answer;
};
// On its way to its command, with whatever grants fit (none for the exempt fetch command) and
// its arguments unread.
struct Admitted {
  // Built where it stays, so that the call is not moved on its way out of the gate.
  Admitted(std::string&& key, const CommandKey& parts, UnreadArguments arguments,
           CallAnswer&& answer, GrantList&& grants)
      : call(invoked_command(std::move(key), parts, arguments, std::move(answer),
                             std::move(grants))) {}

  InvokedCommand call;
};
using GateDecision = std::variant<Dropped, Refused, Admitted>;

// Passes one call through the gate: caller origin, invoke key, lookup under the authority lock,
// kind of command and check, in that order. The arguments are not read here: an admitted call
// carries them unread to the command that takes it, after routing.
GateDecision pass_command_gate(const CommandGate& gate, CommandCall call);

// The gate's texts and the routing texts.
std::string not_allowed_text(std::string_view command_key);    // "Command {} not allowed by ACL"
std::string plugin_not_found_text(std::string_view plugin);    // "plugin {} not found"
std::string command_not_found_text(std::string_view command);  // "Command {} not found"

// Byte-for-byte comparison that reads every byte whatever came before, so that it takes the
// same time wherever the texts first differ.
bool invoke_key_matches(std::string_view sent, std::string_view expected) noexcept;

}  // namespace vostrel::context
