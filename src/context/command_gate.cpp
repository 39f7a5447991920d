#include "context/command_gate.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace vostrel::context {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void answer_text(AnswerPath& answer, std::string text) {
  if (answer) answer->reject(nlohmann::json(std::move(text)));
}

// One allocation at most: the text is sized before it is written.
std::string concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

bool same_host_and_scheme(const web::Url& a, const web::Url& b) {
  return a.scheme() == b.scheme() && a.has_host() && b.has_host() && a.host() == b.host();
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
  // (a) the local origin's scheme and domain, any port.
  if (same_host_and_scheme(caller_url, rules.local_origin)) return CallerOrigin::local();
  // (b) expressible relative to the base URL: same scheme, host and port, and a base that can
  // serve as one.
  const web::Url& base = rules.base_url ? *rules.base_url : rules.local_origin;
  if (!base.has_opaque_path() && same_host_and_scheme(caller_url, base) &&
      caller_url.port() == base.port()) {
    return CallerOrigin::local();
  }
  // (c) a custom scheme that the shell serves to its web views.
  if (rules.schemes != nullptr && rules.schemes->serves_scheme(caller_url.scheme())) {
    return CallerOrigin::local();
  }
  return CallerOrigin::remote(caller_url);
}

void handle_command_call(const CommandGate& gate, CommandCall call) {
  // 1. Caller origin.
  const CallerOrigin caller = caller_origin(call.caller_url, gate.callers);

  // 2. Invoke key: a wrong one drops the call unanswered.
  if (!invoke_key_matches(call.invoke_key, gate.invoke_key)) {
    std::fwrite(kWrongInvokeKeyLine.data(), 1, kWrongInvokeKeyLine.size(), stderr);
    return;
  }

  // 3. Lookup, under the authority lock.
  std::vector<CommandGrant> grants;
  bool app_acl_present = false;
  {
    std::lock_guard<std::mutex> guard(gate.authority.lock());
    grants = gate.authority.matching_grants(call.command_key, call.window_label, call.webview_label,
                                            caller);
    app_acl_present = gate.authority.table().app_acl_present;
  }

  // 4. Kind of command.
  const std::string_view key = call.command_key;
  const bool is_plugin = key.size() >= kPluginPrefix.size() && key.starts_with(kPluginPrefix);
  std::size_t plugin_size = 0, name_begin = key.size(), name_size = 0;
  if (is_plugin) {
    const std::string_view rest = key.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    plugin_size = bar == std::string_view::npos ? rest.size() : bar;
    if (bar != std::string_view::npos) {
      name_begin = kPluginPrefix.size() + bar + 1;
      const std::string_view after = key.substr(name_begin);
      name_size = std::min(after.find('|'), after.size());
    }
  }

  // 5. Check.
  const bool check_applies = is_plugin || app_acl_present || !caller.is_local();
  if (check_applies && grants.empty() && key != kChannelFetchCommand) {
    answer_text(call.answer, not_allowed_text(key));
    return;
  }

  // 6. Routing.
  if (!is_plugin) {
    InvokedCommand invoked =
        InvokedCommand::application(std::move(call.command_key), std::move(call.arguments),
                                    std::move(call.answer), std::move(grants));
    if (!gate.dispatcher.dispatch(invoked)) {
      answer_text(invoked.answer, command_not_found_text(invoked.key()));
    }
    return;
  }
  const std::string_view plugin_name = key.substr(kPluginPrefix.size(), plugin_size);
  for (std::size_t i = 0; i < gate.plugins.plugin_count(); ++i) {
    CommandPlugin& plugin = gate.plugins.plugin_at(i);
    if (plugin.name() != plugin_name) continue;
    InvokedCommand invoked = InvokedCommand::plugin(
        std::move(call.command_key), kPluginPrefix.size(), plugin_size, name_begin, name_size,
        std::move(call.arguments), std::move(call.answer), std::move(grants));
    if (!plugin.handle(invoked)) {
      answer_text(invoked.answer, command_not_found_text(invoked.name()));
    }
    return;
  }
  answer_text(call.answer, plugin_not_found_text(plugin_name));
}

}  // namespace vostrel::context
