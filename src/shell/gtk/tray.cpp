// The tray entry: an application indicator (a StatusNotifierItem when the desktop's panel runs
// a watcher, the toolkit's status icon otherwise) whose menu libayatana-appindicator exports on
// the session bus. The application's icon is written once as a PNG file into a private folder
// of the user's runtime directory, because the panel reads indicator icons by name from a
// folder, not as pixels. The indicator library is loaded here, at the first entry
// (indicator_library.h).
//
// The status icon shows only in an X11 system tray (system_tray.h). Built on a desktop that has
// neither a watcher nor such a tray (stock GNOME, a bare X server, Wayland), it shows nowhere
// and costs the process about 1.5 MiB: GTK's status-icon and tray-icon code, the icon theme's
// caches, the image loader. The entry's indicator is of a subclass whose status icon is built
// when the indicator falls back to one and a tray is there, or later, when a tray manager
// announces itself; it is taken down when the indicator reaches a watcher.
#include "shell/gtk/tray.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/indicator_library.h"
#include "shell/gtk/system_tray.h"

namespace vostrel::shell::gtk {
namespace {

// One entry with what its menu's signals point to. Entries are never destroyed: the panel may
// ask for the menu at any time until the process ends.
struct Entry {
  TrayMenuHandler on_item;
  std::vector<std::unique_ptr<std::string>> item_ids;  // the "activate" handlers' data
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  // Whether the indicator, finding no watcher, asked for its status icon; the icon once built.
  bool wants_status_icon = false;
  GtkStatusIcon* status_icon = nullptr;
};

struct ItemData {
  Entry* entry;
  const std::string* id;
};

// Reachable until exit, so the entries are neither freed nor counted as leaks.
std::vector<std::unique_ptr<Entry>>& entries() {
  static auto* kept = new std::vector<std::unique_ptr<Entry>>();
  return *kept;
}

// The application's identifier, which names the icon and its folder; the program's name when
// the application has none.
std::string application_name() {
  if (GApplication* app = g_application_get_default(); app != nullptr) {
    if (const char* id = g_application_get_application_id(app); id != nullptr && *id != '\0') {
      return id;
    }
  }
  const char* program = g_get_prgname();
  std::string name = program != nullptr && *program != '\0' ? program : "vostrel-desktop";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// Writes `png` whole to `path`, a new file; the errno of the first failure, or 0.
int write_new_file(const std::string& path, std::span<const std::uint8_t> png) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  int failure = 0;
  for (std::size_t done = 0; done < png.size() && failure == 0;) {
    const ssize_t written = ::write(fd, png.data() + done, png.size() - done);
    if (written < 0 && errno != EINTR) failure = errno;
    if (written == 0) failure = EIO;  // no progress: the file system takes no more
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure;
}

// Writes the icon as <runtime dir>/<application>/<application>.png, once per process.
Result<TrayIconFile> write_icon(const IconPixels& icon) {
  static std::optional<TrayIconFile> written;
  if (written) return *written;
  if (icon.png.empty()) return err("the tray icon has no PNG form");
  const std::string name = application_name();
  GCharPtr folder(g_build_filename(g_get_user_runtime_dir(), name.c_str(), nullptr));
  auto file = write_tray_icon_file(icon.png, folder.get(), name);
  if (file.ok()) written = *file;
  return file;
}

// The indicator class's own status-icon hooks, which build and take down the icon.
struct StatusIconHooks {
  GtkStatusIcon* (*build)(AppIndicator*) = nullptr;
  void (*take_down)(AppIndicator*, GtkStatusIcon*) = nullptr;
};

StatusIconHooks& indicator_hooks() {
  static StatusIconHooks hooks;
  return hooks;
}

constexpr const char* kEntryKey = "vostrel-tray-entry";

Entry* entry_of(AppIndicator* indicator) {
  return static_cast<Entry*>(g_object_get_data(G_OBJECT(indicator), kEntryKey));
}

void build_status_icon(Entry& entry) {
  if (entry.wants_status_icon && entry.status_icon == nullptr && indicator_hooks().build) {
    entry.status_icon = indicator_hooks().build(entry.indicator);
  }
}

void take_down_status_icon(Entry& entry) {
  if (entry.status_icon != nullptr && indicator_hooks().take_down) {
    indicator_hooks().take_down(entry.indicator, entry.status_icon);
  }
  entry.status_icon = nullptr;
}

// A tray manager took the system tray: the entries that wait for one get their status icon.
void on_system_tray() {
  guarded([] {
    for (const auto& entry : entries()) build_status_icon(*entry);
  });
}

// The indicator found no watcher. Its status icon is the entry's, built only where a tray is;
// the indicator itself is given none, so that it never takes down an icon the entry keeps. An
// indicator without an entry (none is built so) gets the library's own icon.
GtkStatusIcon* on_fallback(AppIndicator* indicator) {
  Entry* entry = entry_of(indicator);
  if (entry == nullptr) {
    return indicator_hooks().build ? indicator_hooks().build(indicator) : nullptr;
  }
  guarded([&] {
    entry->wants_status_icon = true;
    // Only an entry that wants a status icon needs to hear of a tray appearing.
    watch_system_trays(on_system_tray);
    if (system_tray_present()) build_status_icon(*entry);
  });
  return nullptr;
}

// Only for an icon the indicator built itself, which an entry's indicator never has.
void on_unfallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  if (icon != nullptr && indicator_hooks().take_down) indicator_hooks().take_down(indicator, icon);
}

// A watcher appeared: the indicator is a StatusNotifierItem now, and the status icon goes.
// When the watcher goes, the indicator falls back again (on_fallback).
void on_connection_changed(AppIndicator* indicator, gboolean connected, gpointer) {
  guarded([&] {
    Entry* entry = entry_of(indicator);
    if (entry == nullptr || !connected) return;
    entry->wants_status_icon = false;
    take_down_status_icon(*entry);
  });
}

void init_tray_indicator_class(gpointer klass, gpointer) {
  auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
  // A subclass starts with its parent's class structure: these are the library's hooks.
  indicator_hooks() = {indicator_class->fallback, indicator_class->unfallback};
  indicator_class->fallback = on_fallback;
  indicator_class->unfallback = on_unfallback;
}

// The entries' indicator type, registered once under the library's type.
GType tray_indicator_type(const IndicatorLibrary& indicators) {
  static const GType type = g_type_register_static_simple(
      indicators.get_type(), "VostrelTrayIndicator", sizeof(AppIndicatorClass),
      init_tray_indicator_class, sizeof(AppIndicator), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

void on_activate(GtkMenuItem*, gpointer data) {
  guarded([&] {
    const auto* item = static_cast<const ItemData*>(data);
    if (item->entry->on_item) item->entry->on_item(*item->id);
  });
}

bool is_utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

Result<void> check(const TrayOptions& options) {
  if (options.id.empty() || !is_utf8(options.id)) return err("the tray entry needs a UTF-8 id");
  if (!is_utf8(options.tooltip)) return err("the tray entry's tooltip is not UTF-8");
  for (const TrayItem& item : options.items) {
    if (!is_utf8(item.id) || !is_utf8(item.text)) {
      return err("the tray menu item \"" + item.id + "\" is not UTF-8");
    }
  }
  return {};
}

// Puts the icon's folder in the default icon theme's search path, where the indicator's status
// icon (its form on a desktop with no StatusNotifierItem watcher) looks for the icon. The
// indicator's own search for the folder in that path, before it appends the folder, reads past
// the end of the path list when the folder is not in it (its loop goes on over null entries
// beyond the list's end until it meets a non-null word: under AddressSanitizer's allocator, into
// unmapped memory). With the folder in the list, its search stops there.
void add_to_icon_theme(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme == nullptr) return;
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = g_strcmp0(paths[i], folder.c_str()) == 0;
  g_strfreev(paths);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

}  // namespace

Result<TrayIconFile> write_tray_icon_file(std::span<const std::uint8_t> png,
                                          const std::string& folder, const std::string& name) {
  TrayIconFile file{folder, name};
  if (g_mkdir_with_parents(file.folder.c_str(), 0700) != 0 ||
      g_chmod(file.folder.c_str(), 0700) != 0) {
    return err("cannot create the tray icon's folder " + file.folder + ": " + g_strerror(errno));
  }
  const std::string path = file.folder + "/" + name + ".png";
  const std::string partial = path + "." + std::to_string(getpid()) + ".part";
  if (const int failure = write_new_file(partial, png); failure != 0) {
    (void)g_remove(partial.c_str());
    return err("cannot write the tray icon " + partial + ": " + g_strerror(failure));
  }
  if (g_rename(partial.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    (void)g_remove(partial.c_str());
    return err("cannot write the tray icon " + path + ": " + g_strerror(failure));
  }
  return file;
}

Result<void> create_tray_entry(const TrayOptions& options, const std::optional<IconPixels>& icon,
                               TrayMenuHandler on_item) {
  if (auto valid = check(options); !valid.ok()) return valid;
  auto loaded = indicator_library();
  if (!loaded.ok()) return Error{loaded.error()};
  const IndicatorLibrary& indicators = **loaded;
  std::optional<TrayIconFile> icon_file;
  if (icon) {
    auto file = write_icon(*icon);
    if (!file.ok()) return Error{file.error()};
    icon_file = std::move(file).value();
    add_to_icon_theme(icon_file->folder);
  }

  auto entry = std::make_unique<Entry>();
  entry->on_item = std::move(on_item);
  // Plain labels: no mnemonics, no accelerators.
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (const TrayItem& item : options.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    entry->item_ids.push_back(std::make_unique<std::string>(item.id));
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(on_activate),
        new ItemData{entry.get(), entry->item_ids.back().get()},
        +[](gpointer data, GClosure*) { delete static_cast<ItemData*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    gtk_widget_show(widget);
  }

  // As app_indicator_new_with_path builds one (app_indicator_new without an icon), of the
  // entries' type; "ApplicationStatus" is the StatusNotifierItem category's text.
  auto* indicator = static_cast<AppIndicator*>(
      g_object_new(tray_indicator_type(indicators), "id", options.id.c_str(), "category",
                   "ApplicationStatus", "icon-name", icon_file ? icon_file->name.c_str() : "",
                   "icon-theme-path", icon_file ? icon_file->folder.c_str() : nullptr, nullptr));
  if (indicator == nullptr) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return err("the desktop's tray facility cannot build the entry " + options.id);
  }
  entry->indicator = indicator;
  g_object_set_data(G_OBJECT(indicator), kEntryKey, entry.get());
  g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_connection_changed), nullptr);
  // The indicator has no tooltip of its own: its title is what panels show on hover, and the
  // icon's description is what assistive technologies read.
  indicators.set_title(indicator, options.tooltip.c_str());
  if (icon_file) {
    indicators.set_icon_full(indicator, icon_file->name.c_str(), options.tooltip.c_str());
  }
  indicators.set_menu(indicator, GTK_MENU(menu));
  indicators.set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  entry->menu = menu;
  entries().push_back(std::move(entry));
  return {};
}

}  // namespace vostrel::shell::gtk
