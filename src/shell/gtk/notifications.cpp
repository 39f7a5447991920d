// Desktop notifications: per request, an asynchronous GetCapabilities call to
// org.freedesktop.Notifications on the session bus, then Notify. A server that advertises
// "body-markup" reads the body as markup, so the body's &, < and > go to it escaped and it shows
// the text as written. Nothing waits for the service; its answers (the notification's id, or an
// error when no service runs) are read on the main loop.
//
// Each notification carries the "default" action, which servers run when the notification
// itself is clicked (it is no button). The server then says ActionInvoked(id, "default"); the
// click counts only from the server that answered the Notify call with that id, so no other
// program on the bus can bring a window forward in the notification's name.
#include "shell/gtk/notifications.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"

namespace vostrel::shell::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a server runs on a click on the notification's body.
constexpr const char* kDefaultAction = "default";
// How long a call may wait for the service before GDBus gives up on it; it waits on nothing of
// ours, only the pending reply is kept that long.
constexpr int kCallTimeoutMs = 25000;
// Notifications whose clicks are still answered; past that, the oldest is forgotten (a server
// need not say when it has closed one).
constexpr std::size_t kKeptNotifications = 64;

// A notification that the service has taken: who took it, under which id, and what a click on
// it does. Main thread only.
struct Shown {
  std::string server;  // the unique bus name that answered Notify
  guint32 id = 0;
  std::string window_label;
  NotificationClicked clicked;
};

std::deque<Shown>& shown_notifications() {
  static auto* shown = new std::deque<Shown>();
  return *shown;
}

// ActionInvoked and NotificationClosed, from whoever sent them: only the server that took a
// notification speaks for it. Main thread.
void on_service_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                       const gchar* signal, GVariant* parameters, gpointer) {
  guarded([&] {
    std::deque<Shown>& shown = shown_notifications();
    guint32 id = 0;
    const gchar* action = nullptr;
    const bool invoked = g_strcmp0(signal, "ActionInvoked") == 0 &&
                         g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"));
    const bool closed = g_strcmp0(signal, "NotificationClosed") == 0 &&
                        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"));
    if (invoked) {
      g_variant_get(parameters, "(u&s)", &id, &action);
    } else if (closed) {
      g_variant_get(parameters, "(uu)", &id, nullptr);
    } else {
      return;
    }
    auto found = std::find_if(shown.begin(), shown.end(), [&](const Shown& notification) {
      return notification.id == id && sender != nullptr && notification.server == sender;
    });
    if (found == shown.end()) return;
    if (closed) {
      shown.erase(found);
    } else if (g_strcmp0(action, kDefaultAction) == 0 && found->clicked) {
      found->clicked(found->window_label);
    }
  });
}

// The session bus, connected once and kept for the process, with the service's signals heard
// from then on (before the first call goes out, so no answer to it can come first); a failed
// connection is not kept, so a later call tries again. The signals come to the main loop: the
// subscription takes the calling thread's default context, the process's own on every thread
// here.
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
  g_dbus_connection_signal_subscribe(connected, kService, kInterface, nullptr, kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal, nullptr, nullptr);
  bus = connected;
  return bus;
}

// D-Bus strings must be UTF-8; a text that is not is passed with its bad bytes replaced.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return fixed.get();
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

// One notification on its way: the texts, until the server has told what it reads, then what a
// click on it does, until the server has answered with its id.
struct Outgoing {
  std::string app_name;
  std::string app_id;
  std::string title;
  std::string body;
  std::string window_label;
  NotificationClicked clicked;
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

// The service's answer to Notify, on the main loop: the id under which its clicks will come.
// An error (no service runs) leaves nothing to click; delivery is the service's business.
void notify_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Outgoing> outgoing(static_cast<Outgoing*>(data));
  guarded([&] {
    GObjectPtr<GDBusMessage> reply(g_dbus_connection_send_message_with_reply_finish(
        G_DBUS_CONNECTION(source), result, nullptr));
    if (reply == nullptr ||
        g_dbus_message_get_message_type(reply.get()) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
      return;
    }
    GVariant* body = g_dbus_message_get_body(reply.get());
    const gchar* server = g_dbus_message_get_sender(reply.get());
    if (body == nullptr || server == nullptr ||
        !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
      return;
    }
    Shown notification;
    g_variant_get(body, "(u)", &notification.id);
    notification.server = server;
    notification.window_label = std::move(outgoing->window_label);
    notification.clicked = std::move(outgoing->clicked);
    std::deque<Shown>& shown = shown_notifications();
    shown.push_back(std::move(notification));
    if (shown.size() > kKeptNotifications) shown.pop_front();
  });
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
  // The click on the notification, named after the application it brings forward.
  const gchar* const actions[] = {kDefaultAction, outgoing->app_name.c_str(), nullptr};
  // (app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): a new
  // notification, the application's icon by name, the service's own timeout.
  GVariant* parameters =
      g_variant_new("(susss^asa{sv}i)", outgoing->app_name.c_str(), 0u, outgoing->app_id.c_str(),
                    outgoing->title.c_str(), body.c_str(), actions, &hints, -1);
  // As a message, so that the reply tells which connection took the notification.
  GObjectPtr<GDBusMessage> notify(
      g_dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
  g_dbus_message_set_body(notify.get(), parameters);
  g_dbus_connection_send_message_with_reply(bus, notify.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                            kCallTimeoutMs, nullptr, nullptr, notify_finished,
                                            outgoing.release());
}

}  // namespace

Result<void> send_notification(const NotificationRequest& request, NotificationClicked clicked) {
  auto bus = session_bus();
  if (!bus) return Error{bus.error()};
  auto* outgoing = new Outgoing{valid_utf8(request.app_name), valid_utf8(request.app_id),
                                valid_utf8(request.title),    valid_utf8(request.body),
                                request.window_label,         std::move(clicked)};
  g_dbus_connection_call(*bus, kService, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         capabilities_read, outgoing);
  return {};
}

}  // namespace vostrel::shell::gtk
