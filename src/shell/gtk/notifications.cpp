// Desktop notifications: per request, an asynchronous GetCapabilities call to
// org.freedesktop.Notifications on the session bus, then Notify. A server that advertises
// "body-markup" reads the body as markup, so the body's &, < and > go to it escaped and it shows
// the text as written. Nothing waits for the service; its answers (the notification's id, or an
// error when no service runs) are read and dropped on the main loop.
#include "shell/gtk/notifications.h"

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"

namespace vostrel::shell::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long a call may wait for the service before GDBus gives up on it; it waits on nothing of
// ours, only the pending reply is kept that long.
constexpr int kCallTimeoutMs = 25000;

// The session bus, connected once and kept for the process; a failed connection is not kept,
// so a later call tries again.
Result<GDBusConnection*> session_bus() {
  static std::mutex mutex;
  static GDBusConnection* bus = nullptr;
  std::lock_guard lock(mutex);
  if (bus != nullptr) return bus;
  GError* error = nullptr;
  GDBusConnection* connected = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (connected == nullptr) {
    std::string text = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return err(std::move(text));
  }
  bus = connected;
  return bus;
}

// D-Bus strings must be UTF-8; a text that is not is passed with its bad bytes replaced.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return fixed.get();
}

// The call's answer arrives on the main loop (the default main context: workers push none).
void notify_finished(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);  // delivery is the service's business; nobody waits for it
}

// The body as a markup-reading server shows it as written.
std::string escape_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// One notification on its way: the texts, until the server has told what it reads.
struct Outgoing {
  std::string app_name;
  std::string app_id;
  std::string title;
  std::string body;
};

bool reads_markup(GVariant* capabilities) {
  if (capabilities == nullptr) return false;
  GVariantIter* names = nullptr;
  g_variant_get(capabilities, "(as)", &names);
  const gchar* name = nullptr;
  bool markup = false;
  while (!markup && g_variant_iter_next(names, "&s", &name)) {
    markup = g_strcmp0(name, "body-markup") == 0;
  }
  g_variant_iter_free(names);
  return markup;
}

// The server's capabilities are known (or it did not answer: then it gets plain text, which a
// server without markup shows as written): Notify.
void capabilities_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Outgoing> outgoing(static_cast<Outgoing*>(data));
  auto* bus = G_DBUS_CONNECTION(source);
  GError* error = nullptr;
  GVariant* capabilities = g_dbus_connection_call_finish(bus, result, &error);
  g_clear_error(&error);
  const bool markup = reads_markup(capabilities);
  if (capabilities != nullptr) g_variant_unref(capabilities);
  const std::string body = markup ? escape_markup(outgoing->body) : outgoing->body;

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Names the application's desktop entry, by which the desktop attributes the notification.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(outgoing->app_id.c_str()));
  const gchar* const no_actions[] = {nullptr};
  // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): a new
  // notification, the application's icon by name, no actions, the service's own timeout.
  GVariant* parameters = g_variant_new(
      "(susss^asa{sv}i)", outgoing->app_name.c_str(), 0u, outgoing->app_id.c_str(),
      outgoing->title.c_str(), body.c_str(), no_actions, &hints, -1);
  g_dbus_connection_call(bus, kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         notify_finished, nullptr);
}

}  // namespace

Result<void> send_notification(const NotificationRequest& request) {
  auto bus = session_bus();
  if (!bus) return Error{bus.error()};
  auto* outgoing = new Outgoing{valid_utf8(request.app_name), valid_utf8(request.app_id),
                                valid_utf8(request.title), valid_utf8(request.body)};
  g_dbus_connection_call(*bus, kService, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         capabilities_read, outgoing);
  return {};
}

}  // namespace vostrel::shell::gtk
