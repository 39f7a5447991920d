// The standard menu bar of every window, the window actions its items name, and the about box.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vostrel::shell::gtk {

// What the application menu's items do.
struct AppMenuActions {
  std::function<void()> quit;
  std::function<void()> about;
};

// The standard menu bar of every window of `app`: the application menu named `package_name`,
// then File, Edit, View and Window, with the application's actions and the usual keys of Quit,
// Close Window and Full Screen. A desktop's menu bar has no empty menus, so there is no Help.
// The editing keys stay the web view's own, so pages keep seeing them.
void add_standard_menu(GtkApplication* app, const std::string& package_name,
                       AppMenuActions actions);

// The window's actions of the standard menu; the editing ones act on its web view `view`.
void add_window_actions(GtkWidget* window, WebKitWebView* view);

// The about box: the package's name and version under the window icon's 128-pixel copy, the
// size of a desktop's about boxes, over the active window of `app`.
void show_about_box(GtkApplication* app, const std::string& package_name,
                    const std::string& package_version);

}  // namespace vostrel::shell::gtk
