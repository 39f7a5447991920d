// A page call's way from the channel to its command: the caller, the gate, then routing.
#include "shell/command_route.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "context/command_gate.h"
#include "shell/app_core.h"
#include "web/json_bounded.h"

namespace vostrel::shell {

void AppCore::on_page_call(const PageCall& call, context::CallAnswer answer) {
  // The caller first: a registered web view and an origin that names one for sure. A call
  // dropped here goes with its answer, which leaves the page's promise pending.
  auto window = windows_.find(call.webview_label);
  if (window == windows_.end() || call.origin.empty() ||
      call.origin == web::kOpaqueOriginSerialization) {
    return;
  }
  const web::Url* caller = caller_url(call.origin);
  if (caller == nullptr) return;

  // The name is copied into the call and repeated by a refusal, so one past the payload's limit
  // is refused before the gate, for a call with the right key (the gate drops the others).
  if (call.command.size() > web::kIpcJsonLimits.max_bytes &&
      context::invoke_key_matches(call.invoke_key, invoke_key_)) {
    return answer.reject(web::json_too_large_text(web::kIpcJsonLimits));
  }

  CallSite site{handle(), window->first, window->first, std::string(call.origin)};
  context::CommandCall command{
      std::string(call.command),
      caller,
      call.invoke_key,
      context::UnreadArguments{call.payload, call.bytes, call.payload_too_large},
      std::move(answer),
      site.window_label,
      site.webview_label,
  };
  const context::CommandGate gate{context_.authority, caller_rules_, invoke_key_};
  context::GateDecision decision = context::pass_command_gate(gate, std::move(command));
  if (auto* refused = std::get_if<context::Refused>(&decision)) {
    refused->answer.reject(std::move(refused->text));
  } else if (auto* admitted = std::get_if<context::Admitted>(&decision)) {
    route_command(std::move(admitted->call), handler_, plugins_, site);
  }
}

void route_command(context::InvokedCommand&& call, const CommandHandler& handler,
                   const std::vector<Plugin>& plugins, const CallSite& site) {
  if (!call.is_plugin_command()) {
    if (!handler || !handler(call, site)) {
      call.answer.reject(context::command_not_found_text(call.key()));
    }
    return;
  }
  const std::string_view plugin_name = call.plugin_name();
  auto plugin = std::find_if(plugins.begin(), plugins.end(),
                             [&](const Plugin& p) { return p.name == plugin_name; });
  if (plugin == plugins.end()) {
    call.answer.reject(context::plugin_not_found_text(plugin_name));
  } else if (!plugin->on_command || !plugin->on_command(call, site)) {
    call.answer.reject(context::command_not_found_text(call.name()));
  }
}

}  // namespace vostrel::shell
