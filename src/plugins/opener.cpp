#include "plugins/opener.h"

#include "context/command_authority.h"
#include "context/opener_scope.h"
#include "shell/opener.h"

namespace vostrel::plugins {
namespace {

Result<void> open_with(std::string_view url, const std::optional<std::string>& with) {
  if (with) return shell::spawn_detached(*with, {std::string(url)});
  return shell::open_with_system(url);
}

bool handle_opener_command(context::InvokedCommand& call, const shell::CallSite& site) {
  if (call.name() != context::kOpenUrlCommand) return false;
  context::AnswerPath answer = std::move(call.answer);
  const context::CommandAuthority& authority = site.app.authority();
  auto command_scope = authority.command_scope<context::OpenerScopeEntry>(call);
  if (!command_scope.ok()) return answer->reject(command_scope.error()), true;
  auto plugin_scope = authority.plugin_scope<context::OpenerScopeEntry>(call);
  if (!plugin_scope.ok()) return answer->reject(plugin_scope.error()), true;
  auto opened =
      context::open_url(command_scope.value(), *plugin_scope.value(), call.arguments, open_with);
  if (opened.ok()) {
    answer->resolve(std::move(opened).value());
  } else {
    answer->reject(opened.error());
  }
  return true;
}

}  // namespace

shell::Plugin opener_plugin() {
  shell::Plugin plugin;
  plugin.name = kOpenerPluginName;
  // The link script is a function of the shell's invoke function; it is called with it.
  std::string script = "(";
  script += context::opener_link_script();
  script += ")(window.__VOSTREL_INTERNALS__.invoke);";
  plugin.page_scripts.push_back(std::move(script));
  plugin.on_command = handle_opener_command;
  return plugin;
}

}  // namespace vostrel::plugins
