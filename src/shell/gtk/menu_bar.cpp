/*
 * Builds the application's menu bar and the actions behind it. add_standard_menu registers the
 * application actions "quit" and "about", each holding its callable as object data, sets their
 * keyboard accelerators, and builds a menu model whose items name actions by "app." or "win."
 * prefix. The "win." items resolve only in windows that add_window_actions has given their
 * actions, which come from the static kWindowActions table: editing commands go to the window's
 * web view, the rest to the window itself. show_about_box builds a modal about dialog over the
 * active window, taking its logo from the default icon list.
 */
#include "shell/gtk/menu_bar.h"

#include <initializer_list>
#include <utility>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/window_state.h"

namespace vostrel::shell::gtk {
namespace {

// The side of the about box's logo, one of the window icon's copies (kWindowIconSizes).
constexpr int kAboutLogoSize = 128;

// One action of a window: an editing command run on its web view, or an operation on the
// window itself.
struct WindowAction {
  const char* name;
  const char* editing_command;  // null for an operation on the window
  // Set for every row whose editing_command is null, so the activate handler can call it without a
  // check.
  void (*on_window)(GtkWindow*);
};

// The rows live as long as the program, so each window action keeps a plain pointer to its row as
// object data, with nothing to free.
constexpr WindowAction kWindowActions[] = {
    {"close", nullptr, gtk_window_close},
    {"minimize", nullptr, gtk_window_iconify},
    {"fullscreen", nullptr, toggle_fullscreen},
    {"undo", WEBKIT_EDITING_COMMAND_UNDO, nullptr},
    {"redo", WEBKIT_EDITING_COMMAND_REDO, nullptr},
    {"cut", WEBKIT_EDITING_COMMAND_CUT, nullptr},
    {"copy", WEBKIT_EDITING_COMMAND_COPY, nullptr},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE, nullptr},
    {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL, nullptr},
};

// The data key under which a window's action holds its row of kWindowActions.
constexpr const char* kWindowActionKey = "vostrel-window-action";

// The data key under which an application action holds what it runs.
constexpr const char* kAppActionKey = "vostrel-app-action";

// The callable lives as object data on the action and is deleted with it; the activate handler
// finds it through the action it receives, so the signal itself carries no data to free.
void add_app_action(GtkApplication* app, const char* name, std::function<void()> run) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  g_object_set_data_full(G_OBJECT(action.get()), kAppActionKey,
                         new std::function<void()>(std::move(run)), [](gpointer held) {
                           delete static_cast<std::function<void()>*>(held);
                         });
  g_signal_connect(action.get(), "activate",
                   G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer) {
                     guarded([&] {
                       auto* held = static_cast<std::function<void()>*>(
                           g_object_get_data(G_OBJECT(a), kAppActionKey));
                       // An empty callable is skipped, so a menu item given no handler does
                       // nothing when chosen.
                       if (held != nullptr && *held) (*held)();
                     });
                   }),
                   nullptr);
  // The map takes its own reference, so the action outlives the local holder dropped on return.
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
}

}  // namespace

void add_standard_menu(GtkApplication* app, const std::string& package_name,
                       AppMenuActions actions) {
  add_app_action(app, "quit", std::move(actions.quit));
  add_app_action(app, "about", std::move(actions.about));
  // Each accelerator list ends with null, as gtk_application_set_accels_for_action expects; the
  // "win." shortcuts work in each window that holds those actions.
  const gchar* quit_keys[] = {"<Control>q", nullptr};
  const gchar* close_keys[] = {"<Control>w", nullptr};
  const gchar* fullscreen_keys[] = {"F11", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_keys);
  gtk_application_set_accels_for_action(app, "win.close", close_keys);
  gtk_application_set_accels_for_action(app, "win.fullscreen", fullscreen_keys);

  const std::string& name = package_name;
  GObjectPtr<GMenu> bar(g_menu_new());
  // Each call appends a new submenu to the bar; the bar keeps the submenu after the local
  // reference is dropped.
  auto submenu = [&](const std::string& label,
                     std::initializer_list<std::pair<std::string, const char*>> items) {
    GObjectPtr<GMenu> menu(g_menu_new());
    for (const auto& [text, action] : items) g_menu_append(menu.get(), text.c_str(), action);
    g_menu_append_submenu(bar.get(), label.c_str(), G_MENU_MODEL(menu.get()));
  };
  // With the package name "Demo", the first menu is titled "Demo" and holds "About Demo" and "Quit
  // Demo".
  submenu(name, {{"About " + name, "app.about"}, {"Quit " + name, "app.quit"}});
  submenu("File", {{"Close Window", "win.close"}});
  submenu("Edit", {{"Undo", "win.undo"},
                   {"Redo", "win.redo"},
                   {"Cut", "win.cut"},
                   {"Copy", "win.copy"},
                   {"Paste", "win.paste"},
                   {"Select All", "win.select-all"}});
  submenu("View", {{"Full Screen", "win.fullscreen"}});
  submenu("Window", {{"Minimize", "win.minimize"}});
  // The application keeps the menu model; the local reference to the bar ends with this function.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar.get()));
}

void add_window_actions(GtkWidget* window, WebKitWebView* view) {
  for (const WindowAction& row : kWindowActions) {
    GObjectPtr<GSimpleAction> action(g_simple_action_new(row.name, nullptr));
    g_object_set_data(G_OBJECT(action.get()), kWindowActionKey,
                      const_cast<WindowAction*>(&row));
    // An editing command acts on the web view, any other action on the window.
    gpointer target = row.editing_command != nullptr ? static_cast<gpointer>(view)
                                                     : static_cast<gpointer>(window);
    g_signal_connect(action.get(), "activate",
                     G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer target_data) {
                       guarded([&] {
                         const auto* held = static_cast<const WindowAction*>(
                             g_object_get_data(G_OBJECT(a), kWindowActionKey));
                         if (held->editing_command != nullptr) {
                           webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(target_data),
                                                                   held->editing_command);
                         } else {
                           held->on_window(GTK_WINDOW(target_data));
                         }
                       });
                     }),
                     target);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action.get()));
  }
}

void show_about_box(GtkApplication* app, const std::string& package_name,
                    const std::string& package_version) {
  // Null when no window is active; the about box is then shown without a parent.
  GtkWindow* parent = gtk_application_get_active_window(app);
  GtkWidget* about = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), package_name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), package_version.c_str());
  // The list is new but its pixbufs are not referenced by it, so only the list is freed; a window
  // icon 128 wide becomes the logo, and with none the box has no logo.
  GList* icons = gtk_window_get_default_icon_list();
  for (GList* icon = icons; icon != nullptr; icon = icon->next) {
    if (gdk_pixbuf_get_width(GDK_PIXBUF(icon->data)) != kAboutLogoSize) continue;
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), GDK_PIXBUF(icon->data));
    break;
  }
  g_list_free(icons);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  }
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  // Any response, including the close button or the window being closed, destroys the dialog.
  g_signal_connect(about, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   nullptr);
  gtk_widget_show(about);
}

}  // namespace vostrel::shell::gtk
