// What a window shows of itself, read from GTK and GDK. GDK measures in logical (application)
// pixels; every position and size leaves here in physical pixels, multiplied by the scale factor
// of the window or of the monitor it is measured on.
#include "shell/gtk/window_state.h"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "shell/gtk/gobject_ptr.h"

namespace vostrel::shell::gtk {
namespace {

// Where a window maximized by the shell itself was before, so that the toggle can give it back.
constexpr const char* kRestoreKey = "vostrel-unmaximized-geometry";
// Where a window put in full screen by the shell itself was before.
constexpr const char* kWindowedKey = "vostrel-windowed-geometry";

Point physical(int x, int y, int scale) { return Point{x * scale, y * scale}; }
Size physical_size(int width, int height, int scale) { return Size{width * scale, height * scale}; }

MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  const char* model = gdk_monitor_get_model(monitor);
  const char* maker = gdk_monitor_get_manufacturer(monitor);
  info.name = model != nullptr ? model : maker != nullptr ? maker : "";
  const int scale = gdk_monitor_get_scale_factor(monitor);
  info.scale_factor = scale;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  info.position = physical(area.x, area.y, scale);
  info.size = physical_size(area.width, area.height, scale);
  gdk_monitor_get_workarea(monitor, &area);
  info.work_area_position = physical(area.x, area.y, scale);
  info.work_area_size = physical_size(area.width, area.height, scale);
  return info;
}

// Whether the window manager carries out the window state `hint` itself. Under X11 without a
// window manager (a kiosk session, a bare X server) nobody answers a maximize or full-screen
// request, and the shell does it.
bool window_manager_handles(GtkWindow* window, const char* hint) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GDK_IS_X11_SCREEN(screen)) {
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint));
  }
#else
  (void)window;
  (void)hint;
#endif
  return true;
}

// Moves the window to `area` and keeps where it was under `key`, for give_back.
void cover(GtkWindow* window, const GdkRectangle& area, const char* key) {
  auto* before = g_new0(GdkRectangle, 1);
  gtk_window_get_position(window, &before->x, &before->y);
  gtk_window_get_size(window, &before->width, &before->height);
  g_object_set_data_full(G_OBJECT(window), key, before, g_free);
  gtk_window_move(window, area.x, area.y);
  gtk_window_resize(window, area.width, area.height);
}

// Puts back a window that cover() moved under `key`; false when it did not.
bool give_back(GtkWindow* window, const char* key) {
  auto* restore = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(window), key));
  if (restore == nullptr) return false;
  const GdkRectangle before = *restore;
  g_object_set_data(G_OBJECT(window), key, nullptr);
  gtk_window_move(window, before.x, before.y);
  gtk_window_resize(window, before.width, before.height);
  return true;
}

// Whether the theme that the window is drawn with is a dark one.
bool dark_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_widget_get_screen(widget));
  if (settings == nullptr) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  GCharPtr owned_theme(theme);
  bool dark = prefer_dark != FALSE;
  if (theme != nullptr) {
    GCharPtr lower(g_ascii_strdown(theme, -1));
    dark = dark || g_str_has_suffix(lower.get(), "-dark") || g_str_has_suffix(lower.get(), ":dark");
  }
  return dark;
}

}  // namespace

WindowState read_window_state(GtkWindow* window, WebKitWebView* view) {
  WindowState state;
  GtkWidget* widget = GTK_WIDGET(window);
  GtkWidget* view_widget = GTK_WIDGET(view);
  const int scale = gtk_widget_get_scale_factor(widget);
  state.scale_factor = scale;
  const char* title = gtk_window_get_title(window);
  state.title = title != nullptr ? title : "";

  // The content: the web view's allocation once it has one, else the size the window asks for.
  int width = 0, height = 0, view_x = 0, view_y = 0;
  if (gtk_widget_get_mapped(view_widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view_widget, &allocation);
    width = allocation.width;
    height = allocation.height;
    gtk_widget_translate_coordinates(view_widget, widget, 0, 0, &view_x, &view_y);
  } else {
    gtk_window_get_size(window, &width, &height);
  }
  state.inner_size = physical_size(width, height, scale);

  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface != nullptr && gtk_widget_get_realized(widget)) {
    int x = 0, y = 0;
    gdk_window_get_origin(surface, &x, &y);
    state.inner_position = physical(x + view_x, y + view_y, scale);
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_position = physical(frame.x, frame.y, scale);
    state.outer_size = physical_size(frame.width, frame.height, scale);
    const GdkWindowState flags = gdk_window_get_state(surface);
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.focused = (flags & GDK_WINDOW_STATE_FOCUSED) != 0;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
    if (monitor != nullptr) state.monitor = monitor_info(monitor);
  } else {
    // Not on the screen yet: where it is going to be, and no frame.
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    state.inner_position = state.outer_position = physical(x, y, scale);
    state.outer_size = state.inner_size;
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(widget),
                                                           x + width / 2, y + height / 2);
    if (monitor != nullptr) state.monitor = monitor_info(monitor);
  }
  state.maximized = state.maximized || g_object_get_data(G_OBJECT(window), kRestoreKey) != nullptr;
  state.fullscreen =
      state.fullscreen || g_object_get_data(G_OBJECT(window), kWindowedKey) != nullptr;
  state.focused = state.focused || gtk_window_is_active(window);

  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  // GTK maximizes only what can be resized, and has no switch of its own for either button.
  state.maximizable = state.resizable;
  state.minimizable = true;
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(widget);
  state.enabled = gtk_widget_is_sensitive(widget);
  state.dark_theme = dark_theme(widget);
  return state;
}

std::vector<MonitorInfo> list_monitors() {
  std::vector<MonitorInfo> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) {
      monitors.push_back(monitor_info(monitor));
    }
  }
  return monitors;
}

std::optional<MonitorInfo> primary_monitor_info() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A screen whose outputs name no primary one: the first, as the desktop lays them out.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

Point pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  return physical(x, y, monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1);
}

void toggle_maximized(GtkWindow* window) {
  // Maximized by the shell: back to where it was.
  if (give_back(window, kRestoreKey)) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
    return;
  }
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (window_manager_handles(window, "_NET_WM_STATE_MAXIMIZED_HORZ") || surface == nullptr) {
    gtk_window_maximize(window);
    return;
  }
  // Nobody to maximize it: fill the work area of its monitor, and keep where it was.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  cover(window, area, kRestoreKey);
}

void toggle_fullscreen(GtkWindow* window) {
  // In full screen by the shell: back to where it was.
  if (give_back(window, kWindowedKey)) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    gtk_window_unfullscreen(window);
    return;
  }
  if (window_manager_handles(window, "_NET_WM_STATE_FULLSCREEN") || surface == nullptr) {
    gtk_window_fullscreen(window);
    return;
  }
  // Nobody to do it: cover the whole monitor, and keep where it was.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  cover(window, area, kWindowedKey);
}

void toggle_inspector(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    webkit_settings_set_enable_developer_extras(settings, TRUE);
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only while it is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

}  // namespace vostrel::shell::gtk
