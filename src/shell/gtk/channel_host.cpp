/*
 * The UI process's side of the page channel. Each web context is pointed at the extension
 * directory, and every web process that starts gets a settings dictionary from extension_settings,
 * which carries the registered views from registered_views and a flag about plain windows that are
 * loading. Views registered later reach running processes through announce_views. Incoming
 * messages are split by name: a documents report replaces the caller's DocumentsReport, and a call
 * becomes a PageCall handed to the host, whose answer is sent back on the main thread through
 * post_job. track_plain_view and extension_settings share the plain-view set.
 */
#include "shell/gtk/channel_host.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/main_job.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/page_reply.h"

namespace vostrel::shell::gtk {
namespace {

// The plain windows' web views alive now, each taken out when it goes.
std::set<WebKitWebView*>& plain_views() {
  // Allocated once and never destroyed, so the weak-ref callbacks from track_plain_view can reach
  // it whenever a view is finalized.
  static auto* views = new std::set<WebKitWebView*>();
  return *views;
}

// A reply to one page call (its answer's parameters, or none to drop it), sent on the main
// thread.
void send_page_reply(WebKitUserMessage* message, GVariant* answer_parameters) {
  // An absent reply is sent as kDropMessage with no parameters; otherwise kAnswerMessage carries
  // the answer.
  WebKitUserMessage* answer =
      answer_parameters != nullptr
          ? webkit_user_message_new(channel::kAnswerMessage, answer_parameters)
          : webkit_user_message_new(channel::kDropMessage, nullptr);
  webkit_user_message_send_reply(message, answer);
}

// One call through the internal object of a document of the registered view `label`.
void receive_call(WebKitUserMessage* message, const std::string& label, BackendHost* host) {
  // The extra reference keeps the message alive after this handler returns, for as long as the
  // answer's callback or a posted job still holds owner.
  auto* held = WEBKIT_USER_MESSAGE(g_object_ref(message));
  // The answer may outlive the backend (held by a task): its sink needs only GLib. It is
  // called once, whoever settles or drops the answer.
  std::shared_ptr<WebKitUserMessage> owner(held, [](WebKitUserMessage* m) { g_object_unref(m); });
  context::CallAnswer answer([owner](std::optional<context::PageReply> reply) {
    // The answer's value is made here, on the answering thread: the main thread only sends it.
    std::shared_ptr<GVariant> parameters;
    // With no reply, parameters stays empty, so send_page_reply sends the drop message.
    if (reply) parameters.reset(page_reply_variant(std::move(*reply)), g_variant_unref);
    // owner and parameters are captured by value, so the message and the variant stay alive until
    // the main thread runs the job.
    post_job([owner, parameters] { send_page_reply(owner.get(), parameters.get()); });
  });
  guarded([&] {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // A missing or wrongly shaped message, or a missing host, returns early; the answer is then
    // left unsettled.
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kCallType)) || host == nullptr) {
      return;
    }
    const gchar *origin = nullptr, *key = nullptr;
    gboolean bytes = FALSE, too_large = FALSE;
    GVariant* command = nullptr;
    GVariant* payload = nullptr;
    // The "&s" strings are borrowed from parameters. "@ay" gives new references to command and
    // payload, which are released after on_page_call. The string_views in call point into those
    // arrays, so a host must copy whatever it keeps past the call.
    g_variant_get(parameters, "(&s&s@aybb@ay)", &origin, &key, &command, &bytes, &too_large,
                  &payload);
    gsize command_size = 0;
    // An element size of 1 reads the arrays as raw bytes; an empty array gives a size of 0.
    const void* command_data = g_variant_get_fixed_array(command, &command_size, 1);
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(payload, &size, 1);
    PageCall call;
    call.webview_label = label;
    call.origin = origin;
    call.invoke_key = key;
    call.command = std::string_view(static_cast<const char*>(command_data), command_size);
    call.bytes = bytes != FALSE;
    call.payload_too_large = too_large != FALSE;
    call.payload = std::string_view(static_cast<const char*>(data), size);
    // The answer moves to the host here, so the local one left behind settles nothing.
    host->on_page_call(call, std::move(answer));
    g_variant_unref(payload);
    g_variant_unref(command);
  });
  // A call that never reached the host (malformed, or an exception above) is not left open:
  // its answer, dropped here unsettled, ends it.
}

}  // namespace

std::string web_extension_dir() {
  // For example, /opt/app/bin/prog gives /opt/app/bin/web-extensions.
  GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
  if (program == nullptr) return {};
  GCharPtr folder(g_path_get_dirname(program.get()));
  GCharPtr dir(g_build_filename(folder.get(), "web-extensions", nullptr));
  return dir.get();
}

void set_up_page_channel(WebKitWebContext* context, const std::string& extension_dir,
                         ExtensionSettings settings, gpointer data) {
  // Source bundles the settings function with its data. The signal's destroy notify deletes it
  // when the handler is disconnected or the context is finalized.
  struct Source {
    ExtensionSettings settings;
    gpointer data;
  };
  webkit_web_context_set_web_extensions_directory(context, extension_dir.c_str());
  g_signal_connect_data(context, "initialize-web-extensions",
                        G_CALLBACK(+[](WebKitWebContext* c, gpointer source_data) {
                          guarded([&] {
                            auto* source = static_cast<Source*>(source_data);
                            // This runs once for each web process as it starts, so each process
                            // gets the views and flags current at that moment.
                            webkit_web_context_set_web_extensions_initialization_user_data(
                                c, source->settings(c, source->data));
                          });
                        }),
                        new Source{settings, data},
                        +[](gpointer source, GClosure*) { delete static_cast<Source*>(source); },
                        static_cast<GConnectFlags>(0));
}

GVariant* registered_views(WebKitWebContext* context, const std::vector<RegisteredView>& views) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE(channel::kViewsType));
  for (const RegisteredView& registered : views) {
    // Views of other contexts are skipped, so a context's extensions learn only their own pages.
    if (webkit_web_view_get_context(registered.view) != context) continue;
    GVariantBuilder locals, remotes;
    g_variant_builder_init(&locals, G_VARIANT_TYPE_STRING_ARRAY);
    g_variant_builder_init(&remotes, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& origin : registered.admission->local_origins)
      g_variant_builder_add(&locals, "s", origin.c_str());
    for (const auto& pattern : registered.admission->remote_patterns)
      g_variant_builder_add(&remotes, "s", pattern.c_str());
    // Each entry holds the page id as a uint64, the local origins and the remote patterns; adding
    // the array builders ends them.
    g_variant_builder_add(&list, "(tasas)",
                          static_cast<guint64>(webkit_web_view_get_page_id(registered.view)),
                          &locals, &remotes);
  }
  return g_variant_builder_end(&list);
}

void announce_views(WebKitWebContext* context, GVariant* views) {
  // Sent to every extension of the context; no reply is awaited.
  webkit_web_context_send_message_to_all_extensions(
      context, webkit_user_message_new(channel::kViewsMessage, views));
}

GVariant* extension_settings(const BackendSettings& settings, GVariant* views) {
  // If even one tracked plain view is loading, kTakeNewPageKey becomes FALSE; with none loading,
  // or an empty set, it is TRUE.
  const bool plain_loading =
      std::any_of(plain_views().begin(), plain_views().end(),
                  [](WebKitWebView* view) { return webkit_web_view_is_loading(view) != FALSE; });
  GVariantBuilder dictionary;
  g_variant_builder_init(&dictionary, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&dictionary, "{sv}", channel::kScriptKey,
                        g_variant_new_string(settings.internal_object_script.c_str()));
  g_variant_builder_add(&dictionary, "{sv}", channel::kInvokeKeyKey,
                        g_variant_new_string(settings.invoke_key.c_str()));
  g_variant_builder_add(&dictionary, "{sv}", channel::kMaxPayloadKey,
                        g_variant_new_uint64(settings.max_payload));
  g_variant_builder_add(&dictionary, "{sv}", channel::kTooLargeKey,
                        g_variant_new_string(settings.payload_too_large.c_str()));
  g_variant_builder_add(&dictionary, "{sv}", channel::kViewsKey, views);
  g_variant_builder_add(&dictionary, "{sv}", channel::kTakeNewPageKey,
                        g_variant_new_boolean(plain_loading ? FALSE : TRUE));
  return g_variant_builder_end(&dictionary);
}

void track_plain_view(WebKitWebView* view) {
  // The weak ref removes the pointer when the view is finalized, so the set never keeps a gone
  // view. Tracking the same view twice keeps one entry, and the second erase does nothing.
  plain_views().insert(view);
  g_object_weak_ref(
      G_OBJECT(view),
      [](gpointer, GObject* gone) { plain_views().erase(reinterpret_cast<WebKitWebView*>(gone)); },
      nullptr);
}

bool receive_view_message(WebKitUserMessage* message, const std::string& label,
                          DocumentsReport& documents, BackendHost* host) {
  // A null name counts as empty, which matches neither channel name and so returns false.
  const std::string name =
      webkit_user_message_get_name(message) != nullptr ? webkit_user_message_get_name(message) : "";
  if (name == channel::kDocumentsMessage) {
    // A report that does not parse leaves documents as it was, yet the message still counts as the
    // channel's.
    guarded([&] {
      auto report = read_documents_report(webkit_user_message_get_parameters(message));
      if (report) documents = std::move(*report);
    });
    return true;
  }
  if (name != channel::kCallMessage) return false;
  receive_call(message, label, host);
  return true;
}

}  // namespace vostrel::shell::gtk
