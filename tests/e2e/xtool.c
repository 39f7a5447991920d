/* Small X helpers for the end-to-end suite, where xdotool has no equivalent:
 *   e2e-xtool screenshot WINDOW-ID FILE.png   saves what the window shows as a PNG
 *   e2e-xtool pixel WINDOW-ID X Y             prints the red, green and blue of one pixel
 *   e2e-xtool close WINDOW-ID                 asks the window to close, as its close button does
 *                                             (WM_DELETE_WINDOW), rather than destroying it
 *   e2e-xtool clipboard                       prints the text on the CLIPBOARD selection; exits
 *                                             1 when it holds none
 *   e2e-xtool wm-request WINDOW-ID TYPE SECS  listens on the root window as a window manager
 *                                             hears clients' requests, prints "listening", then
 *                                             the five data words of the first client message of
 *                                             type TYPE about the window; exits 1 when none
 *                                             comes within SECS seconds
 *   e2e-xtool tray-manager SECS               a panel's system tray: takes the screen's tray
 *                                             selection, announces it with the MANAGER message,
 *                                             prints "managing", then "dock WINDOW-ID" for the
 *                                             first icon that asks to be docked; exits 1 when
 *                                             none asks within SECS seconds
 *   e2e-xtool open-links APP-ID FILE          hands the running application the links of FILE,
 *                                             one a line, each in its own Open call on the
 *                                             session bus, as launches with one link each do
 *                                             (a link may be longer than a command line)
 *   e2e-xtool icon-sizes WINDOW-ID            prints "WIDTHxHEIGHT" for each picture of the
 *                                             window's _NET_WM_ICON, as task bars read it, one a
 *                                             line; exits 1 when the window has none
 *   e2e-xtool panel WINDOW-ID FILE.png        shows a task bar along the screen's bottom edge
 *                                             with the window's entry (its icon from its
 *                                             _NET_WM_ICON, its title) and saves the whole
 *                                             screen as a PNG; exits 1 when it has no icon
 *   e2e-xtool focus                           prints the id of the top-level window that holds
 *                                             the input focus (0 when none does)
 *   e2e-xtool unfocus                         gives the input focus to the root window, away
 *                                             from every application */
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int parse_window_id(const char* text, Window* out) {
  char* end = NULL;
  unsigned long xid = strtoul(text, &end, 0);
  if (end == text || *end != '\0' || xid == 0) {
    g_printerr("not a window id: %s\n", text);
    return 0;
  }
  *out = (Window)xid;
  return 1;
}

/* Saves the pixels read from a window (NULL: they could not be read) as a PNG, and frees them. */
static int save_png(GdkPixbuf* pixbuf, const char* path) {
  if (pixbuf == NULL) {
    g_printerr("cannot read the window's pixels\n");
    return 1;
  }
  GError* error = NULL;
  gboolean saved = gdk_pixbuf_save(pixbuf, path, "png", &error, NULL);
  g_object_unref(pixbuf);
  if (!saved) {
    g_printerr("%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}

static int screenshot(GdkDisplay* display, Window xid, const char* path) {
  GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
  if (window == NULL) {
    g_printerr("no such window: 0x%lx\n", (unsigned long)xid);
    return 1;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                 gdk_window_get_height(window));
  g_object_unref(window);
  return save_png(pixbuf, path);
}

static int pixel(GdkDisplay* display, Window xid, const char* x_text, const char* y_text) {
  int x = atoi(x_text);
  int y = atoi(y_text);
  GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
  if (window == NULL) {
    g_printerr("no such window: 0x%lx\n", (unsigned long)xid);
    return 1;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
  g_object_unref(window);
  if (pixbuf == NULL) {
    g_printerr("cannot read the window's pixels\n");
    return 1;
  }
  const guchar* rgb = gdk_pixbuf_read_pixels(pixbuf);
  g_print("%d %d %d\n", rgb[0], rgb[1], rgb[2]);
  g_object_unref(pixbuf);
  return 0;
}

static int close_window(GdkDisplay* display, Window xid) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(x, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  gdk_x11_display_error_trap_push(display);
  XSendEvent(x, xid, False, NoEventMask, &event);
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    g_printerr("no such window: 0x%lx\n", (unsigned long)xid);
    return 1;
  }
  return 0;
}

static int print_clipboard(GdkDisplay* display) {
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (text == NULL) {
    g_printerr("the clipboard holds no text\n");
    return 1;
  }
  g_print("%s", text);
  g_free(text);
  return 0;
}

/* Waits up to SECS seconds for a 32-bit client message of type TYPE to WINDOW that `accept`
 * takes (any, when it is NULL) and copies it to `out`: 1 when one came, 0 when none did. */
static int wait_client_message(Display* x, Window window, Atom type, const char* seconds_text,
                               int (*accept)(const XClientMessageEvent*),
                               XClientMessageEvent* out) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double deadline = (double)now.tv_sec + now.tv_nsec / 1e9 + atof(seconds_text);
  for (;;) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == ClientMessage && event.xclient.window == window &&
          event.xclient.message_type == type && event.xclient.format == 32 &&
          (accept == NULL || accept(&event.xclient))) {
        *out = event.xclient;
        return 1;
      }
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double left = deadline - ((double)now.tv_sec + now.tv_nsec / 1e9);
    if (left <= 0) return 0;
    struct pollfd connection = {ConnectionNumber(x), POLLIN, 0};
    poll(&connection, 1, (int)(left * 1000) + 1);
  }
}

/* A client asks the window manager for a change of state (iconify, full screen, ...) with a
 * client message sent to the root window for every client that listens for the root's
 * substructure; without a window manager nobody acts on it, but it is still sent. */
static int wm_request(Window xid, const char* type, const char* seconds_text) {
  Display* x = XOpenDisplay(NULL);
  if (x == NULL) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  Atom wanted = XInternAtom(x, type, False);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  printf("listening\n");
  fflush(stdout);
  XClientMessageEvent message;
  if (wait_client_message(x, xid, wanted, seconds_text, NULL, &message)) {
    printf("%ld %ld %ld %ld %ld\n", message.data.l[0], message.data.l[1], message.data.l[2],
           message.data.l[3], message.data.l[4]);
    XCloseDisplay(x);
    return 0;
  }
  XCloseDisplay(x);
  g_printerr("no %s message about 0x%lx\n", type, (unsigned long)xid);
  return 1;
}

/* SYSTEM_TRAY_REQUEST_DOCK (0), with the icon's window in the third word. */
static int is_dock_request(const XClientMessageEvent* message) { return message->data.l[1] == 0; }

/* The freedesktop system tray protocol's manager side, up to the dock request: the icon's
 * embedding is the panel's business and is not done here. */
static int tray_manager(const char* seconds_text) {
  Display* x = XOpenDisplay(NULL);
  if (x == NULL) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(x));
  Atom selection = XInternAtom(x, name, False);
  Atom opcode = XInternAtom(x, "_NET_SYSTEM_TRAY_OPCODE", False);
  Window root = DefaultRootWindow(x);
  Window manager = XCreateSimpleWindow(x, root, -1, -1, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, selection, manager, CurrentTime);
  if (XGetSelectionOwner(x, selection) != manager) {
    g_printerr("another tray manager owns %s\n", name);
    return 1;
  }
  XClientMessageEvent announce = {0};
  announce.type = ClientMessage;
  announce.window = root;
  announce.message_type = XInternAtom(x, "MANAGER", False);
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = (long)selection;
  announce.data.l[2] = (long)manager;
  XSendEvent(x, root, False, StructureNotifyMask, (XEvent*)&announce);
  XSync(x, False);
  printf("managing\n");
  fflush(stdout);
  XClientMessageEvent message;
  if (wait_client_message(x, manager, opcode, seconds_text, is_dock_request, &message)) {
    printf("dock 0x%lx\n", (unsigned long)message.data.l[2]);
    XCloseDisplay(x);
    return 0;
  }
  XCloseDisplay(x);
  g_printerr("no icon asked to be docked\n");
  return 1;
}

/* org.freedesktop.Application.Open on APP-ID's object path, once per line of the file. */
static int open_links(const char* app_id, const char* path) {
  gchar* text = NULL;
  GError* error = NULL;
  if (!g_file_get_contents(path, &text, NULL, &error)) {
    g_printerr("%s\n", error->message);
    g_error_free(error);
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    g_printerr("%s\n", error->message);
    g_error_free(error);
    g_free(text);
    return 1;
  }
  gchar* object_path = g_strconcat("/", app_id, NULL);
  g_strdelimit(object_path, ".", '/');
  gchar** lines = g_strsplit(text, "\n", -1);
  int status = 0;
  for (gchar** line = lines; *line != NULL && status == 0; ++line) {
    if (**line == '\0') continue;
    const gchar* uris[] = {*line, NULL};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, app_id, object_path, "org.freedesktop.Application", "Open",
        g_variant_new("(^as@a{sv})", uris,
                      g_variant_new_array(G_VARIANT_TYPE("{sv}"), NULL, 0)),
        NULL, G_DBUS_CALL_FLAGS_NONE, 60000, NULL, &error);
    if (reply == NULL) {
      g_printerr("%s\n", error->message);
      g_clear_error(&error);
      status = 1;
    } else {
      g_variant_unref(reply);
    }
  }
  g_strfreev(lines);
  g_free(object_path);
  g_object_unref(bus);
  g_free(text);
  return status;
}

/* _NET_WM_ICON is a list of CARDINALs: each picture's width, its height, then its pixels (ARGB,
 * rows top down). Xlib hands format-32 data over as longs. The window's list, or NULL with
 * `count` 0 when it has none; the caller frees it with XFree. */
static long* read_icons(Display* x, Window xid, unsigned long* count) {
  Atom type = None;
  int format = 0;
  unsigned long after = 0;
  unsigned char* data = NULL;
  *count = 0;
  int status = XGetWindowProperty(x, xid, XInternAtom(x, "_NET_WM_ICON", False), 0, 1L << 22, False,
                                  XA_CARDINAL, &type, &format, count, &after, &data);
  if (status != Success || type != XA_CARDINAL || format != 32) {
    if (data != NULL) XFree(data);
    *count = 0;
    return NULL;
  }
  return (long*)data;
}

/* The picture that starts at `*at` of the list: its size, and `*at` moved past it; 0 at the
 * list's end or where a picture claims more pixels than the list holds. */
static int next_icon(const long* words, unsigned long count, unsigned long* at,
                     unsigned long* width, unsigned long* height) {
  if (*at + 2 > count) return 0;
  *width = (unsigned long)words[*at];
  *height = (unsigned long)words[*at + 1];
  if (*width == 0 || *height == 0 || *width * *height > count - *at - 2) return 0;
  *at += 2 + *width * *height;
  return 1;
}

static int icon_sizes(Window xid) {
  Display* x = XOpenDisplay(NULL);
  if (x == NULL) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  unsigned long count = 0, at = 0, width = 0, height = 0;
  long* words = read_icons(x, xid, &count);
  int found = 0;
  while (next_icon(words, count, &at, &width, &height)) {
    printf("%lux%lu\n", width, height);
    found = 1;
  }
  if (words != NULL) XFree(words);
  XCloseDisplay(x);
  if (!found) {
    g_printerr("0x%lx has no _NET_WM_ICON\n", (unsigned long)xid);
    return 1;
  }
  return 0;
}

/* The window's icon as a task bar takes it: the picture of its _NET_WM_ICON closest to `side`
 * (the smallest one at least that large, else the largest), scaled to `side`; NULL when it has
 * none. */
static GdkPixbuf* task_bar_icon(Display* x, Window xid, int side) {
  unsigned long count = 0, at = 0, width = 0, height = 0;
  long* words = read_icons(x, xid, &count);
  unsigned long best_at = 0, best_side = 0;
  while (next_icon(words, count, &at, &width, &height)) {
    const int better = best_side == 0 || (width >= (unsigned long)side && width < best_side) ||
                       (best_side < (unsigned long)side && width > best_side);
    if (width == height && better) {
      best_side = width;
      best_at = at - width * height;
    }
  }
  GdkPixbuf* icon = NULL;
  if (best_side != 0) {
    GdkPixbuf* full = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, (int)best_side, (int)best_side);
    guchar* pixels = gdk_pixbuf_get_pixels(full);
    const int stride = gdk_pixbuf_get_rowstride(full);
    for (unsigned long i = 0; i < best_side * best_side; ++i) {
      const unsigned long argb = (unsigned long)words[best_at + i];
      guchar* pixel = pixels + (i / best_side) * stride + (i % best_side) * 4;
      pixel[0] = (guchar)(argb >> 16);
      pixel[1] = (guchar)(argb >> 8);
      pixel[2] = (guchar)argb;
      pixel[3] = (guchar)(argb >> 24);
    }
    icon = gdk_pixbuf_scale_simple(full, side, side, GDK_INTERP_BILINEAR);
    g_object_unref(full);
  }
  if (words != NULL) XFree(words);
  return icon;
}

static gboolean stop_loop(gpointer loop) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

/* A task bar along the screen's bottom edge with the window's entry, its icon as task bars read
 * it from the window and its title, then the whole screen saved as a PNG. */
static int panel_screenshot(GdkDisplay* display, Window xid, const char* path) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  GdkPixbuf* icon = task_bar_icon(x, xid, 32);
  if (icon == NULL) {
    g_printerr("0x%lx has no _NET_WM_ICON\n", (unsigned long)xid);
    return 1;
  }
  char* name = NULL;
  XFetchName(x, xid, &name);
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  const int bar = 44;
  GtkWidget* panel = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(panel), 0, height - bar);
  gtk_window_set_default_size(GTK_WINDOW(panel), width, bar);
  GtkWidget* entry = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(entry), 6);
  gtk_box_pack_start(GTK_BOX(entry), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(entry), gtk_label_new(name != NULL ? name : ""), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(panel), entry);
  gtk_widget_show_all(panel);
  g_object_unref(icon);
  if (name != NULL) XFree(name);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_timeout_add(700, stop_loop, loop); /* mapped and drawn by then */
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  gtk_widget_destroy(panel);
  return save_png(shot, path);
}

/* The child of the root that holds `window`: the top-level window of a client. */
static Window top_level(Display* x, Window window) {
  const Window root = DefaultRootWindow(x);
  while (window != None && window != PointerRoot && window != root) {
    Window parent_root = None, parent = None, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &parent_root, &parent, &children, &count)) return None;
    if (children != NULL) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
  return None;
}

static int focus(int give_away) {
  Display* x = XOpenDisplay(NULL);
  if (x == NULL) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  if (give_away) {
    XSetInputFocus(x, DefaultRootWindow(x), RevertToPointerRoot, CurrentTime);
    XSync(x, False);
  } else {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    printf("%lu\n", (unsigned long)top_level(x, focused));
  }
  XCloseDisplay(x);
  return 0;
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    g_printerr("cannot open the display\n");
    return 1;
  }
  Window xid = 0;
  if (argc == 4 && strcmp(argv[1], "screenshot") == 0 && parse_window_id(argv[2], &xid)) {
    return screenshot(gdk_display_get_default(), xid, argv[3]);
  }
  if (argc == 5 && strcmp(argv[1], "pixel") == 0 && parse_window_id(argv[2], &xid)) {
    return pixel(gdk_display_get_default(), xid, argv[3], argv[4]);
  }
  if (argc == 3 && strcmp(argv[1], "close") == 0 && parse_window_id(argv[2], &xid)) {
    return close_window(gdk_display_get_default(), xid);
  }
  if (argc == 2 && strcmp(argv[1], "clipboard") == 0) {
    return print_clipboard(gdk_display_get_default());
  }
  if (argc == 5 && strcmp(argv[1], "wm-request") == 0 && parse_window_id(argv[2], &xid)) {
    return wm_request(xid, argv[3], argv[4]);
  }
  if (argc == 3 && strcmp(argv[1], "tray-manager") == 0) {
    return tray_manager(argv[2]);
  }
  if (argc == 4 && strcmp(argv[1], "open-links") == 0) {
    return open_links(argv[2], argv[3]);
  }
  if (argc == 3 && strcmp(argv[1], "icon-sizes") == 0 && parse_window_id(argv[2], &xid)) {
    return icon_sizes(xid);
  }
  if (argc == 4 && strcmp(argv[1], "panel") == 0 && parse_window_id(argv[2], &xid)) {
    return panel_screenshot(gdk_display_get_default(), xid, argv[3]);
  }
  if (argc == 2 && (strcmp(argv[1], "focus") == 0 || strcmp(argv[1], "unfocus") == 0)) {
    return focus(strcmp(argv[1], "unfocus") == 0);
  }
  g_printerr(
      "usage: %s screenshot WINDOW-ID FILE.png | pixel WINDOW-ID X Y | close WINDOW-ID | "
      "clipboard | wm-request WINDOW-ID TYPE SECONDS | tray-manager SECONDS | "
      "open-links APP-ID FILE | "

      "icon-sizes WINDOW-ID | panel WINDOW-ID FILE.png | focus | unfocus\n",
      argv[0]);
  return 2;
}
