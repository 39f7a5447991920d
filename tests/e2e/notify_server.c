/* A recording desktop notification service for the end-to-end suite:
 *   e2e-notify-server [--plain] RECORD-FILE
 * owns org.freedesktop.Notifications on the session bus (the sandbox's private one), prints
 * "ready" on standard output once it does, and appends every Notify call to RECORD-FILE as one
 * JSON object a line: id (the one it answers), app_name, replaces_id, app_icon, summary, body,
 * actions, hints (string values as JSON strings, any other value in GVariant text form) and
 * expire_timeout. It answers GetCapabilities ("actions", "body" and "body-markup"; without
 * "body-markup" when --plain) and GetServerInformation like a minimal server and shows nothing.
 * Its test side, fr.vostrel.tests.NotificationClicks at the same path, has InvokeAction(id, key),
 * which says ActionInvoked(id, key) as the server does when the user clicks. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bus_service.h"

static const char kIntrospection[] =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='Notify'>"
    "   <arg type='s' name='app_name' direction='in'/>"
    "   <arg type='u' name='replaces_id' direction='in'/>"
    "   <arg type='s' name='app_icon' direction='in'/>"
    "   <arg type='s' name='summary' direction='in'/>"
    "   <arg type='s' name='body' direction='in'/>"
    "   <arg type='as' name='actions' direction='in'/>"
    "   <arg type='a{sv}' name='hints' direction='in'/>"
    "   <arg type='i' name='expire_timeout' direction='in'/>"
    "   <arg type='u' name='id' direction='out'/>"
    "  </method>"
    "  <method name='CloseNotification'>"
    "   <arg type='u' name='id' direction='in'/>"
    "  </method>"
    "  <method name='GetCapabilities'>"
    "   <arg type='as' name='capabilities' direction='out'/>"
    "  </method>"
    "  <method name='GetServerInformation'>"
    "   <arg type='s' name='name' direction='out'/>"
    "   <arg type='s' name='vendor' direction='out'/>"
    "   <arg type='s' name='version' direction='out'/>"
    "   <arg type='s' name='spec_version' direction='out'/>"
    "  </method>"
    "  <signal name='NotificationClosed'>"
    "   <arg type='u' name='id'/>"
    "   <arg type='u' name='reason'/>"
    "  </signal>"
    "  <signal name='ActionInvoked'>"
    "   <arg type='u' name='id'/>"
    "   <arg type='s' name='action_key'/>"
    "  </signal>"
    " </interface>"
    " <interface name='fr.vostrel.tests.NotificationClicks'>"
    "  <method name='InvokeAction'>"
    "   <arg type='u' name='id' direction='in'/>"
    "   <arg type='s' name='action_key' direction='in'/>"
    "  </method>"
    " </interface>"
    "</node>";

static const char* record_path = NULL;
static gboolean plain = FALSE;
static guint32 last_id = 0;

/* D-Bus strings are UTF-8 already; only quotes, backslashes and control bytes need escapes. */
static void append_json_string(GString* out, const char* text) {
  g_string_append_c(out, '"');
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    switch (*p) {
      case '"':
        g_string_append(out, "\\\"");
        break;
      case '\\':
        g_string_append(out, "\\\\");
        break;
      case '\n':
        g_string_append(out, "\\n");
        break;
      default:
        if (*p < 0x20) {
          g_string_append_printf(out, "\\u%04x", *p);
        } else {
          g_string_append_c(out, (char)*p);
        }
    }
  }
  g_string_append_c(out, '"');
}

static void append_hint(GString* out, GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    append_json_string(out, g_variant_get_string(value, NULL));
    return;
  }
  gchar* text = g_variant_print(value, TRUE);
  append_json_string(out, text);
  g_free(text);
}

static gboolean record_notify(GVariant* parameters, guint32 id, GError** error) {
  const char *app_name, *app_icon, *summary, *body;
  guint32 replaces_id;
  gint32 expire_timeout;
  GVariantIter* actions;
  GVariantIter* hints;
  g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, &replaces_id, &app_icon, &summary,
                &body, &actions, &hints, &expire_timeout);

  GString* line = g_string_new(NULL);
  g_string_append_printf(line, "{\"id\":%u,\"app_name\":", id);
  append_json_string(line, app_name);
  g_string_append_printf(line, ",\"replaces_id\":%u,\"app_icon\":", replaces_id);
  append_json_string(line, app_icon);
  g_string_append(line, ",\"summary\":");
  append_json_string(line, summary);
  g_string_append(line, ",\"body\":");
  append_json_string(line, body);
  g_string_append(line, ",\"actions\":[");
  const char* action;
  gboolean first = TRUE;
  while (g_variant_iter_next(actions, "&s", &action)) {
    if (!first) g_string_append_c(line, ',');
    first = FALSE;
    append_json_string(line, action);
  }
  g_string_append(line, "],\"hints\":{");
  const char* key;
  GVariant* value;
  first = TRUE;
  while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
    if (!first) g_string_append_c(line, ',');
    first = FALSE;
    append_json_string(line, key);
    g_string_append_c(line, ':');
    append_hint(line, value);
    g_variant_unref(value);
  }
  g_string_append_printf(line, "},\"expire_timeout\":%d}\n", expire_timeout);
  g_variant_iter_free(actions);
  g_variant_iter_free(hints);

  /* One write per record, so a reader never sees half a line. */
  FILE* file = fopen(record_path, "a");
  gboolean written = file != NULL && fwrite(line->str, 1, line->len, file) == line->len;
  if (file != NULL && fclose(file) != 0) written = FALSE;
  g_string_free(line, TRUE);
  if (!written) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "cannot write %s", record_path);
  }
  return written;
}

static void on_method_call(GDBusConnection* connection, const gchar* sender,
                           const gchar* object_path, const gchar* interface_name,
                           const gchar* method_name, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer user_data) {
  (void)sender;
  (void)interface_name;
  (void)user_data;
  if (strcmp(method_name, "Notify") == 0) {
    GError* error = NULL;
    if (!record_notify(parameters, last_id + 1, &error)) {
      g_dbus_method_invocation_take_error(invocation, error);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  } else if (strcmp(method_name, "CloseNotification") == 0) {
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (strcmp(method_name, "GetCapabilities") == 0) {
    /* Markup in bodies, as most desktops' servers read them: a plain text must come escaped.
     * A --plain server shows bodies as they come. */
    const gchar* const capabilities[] = {"actions", "body", plain ? NULL : "body-markup", NULL};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (strcmp(method_name, "InvokeAction") == 0) {
    /* From the connection that owns the name, to every listener, as servers say it. */
    GError* error = NULL;
    if (!g_dbus_connection_emit_signal(connection, NULL, object_path,
                                       "org.freedesktop.Notifications", "ActionInvoked", parameters,
                                       &error)) {
      g_dbus_method_invocation_take_error(invocation, error);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (strcmp(method_name, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "e2e-notify-server", "Vostrel tests", "1.0", "1.2"));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method_name);
  }
}

static const GDBusInterfaceVTable kVTable = {on_method_call, NULL, NULL, {0}};

int main(int argc, char** argv) {
  plain = argc == 3 && strcmp(argv[1], "--plain") == 0;
  if (argc != 2 && !plain) {
    g_printerr("usage: %s [--plain] RECORD-FILE\n", argv[0]);
    return 2;
  }
  record_path = argv[argc - 1];
  return run_bus_service("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         kIntrospection, &kVTable);
}
