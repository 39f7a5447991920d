/*
 * Parses the introspection XML, asks to own the name on the session bus and then serves until the
 * process ends: once the bus connects, each interface is registered at one path with the shared
 * vtable, and "ready" is printed once the name is held.
 */
#include "bus_service.h"

#include <stdio.h>
#include <stdlib.h>

struct Service {
  const char* path;
  GDBusNodeInfo* node;
  const GDBusInterfaceVTable* vtable;
};

static void on_bus_acquired(GDBusConnection* connection, const gchar* name, gpointer user_data) {
  (void)name;
  const struct Service* service = user_data;
  GError* error = NULL;
  /* The interface list is NULL-terminated, and every entry shares the vtable, so its handler must
     tell methods apart by name. */
  for (GDBusInterfaceInfo** interface = service->node->interfaces; *interface != NULL;
       ++interface) {
    if (g_dbus_connection_register_object(connection, service->path, *interface, service->vtable,
                                          NULL, NULL, &error) == 0) {
      g_printerr("cannot register the object %s: %s\n", service->path, error->message);
      exit(1);
    }
  }
}

static void on_name_acquired(GDBusConnection* connection, const gchar* name, gpointer user_data) {
  (void)connection;
  (void)name;
  (void)user_data;
  /* Flushed at once so that a reader on a pipe sees the line without waiting for the buffer to
     fill. */
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const gchar* name, gpointer user_data) {
  (void)connection;
  (void)user_data;
  g_printerr("cannot own %s on the session bus\n", name);
  exit(1);
}

int run_bus_service(const char* name, const char* path, const char* introspection,
                    const GDBusInterfaceVTable* vtable) {
  GError* error = NULL;
  /* Static, so the pointer handed to the bus callbacks stays valid while the loop runs. */
  static struct Service service;
  service.path = path;
  service.vtable = vtable;
  service.node = g_dbus_node_info_new_for_xml(introspection, &error);
  if (service.node == NULL) {
    g_printerr("%s\n", error->message);
    return 1;
  }
  /* With DO_NOT_QUEUE, a name already owned ends in on_name_lost and exit status 1 instead of a
     wait. */
  g_bus_own_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus_acquired,
                 on_name_acquired, on_name_lost, &service, NULL);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_main_loop_run(loop);
  return 0;
}
