#include "shell/gtk/system_tray.h"

#include <gdk/gdkx.h>

#include <string>

namespace vostrel::shell::gtk {
namespace {

// The default display when it is X11's, or null.
GdkDisplay* x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// _NET_SYSTEM_TRAY_S<n>, the selection that the tray manager of screen n owns.
Atom tray_selection(GdkDisplay* display) {
  const std::string name =
      "_NET_SYSTEM_TRAY_S" +
      std::to_string(gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display)));
  return gdk_x11_get_xatom_by_name_for_display(display, name.c_str());
}

void (*tray_handler)() = nullptr;

// A new manager broadcasts a MANAGER client message to the root window: its second word names
// the selection it took.
GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  auto* display = static_cast<GdkDisplay*>(data);
  if (event->type == ClientMessage && event->xclient.format == 32 &&
      event->xclient.message_type == gdk_x11_get_xatom_by_name_for_display(display, "MANAGER") &&
      static_cast<Atom>(event->xclient.data.l[1]) == tray_selection(display)) {
    tray_handler();
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

bool system_tray_present() {
  GdkDisplay* display = x11_display();
  if (display == nullptr) return false;
  return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display), tray_selection(display)) != None;
}

void watch_system_trays(void (*on_tray)()) {
  GdkDisplay* display = x11_display();
  if (display == nullptr || tray_handler != nullptr) return;
  tray_handler = on_tray;
  // The manager sends its message with the root window's structure mask: only clients that
  // select it there hear it.
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(root, on_root_event, display);
}

}  // namespace vostrel::shell::gtk
