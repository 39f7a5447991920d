// Desktop notifications: one asynchronous Notify call to org.freedesktop.Notifications on the
// session bus per request. Nothing waits for the service; its answer (the notification's id, or
// an error when no service runs) is read and dropped on the main loop.
#include "shell/gtk/notifications.h"

#include <gio/gio.h>

#include <mutex>
#include <string>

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

}  // namespace

Result<void> send_notification(const NotificationRequest& request) {
  auto bus = session_bus();
  if (!bus) return Error{bus.error()};

  const std::string app_name = valid_utf8(request.app_name);
  const std::string app_id = valid_utf8(request.app_id);
  const std::string title = valid_utf8(request.title);
  const std::string body = valid_utf8(request.body);

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Names the application's desktop entry, by which the desktop attributes the notification.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id.c_str()));
  const gchar* const no_actions[] = {nullptr};
  // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): a new
  // notification, the application's icon by name, no actions, the service's own timeout.
  GVariant* parameters = g_variant_new("(susss^asa{sv}i)", app_name.c_str(), 0u, app_id.c_str(),
                                       title.c_str(), body.c_str(), no_actions, &hints, -1);
  g_dbus_connection_call(*bus, kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         notify_finished, nullptr);
  return {};
}

}  // namespace vostrel::shell::gtk
