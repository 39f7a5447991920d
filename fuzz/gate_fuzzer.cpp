// The command gate on arbitrary calls: command key, caller URL, window and web-view labels and
// arguments as the channel delivers them, against the built-in access table. The gate never
// answers a call itself; it drops a call only for a wrong invoke key, refuses with the key's own
// text (or, for a call it admits, with the reason its arguments cannot be read), and admits a
// remote caller with grants only when the caller is a page of the service's domain (or a
// development origin).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "build_settings.h"
#include "context/acl_builtin.h"
#include "context/command_arguments.h"
#include "context/command_authority.h"
#include "context/command_gate.h"
#include "context/local_origin.h"
#include "fuzz_check.h"
#include "web/url.h"

namespace {

using namespace vostrel;
using fuzz::check;

constexpr std::string_view kInvokeKey = "0123456789abcdefABCD";
constexpr std::string_view kServiceDomain = vostrel::settings::kServiceDomain;

struct Settled {
  int answers = 0;
};

// Counts the replies the page would get; a dropped answer sends none.
context::CallAnswer counting_answer(std::shared_ptr<Settled> settled) {
  return [settled](std::optional<context::PageReply> reply) {
    if (reply) ++settled->answers;
  };
}

context::CommandAuthority& authority() {
  static context::CommandAuthority* made = [] {
    auto table = context::built_in_command_access_table();
    check(table.ok(), "the built-in table builds");
    context::add_built_in_scopes(table.value());
    return new context::CommandAuthority(context::built_in_permission_manifests(),
                                         std::move(table).value());
  }();
  return *made;
}

const context::CallerRules& rules() {
  static const context::CallerRules* made = [] {
    auto local = web::Url::parse(context::kLocalOrigin);
    return new context::CallerRules{
        context::local_origin(), local.value(), {std::string(context::kLocalScheme)}};
  }();
  return *made;
}

// A host that some remote grant of the built-in table names.
bool granted_host(std::string_view host) {
  if (host == kServiceDomain) return true;
  if (host.size() > kServiceDomain.size() && host.ends_with(kServiceDomain) &&
      host[host.size() - kServiceDomain.size() - 1] == '.') {
    return true;
  }
  return host == vostrel::settings::kLoopbackHost || host == vostrel::settings::kLoopbackIpv4;
}

bool same_arguments(const context::CommandArguments& a, const context::CommandArguments& b) {
  if (a.index() != b.index()) return false;
  if (const auto* bytes = std::get_if<context::RawBytes>(&a)) {
    return bytes->bytes == std::get<context::RawBytes>(b).bytes;
  }
  return std::get<nlohmann::json>(a) == std::get<nlohmann::json>(b);
}

}  // namespace

// Input: a flag byte, then key, caller URL, window label, web-view label and arguments, split at
// NUL bytes. A flag of 0xff sends the web-view label as the invoke key instead (a wrong key).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool wrong_key = data[0] == 0xff;
  std::string_view rest = fuzz::text_of(data + 1, size - 1);
  const std::string_view key = fuzz::next_part(rest);
  const std::string_view caller_text = fuzz::next_part(rest);
  const std::string_view window = fuzz::next_part(rest);
  const std::string_view webview = fuzz::next_part(rest);
  auto caller = web::Url::parse(caller_text);
  if (!caller.ok()) return 0;  // the engine tells the caller's URL; it always parses

  // The rest is the arguments as the channel delivers them: raw bytes when the flag's low bit
  // is set, a JSON text otherwise.
  const context::UnreadArguments unread{rest, (data[0] & 1) != 0};
  auto settled = std::make_shared<Settled>();
  context::CommandCall call{std::string(key),
                            &caller.value(),
                            wrong_key ? webview : kInvokeKey,
                            unread,
                            counting_answer(settled),
                            window,
                            webview};
  const context::CommandGate gate{authority(), rules(), kInvokeKey};
  context::GateDecision decision = context::pass_command_gate(gate, std::move(call));
  const auto read = context::read_call_arguments(unread);

  check(settled->answers == 0, "the gate answers no call itself");
  const bool key_right = !wrong_key || webview == kInvokeKey;
  check(std::holds_alternative<context::Dropped>(decision) == !key_right,
        "a call is dropped exactly when its invoke key is wrong", key);
  if (auto* refused = std::get_if<context::Refused>(&decision)) {
    check(refused->text == context::not_allowed_text(key), "the refusal names the key", key);
    check(static_cast<bool>(refused->answer), "a refusal keeps the answer");
    refused->answer.reject(refused->text);
    check(settled->answers == 1, "a refusal is answered once");
  }
  if (auto* admitted = std::get_if<context::Admitted>(&decision)) {
    context::InvokedCommand& invoked = admitted->call;
    check(invoked.key() == key, "the admitted call keeps its key", key);
    check(static_cast<bool>(invoked.answer), "an admitted call keeps its answer");
    // The arguments travel unread; the command that takes the call reads them within the
    // limits, or answers the reader's text.
    const bool readable = context::read_arguments(invoked);
    check(readable == read.ok(), "an admitted call's arguments read as the channel gave them",
          key);
    if (readable) {
      check(same_arguments(invoked.arguments, read.value()) && settled->answers == 0,
            "read arguments are the channel's, and answer nothing", key);
    } else {
      check(settled->answers == 1, "unreadable arguments answer the call once", key);
    }
    const auto origin = context::caller_origin(caller.value(), rules());
    for (const context::CommandGrant& grant : invoked.matching_grants) {
      check(context::grant_origin_fits(grant.origin(), origin), "every grant fits the origin",
            caller_text);
      check(context::grant_labels_fit(grant, window, webview), "every grant fits the labels",
            window);
    }
    if (!origin.is_local() && !invoked.matching_grants.empty()) {
      check(caller->has_host() && granted_host(caller->host()),
            "only the service's pages are admitted with grants", caller->href());
    }
    if (key.starts_with("plugin:")) {
      check(invoked.is_plugin_command(), "a plugin: key names a plug-in command", key);
      check(key.substr(7).starts_with(invoked.plugin_name()), "the plug-in name is in the key",
            key);
    } else {
      check(!invoked.is_plugin_command() && invoked.name() == key,
            "an application command is named by its whole key", key);
    }
  }
  return 0;
}
