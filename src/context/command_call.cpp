#include "context/command_call.h"

namespace vostrel::context {

InvokedCommand InvokedCommand::application(std::string key, CommandArguments arguments,
                                           AnswerPath answer, std::vector<CommandGrant> grants) {
  InvokedCommand call;
  call.name_size_ = key.size();
  call.key_ = std::move(key);
  call.arguments = std::move(arguments);
  call.answer = std::move(answer);
  call.matching_grants = std::move(grants);
  return call;
}

InvokedCommand InvokedCommand::plugin(std::string key, std::size_t plugin_begin,
                                      std::size_t plugin_size, std::size_t name_begin,
                                      std::size_t name_size, CommandArguments arguments,
                                      AnswerPath answer, std::vector<CommandGrant> grants) {
  InvokedCommand call;
  call.key_ = std::move(key);
  call.is_plugin_ = true;
  call.plugin_begin_ = plugin_begin;
  call.plugin_size_ = plugin_size;
  call.name_begin_ = name_begin;
  call.name_size_ = name_size;
  call.arguments = std::move(arguments);
  call.answer = std::move(answer);
  call.matching_grants = std::move(grants);
  return call;
}

}  // namespace vostrel::context
