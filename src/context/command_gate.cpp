#include "context/command_gate.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vostrel::context {
namespace {

// The local origin's rule: its scheme and host, whatever the port.
bool same_scheme_and_host(const web::Url& url, const web::Origin& origin) {
  return !origin.is_opaque() && url.has_host() && url.scheme() == origin.scheme() &&
         url.host() == origin.host();
}

std::string concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

}  // namespace

std::string not_allowed_text(std::string_view command_key) {
  return concat("Command ", command_key, " not allowed by ACL");
}

std::string plugin_not_found_text(std::string_view plugin) {
  return concat("plugin ", plugin, " not found");
}

std::string command_not_found_text(std::string_view command) {
  return concat("Command ", command, " not found");
}

bool invoke_key_matches(std::string_view sent, std::string_view expected) noexcept {
  if (sent.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    difference |= static_cast<unsigned char>(sent[i] ^ expected[i]);
  }
  return difference == 0;
}

CallerOrigin caller_origin(const web::Url& caller_url, const CallerRules& rules) {
  // (a) the local origin's scheme and host, any port.
  if (same_scheme_and_host(caller_url, rules.local_origin)) return CallerOrigin::local();
  // (b) expressible relative to the base URL: same origin, and a base that can serve as one.
  if (rules.base_url
          ? !rules.base_url->has_opaque_path() && web::same_origin(caller_url, *rules.base_url)
          : web::same_origin(caller_url, rules.local_origin)) {
    return CallerOrigin::local();
  }
  // (c) a custom scheme that the shell serves to its web views.
  for (const std::string& served : rules.custom_schemes) {
    if (served == caller_url.scheme()) return CallerOrigin::local();
  }
  return CallerOrigin::remote(caller_url);
}

InvokedCommand invoked_command(std::string&& key, const CommandKey& parts,
                               UnreadArguments arguments, CallAnswer&& answer, GrantList&& grants) {
  // An application command's parts name the whole key, as InvokedCommand::application has it.
  return InvokedCommand(std::move(key), parts.is_plugin, parts.plugin_begin, parts.plugin_size,
                        parts.name_begin, parts.name_size, CommandArguments(), arguments,
                        std::move(answer), std::move(grants));
}

GateDecision pass_command_gate(const CommandGate& gate, CommandCall call) {
  // 1. Caller origin.
  const CallerOrigin caller = caller_origin(*call.caller_url, gate.callers);

  // 2. Invoke key: a wrong one drops the call unanswered.
  if (!invoke_key_matches(call.invoke_key, gate.invoke_key)) {
    std::fwrite(kWrongInvokeKeyLine.data(), 1, kWrongInvokeKeyLine.size(), stderr);
    return Dropped{};
  }

  // 3. Lookup, under the authority lock.
  std::unique_lock<std::mutex> guard(gate.authority.lock());
  GrantList grants = gate.authority.matching_grants(call.command_key, call.window_label,
                                                    call.webview_label, caller);
  const bool app_acl_present = gate.authority.table().app_acl_present;
  guard.unlock();

  // 4. Kind of command.
  const CommandKey parts = CommandKey::parse(call.command_key);

  // 5. Check.
  const bool check_applies = parts.is_plugin || app_acl_present || !caller.is_local();
  if (check_applies && grants.empty() && call.command_key != kChannelFetchCommand) {
    // Braced: clang before 16 does not build an aggregate from parentheses.
    return GateDecision(std::in_place_type<Refused>,
                        Refused{not_allowed_text(call.command_key), std::move(call.answer)});
  }
  return GateDecision(std::in_place_type<Admitted>, std::move(call.command_key), parts,
                      call.arguments, std::move(call.answer), std::move(grants));
}

}  // namespace vostrel::context
