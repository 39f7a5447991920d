// A page's command call as the IPC channel hands it to the gate, and the admitted call that the
// gate hands on to the command dispatcher or to a plug-in.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/call_answer.h"
#include "context/command_access_table.h"
#include "context/grant_list.h"
#include "web/url.h"

namespace vostrel::context {

// Arguments sent as a raw byte payload instead of JSON.
struct RawBytes {
  std::string bytes;
};
using CommandArguments = std::variant<nlohmann::json, RawBytes>;

// A call's arguments as the IPC channel delivered them, not read yet: a JSON text, or raw bytes.
// The text belongs to the channel and lives as long as the call's delivery. A channel that does
// not carry a payload past the limit marks the call `too_large` instead, with no payload.
struct UnreadArguments {
  std::string_view payload;
  bool bytes = false;
  bool too_large = false;
};

// One call on its way into the gate. The gate takes the command key, the arguments and the
// answer with it; the caller's URL, the invoke key and the labels it only reads, where the
// channel holds them, so they must outlive the gate's pass (nothing the gate answers keeps them).
// The arguments stay unread through the gate and routing: the command that takes the call
// reads them (read_arguments), while the channel still holds them.
struct CommandCall {
  std::string command_key;                // as the page sent it
  const web::Url* caller_url = nullptr;  // told by the engine, never by the page; never null
  std::string_view invoke_key;
  UnreadArguments arguments;
  CallAnswer answer;
  std::string_view window_label;
  std::string_view webview_label;
};

struct CommandKey;  // context/command_gate.h

// The plug-in name under which the application's own commands look up plug-in scopes.
inline constexpr std::string_view kAppPluginName = "__app-acl__";

// An admitted call on its way to its command.
class InvokedCommand {
 public:
  // An application command, named by its whole key; or a plug-in command, whose plug-in name
  // and command name stand inside `key` at `plugin_begin`/`plugin_size` and
  // `name_begin`/`name_size`.
  // Their arguments come read.
  static InvokedCommand application(std::string key, CommandArguments arguments, CallAnswer answer,
                                    GrantList grants);
  static InvokedCommand plugin(std::string key, std::size_t plugin_begin, std::size_t plugin_size,
                               std::size_t name_begin, std::size_t name_size,
                               CommandArguments arguments, CallAnswer answer,
                               GrantList grants);

  // The command key as the page sent it.
  std::string_view key() const noexcept { return key_; }
  // The name the command is known by: the whole key for an application command, the command
  // name alone for a plug-in command.
  std::string_view name() const noexcept {
    return std::string_view(key_).substr(name_begin_, name_size_);
  }
  // The plug-in name; "__app-acl__" for an application command.
  std::string_view plugin_name() const noexcept {
    if (!is_plugin_) return kAppPluginName;
    return std::string_view(key_).substr(plugin_begin_, plugin_size_);
  }
  bool is_plugin_command() const noexcept { return is_plugin_; }

  // The arguments once read_arguments has read them (context/command_arguments.h).
  CommandArguments arguments;
  // What the channel delivered, until read_arguments reads it; its text is valid only while the
  // call is being routed, on the main thread. Empty once read.
  std::optional<UnreadArguments> unread_arguments;
  CallAnswer answer;
  // The grants that fit the caller, copied in table order; empty when none did.
  GrantList matching_grants;

 private:
  // The gate's way in: the call made where it stays, from the parts of its key.
  friend InvokedCommand invoked_command(std::string&& key, const CommandKey& parts,
                                        UnreadArguments arguments, CallAnswer&& answer,
                                        GrantList&& grants);

  // Every member made in place from its value, without a default first.
  InvokedCommand(std::string&& key, bool is_plugin, std::size_t plugin_begin,
                 std::size_t plugin_size, std::size_t name_begin, std::size_t name_size,
                 CommandArguments&& args, std::optional<UnreadArguments> unread, CallAnswer&& path,
                 GrantList&& grants) noexcept
      : arguments(std::move(args)),
        unread_arguments(unread),
        answer(std::move(path)),
        matching_grants(std::move(grants)),
        key_(std::move(key)),
        plugin_begin_(plugin_begin),
        plugin_size_(plugin_size),
        name_begin_(name_begin),
        name_size_(name_size),
        is_plugin_(is_plugin) {}

  std::string key_;
  std::size_t plugin_begin_ = 0, plugin_size_ = 0, name_begin_ = 0, name_size_ = 0;
  bool is_plugin_ = false;
};

}  // namespace vostrel::context
