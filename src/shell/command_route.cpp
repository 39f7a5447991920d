#include "shell/command_route.h"

#include <algorithm>

#include "context/command_gate.h"

namespace vostrel::shell {

void route_command(context::InvokedCommand&& call, const CommandHandler& handler,
                   const std::vector<Plugin>& plugins, const CallSite& site) {
  if (!call.is_plugin_command()) {
    if (!handler || !handler(call, site)) {
      context::answer_with_text(call.answer, context::command_not_found_text(call.key()));
    }
    return;
  }
  const std::string_view plugin_name = call.plugin_name();
  auto plugin = std::find_if(plugins.begin(), plugins.end(),
                             [&](const Plugin& p) { return p.name == plugin_name; });
  if (plugin == plugins.end()) {
    context::answer_with_text(call.answer, context::plugin_not_found_text(plugin_name));
  } else if (!plugin->on_command || !plugin->on_command(call, site)) {
    context::answer_with_text(call.answer, context::command_not_found_text(call.name()));
  }
}

}  // namespace vostrel::shell
