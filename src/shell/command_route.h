// Where an admitted page call goes: an application command to the command handler, a plug-in
// command to the first registered plug-in of its name. AppCore::on_page_call, which hands the
// channel's calls to the gate and what it admits to route_command, is defined beside it.
#pragma once

#include <vector>

#include "context/command_call.h"
#include "shell/app.h"

namespace vostrel::shell {

// Hands `call` to its command, or answers it with the routing text: "plugin {} not found" (the
// plug-in name) when no plug-in bears the name; "Command {} not found" when the handler answers
// false, with the whole key for an application command and the command name alone for a
// plug-in command. A plug-in without a command handler knows no command. The arguments are still
// unread: the handler that knows the command reads them (context::read_arguments), so a call no
// handler knows gets the routing text whatever its payload.
void route_command(context::InvokedCommand&& call, const CommandHandler& handler,
                   const std::vector<Plugin>& plugins, const CallSite& site);

}  // namespace vostrel::shell
