// What a GTK window shows of itself, and the screen it stands on, in physical pixels.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

WindowState read_window_state(GtkWindow* window, WebKitWebView* view);
std::vector<MonitorInfo> list_monitors();
std::optional<MonitorInfo> primary_monitor_info();
Point pointer_position();
// Maximizes the window, or gives it back its size when it is maximized.
void toggle_maximized(GtkWindow* window);
// Puts the window in full screen, or gives it back its place and size when it is in it.
void toggle_fullscreen(GtkWindow* window);
// Opens the web inspector of `view`, or closes it when it is open.
void toggle_inspector(WebKitWebView* view);

}  // namespace vostrel::shell::gtk
