/* A recording StatusNotifierWatcher for the end-to-end suite, standing in for a desktop panel:
 *   e2e-sni-watcher RECORD-FILE
 * owns org.kde.StatusNotifierWatcher on the session bus (the sandbox's private one), prints
 * "ready" on standard output once it does, and appends every RegisterStatusNotifierItem call to
 * RECORD-FILE as one JSON object a line: {"sender": unique bus name, "service": the argument},
 * where the argument is a bus name or an object path on the sender's connection. It reports a
 * host as registered, so that items register as they do with a running panel, and shows
 * nothing. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bus_service.h"

static const char kIntrospection[] =
    "<node>"
    " <interface name='org.kde.StatusNotifierWatcher'>"
    "  <method name='RegisterStatusNotifierItem'>"
    "   <arg type='s' name='service' direction='in'/>"
    "  </method>"
    "  <method name='RegisterStatusNotifierHost'>"
    "   <arg type='s' name='service' direction='in'/>"
    "  </method>"
    "  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "  <property name='ProtocolVersion' type='i' access='read'/>"
    "  <signal name='StatusNotifierItemRegistered'>"
    "   <arg type='s' name='service'/>"
    "  </signal>"
    "  <signal name='StatusNotifierItemUnregistered'>"
    "   <arg type='s' name='service'/>"
    "  </signal>"
    "  <signal name='StatusNotifierHostRegistered'/>"
    "  <signal name='StatusNotifierHostUnregistered'/>"
    " </interface>"
    "</node>";

static const char kPath[] = "/StatusNotifierWatcher";
static const char kInterface[] = "org.kde.StatusNotifierWatcher";

static const char* record_path = NULL;
/* The registered items as panels name them: the bus name followed by the object path. */
static GPtrArray* items = NULL;

/* Bus names and object paths hold no character that JSON needs escaped. */
static gboolean record_item(const char* sender, const char* service) {
  gchar* line = g_strdup_printf("{\"sender\":\"%s\",\"service\":\"%s\"}\n", sender, service);
  size_t length = strlen(line);
  /* One write per record, so a reader never sees half a line. */
  FILE* file = fopen(record_path, "a");
  gboolean written = file != NULL && fwrite(line, 1, length, file) == length;
  if (file != NULL && fclose(file) != 0) written = FALSE;
  g_free(line);
  return written;
}

static void on_method_call(GDBusConnection* connection, const gchar* sender,
                           const gchar* object_path, const gchar* interface_name,
                           const gchar* method_name, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer user_data) {
  (void)object_path;
  (void)interface_name;
  (void)user_data;
  const char* service = NULL;
  g_variant_get(parameters, "(&s)", &service);
  if (strcmp(method_name, "RegisterStatusNotifierItem") == 0) {
    if (!record_item(sender, service)) {
      g_dbus_method_invocation_return_error(invocation, G_IO_ERROR, G_IO_ERROR_FAILED,
                                            "cannot write %s", record_path);
      return;
    }
    gchar* item = service[0] == '/' ? g_strconcat(sender, service, NULL) : g_strdup(service);
    g_ptr_array_add(items, item);
    g_dbus_connection_emit_signal(connection, NULL, kPath, kInterface,
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", item), NULL);
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (strcmp(method_name, "RegisterStatusNotifierHost") == 0) {
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method_name);
  }
}

static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender,
                                 const gchar* object_path, const gchar* interface_name,
                                 const gchar* property_name, GError** error, gpointer user_data) {
  (void)connection;
  (void)sender;
  (void)object_path;
  (void)interface_name;
  (void)user_data;
  if (strcmp(property_name, "RegisteredStatusNotifierItems") == 0) {
    return g_variant_new_strv((const gchar* const*)items->pdata, (gssize)items->len);
  }
  if (strcmp(property_name, "IsStatusNotifierHostRegistered") == 0) {
    return g_variant_new_boolean(TRUE);
  }
  if (strcmp(property_name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property_name);
  return NULL;
}

static const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, NULL, {0}};

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s RECORD-FILE\n", argv[0]);
    return 2;
  }
  record_path = argv[1];
  items = g_ptr_array_new_with_free_func(g_free);
  return run_bus_service(kInterface, kPath, kIntrospection, &kVTable);
}
