// The shell's web-process extension: WebKit loads it into each web process and calls its entry
// point with the settings the UI process gave the web context. It gives the internal object to
// the documents a grant could admit (documents.cpp), carries their calls (page_calls.cpp) and
// hands them their events.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <optional>

#include "shell/gtk/guarded.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/web_extension/documents.h"
#include "shell/gtk/web_extension/settings.h"
#include "shell/gtk/web_extension/starters.h"
#include "shell/gtk/web_extension/state.h"

namespace {

namespace extension = vostrel::shell::gtk::extension;
namespace channel = vostrel::shell::gtk::channel;
using vostrel::shell::gtk::guarded;

// The UI process tells every running extension when its registered views change.
gboolean on_extension_message(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    extension::State* state = extension::state();
    if (state == nullptr ||
        g_strcmp0(webkit_user_message_get_name(message), channel::kViewsMessage) != 0) {
      return;
    }
    extension::read_views(webkit_user_message_get_parameters(message), state->settings.views);
    extension::report_all_pages();
    handled = TRUE;
  });
  return handled;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* web_extension, const GVariant* user_data) {
  guarded([&] {
    std::optional<extension::Settings> settings = extension::read_settings(user_data);
    if (!settings) return;  // not started by the shell: the extension stays idle
    auto state = std::make_unique<extension::State>();
    state->extension = web_extension;
    state->settings = std::move(*settings);
    extension::set_state(std::move(state));
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(extension::on_window_object_cleared), nullptr);
    g_signal_connect(web_extension, "user-message-received", G_CALLBACK(on_extension_message),
                     nullptr);
    g_signal_connect(web_extension, "page-created", G_CALLBACK(extension::on_page_created),
                     nullptr);
  });
}
