/*
 * Builds admitted calls whose arguments are already read, so unread_arguments starts empty and
 * read_arguments leaves them as they are.
 */
#include "context/command_call.h"

namespace vostrel::context {

InvokedCommand InvokedCommand::application(std::string key, CommandArguments arguments,
                                           CallAnswer answer, GrantList grants) {
  // Taken before the key is moved, since the moved-from string may be empty. An application name
  // spans the whole key, from 0; the plug-in offsets stay zero.
  const std::size_t size = key.size();
  return InvokedCommand(std::move(key), false, 0, 0, 0, size, std::move(arguments), std::nullopt,
                        std::move(answer), std::move(grants));
}

InvokedCommand InvokedCommand::plugin(std::string key, std::size_t plugin_begin,
                                      std::size_t plugin_size, std::size_t name_begin,
                                      std::size_t name_size, CommandArguments arguments,
                                      CallAnswer answer, GrantList grants) {
  return InvokedCommand(std::move(key), true, plugin_begin, plugin_size, name_begin, name_size,
                        std::move(arguments), std::nullopt, std::move(answer), std::move(grants));
}

}  // namespace vostrel::context
