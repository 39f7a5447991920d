// The tray entry: an application indicator (a StatusNotifierItem when the desktop's panel runs
// a watcher, the toolkit's status icon otherwise) whose menu libayatana-appindicator exports on
// the session bus. The application's icon is written once as a PNG file into a private folder
// of the user's runtime directory, because the panel reads indicator icons by name from a
// folder, not as pixels. The indicator library is loaded here, at the first entry
// (indicator_library.h).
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

namespace vostrel::shell::gtk {
namespace {

// One entry with what its menu's signals point to. Entries are never destroyed: the panel may
// ask for the menu at any time until the process ends.
struct Entry {
  TrayMenuHandler on_item;
  std::vector<std::unique_ptr<std::string>> item_ids;  // the "activate" handlers' data
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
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

  AppIndicator* indicator =
      icon_file
          ? indicators.indicator_new_with_path(options.id.c_str(), icon_file->name.c_str(),
                                               APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                               icon_file->folder.c_str())
          : indicators.indicator_new(options.id.c_str(), "",
                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return err("the desktop's tray facility cannot build the entry " + options.id);
  }
  // The indicator has no tooltip of its own: its title is what panels show on hover, and the
  // icon's description is what assistive technologies read.
  indicators.set_title(indicator, options.tooltip.c_str());
  if (icon_file) {
    indicators.set_icon_full(indicator, icon_file->name.c_str(), options.tooltip.c_str());
  }
  indicators.set_menu(indicator, GTK_MENU(menu));
  indicators.set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

  entry->indicator = indicator;
  entry->menu = menu;
  entries().push_back(std::move(entry));
  return {};
}

}  // namespace vostrel::shell::gtk
