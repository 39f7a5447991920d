#include "plugins/opener.h"

#include <memory>
#include <utility>

#include "build_settings.h"
#include "context/command_arguments.h"
#include "context/command_authority.h"
#include "context/opener_scope.h"
#include "shell/opener.h"

namespace vostrel::plugins {
namespace {

Result<void> open_with(std::string_view url, const std::optional<std::string>& with) {
  if (with) return shell::spawn_detached(*with, {std::string(url)});
  return shell::open_with_system(url);
}

// The body of open_url, on a worker thread of the async runtime: the two scopes (read under the
// authority lock, from the call's matching grants and the opener's plug-in entry), then the
// arguments, the decision and the hand-over to the system opener. Answers the page once.
void run_open_url(const shell::AppHandle& app, context::InvokedCommand& call) {
  context::CallAnswer answer = std::move(call.answer);
  const context::CommandAuthority& authority = app.authority();
  auto command_scope = authority.command_scope<context::OpenerScopeEntry>(call);
  if (!command_scope.ok()) return answer.reject(command_scope.error());
  auto plugin_scope = authority.plugin_scope<context::OpenerScopeEntry>(call);
  if (!plugin_scope.ok()) return answer.reject(plugin_scope.error());
  auto opened =
      context::open_url(command_scope.value(), *plugin_scope.value(), call.arguments, open_with);
  if (opened.ok()) {
    answer.resolve(std::move(opened).value());
  } else {
    answer.reject(opened.error());
  }
}

// open_url is an asynchronous command: the gate's hand-over only starts it on the runtime.
bool handle_opener_command(context::InvokedCommand& call, const shell::CallSite& site) {
  if (call.name() != context::kOpenUrlCommand) return false;
  if (!context::read_arguments(call)) return true;
  auto started = std::make_shared<context::InvokedCommand>(std::move(call));
  site.app.runtime().spawn([app = site.app, started] { run_open_url(app, *started); });
  return true;
}

}  // namespace

shell::Plugin opener_plugin() {
  shell::Plugin plugin;
  plugin.name = kOpenerPluginName;
  // The link script is a function of the shell's invoke function; it is called with it, in the
  // documents that have the internal object, and does nothing in the others.
  const std::string internals = "window." + std::string(settings::kInternalsObject);
  std::string script = internals + "&&(";
  script += context::opener_link_script();
  script += ")(" + internals + ".invoke);";
  plugin.page_scripts.push_back(std::move(script));
  plugin.on_command = handle_opener_command;
  return plugin;
}

}  // namespace vostrel::plugins
