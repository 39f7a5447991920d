#include "shell/gtk/dialogs.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/texts.h"

namespace vostrel::shell::gtk {
namespace {

// What a dialog answers through. Its "response" handler owns it, so it is freed with the
// dialog: a dialog destroyed without a response lets the callback go unrun, and whoever waits
// on it sees it dropped. Its window's end and the application's answer it first (dismissed).
template <typename Callback>
struct Pending {
  Callback callback;
};

template <typename Callback>
void free_pending(gpointer data, GClosure*) {
  delete static_cast<Pending<Callback>*>(data);
}

// Modal to `parent` when there is one, and destroyed with it. The dialog belongs to the
// application, so the application's keys (Quit) work while it holds the keyboard.
void attach(GtkWidget* dialog, GtkWindow* parent) {
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  if (GtkApplication* app = GTK_IS_APPLICATION(g_application_get_default())
                                ? GTK_APPLICATION(g_application_get_default())
                                : nullptr) {
    gtk_window_set_application(GTK_WINDOW(dialog), app);
  }
}

GtkMessageType message_type(MessageBox::Kind kind) {
  switch (kind) {
    case MessageBox::Kind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageBox::Kind::kError:
      return GTK_MESSAGE_ERROR;
    case MessageBox::Kind::kInfo:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// A caller's button text shows as written: underscores are not mnemonics.
std::string literal_label(const std::string& text) {
  std::string label;
  for (char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  auto* pending = static_cast<Pending<std::function<void()>>*>(data);
  std::function<void()> closed = std::move(pending->callback);
  pending->callback = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (closed) guarded([&] { closed(); });
}

// "*.ext" matching either case of its ASCII letters: "png" gives "*.[pP][nN][gG]". "*" alone
// matches every file. Wildcard characters stand for themselves.
std::string extension_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      pattern += lower ? static_cast<char>(c - 'a' + 'A') : c;
      pattern += lower ? c : static_cast<char>(c - 'A' + 'a');
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    std::string shown = filter.name;
    for (const std::string& extension : filter.extensions) {
      std::string pattern = extension_pattern(extension);
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      if (filter.name.empty()) {
        if (!shown.empty()) shown += ", ";
        shown += extension == "*" ? std::string("*") : "*." + extension;
      }
    }
    gtk_file_filter_set_name(gtk_filter, shown.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

bool is_folder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// Where the dialog starts. A folder: in it. An existing file: in its folder, chosen. Otherwise,
// for saving, the name is proposed in its folder (when that is an absolute, existing folder).
// Relative folders mean nothing to a program started from the desktop; they are ignored.
void apply_default_path(GtkFileChooser* chooser, const FileDialogOptions& options) {
  if (!options.default_path || options.default_path->empty()) return;
  const std::string& path = *options.default_path;
  const bool absolute = g_path_is_absolute(path.c_str());
  if (absolute && is_folder(path)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (absolute && !options.directory && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  if (absolute && is_folder(folder.get())) {
    gtk_file_chooser_set_current_folder(chooser, folder.get());
  }
  if (options.mode == FileDialogOptions::Mode::kSave) {
    GCharPtr name(g_path_get_basename(path.c_str()));
    const std::string_view base(name.get());
    if (!base.empty() && base != "/" && base != ".") {
      gtk_file_chooser_set_current_name(chooser, name.get());
    }
  }
}

// The chosen files' local paths; files with no local path are left out.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item != nullptr; item = item->next) {
    GCharPtr path(g_file_get_path(G_FILE(item->data)));
    if (path != nullptr) paths.emplace_back(path.get());
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending<FileDialogAnswer>*>(data);
  FileDialogAnswer answer = std::move(pending->callback);
  pending->callback = nullptr;
  std::optional<std::vector<std::string>> paths;
  guarded([&] {
    if (response != GTK_RESPONSE_ACCEPT) return;
    std::vector<std::string> chosen = chosen_paths(GTK_FILE_CHOOSER(dialog));
    if (!chosen.empty()) paths = std::move(chosen);
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (answer) guarded([&] { answer(std::move(paths)); });
}

// One dialog at a time per window: the others wait in order, each as the step that shows it.
// Past kMaxWaiting, a new request of any kind settles at once as dismissed, and what waits
// already keeps its place: a page cannot make the queue grow without end, nor push out a dialog
// another call waits for.
constexpr std::size_t kMaxWaiting = 32;

struct Waiting {
  std::function<GtkWidget*()> show;  // builds and shows the dialog, answers it
  std::function<void()> dismissed;   // settles it as the user's dismissal would, unshown
};

struct DialogQueue {
  GtkWindow* parent = nullptr;
  GtkWidget* shown = nullptr;
  bool closed = false;      // the parent window is going, or the application ends
  bool dismissing = false;  // its dialogs are being dismissed: nothing new is shown
  std::deque<Waiting> waiting;
};

constexpr const char* kQueueKey = "vostrel-dialog-queue";

// Set once the application ends: its end dismisses the dialogs, and none shows after them.
bool application_ending = false;

void settle_unshown(Waiting& waiting) {
  std::function<void()> dismissed = std::move(waiting.dismissed);
  waiting.dismissed = nullptr;
  if (dismissed) guarded([&] { dismissed(); });
}

// Every dialog of the queue settles as dismissed, in the order asked for: the one shown answers
// through its own response (a dialog that does not destroy itself there is destroyed), then
// those waiting. Its window then closes, or the application ends, with nothing left over it.
void dismiss_all(DialogQueue& queue) {
  queue.dismissing = true;
  if (GtkWidget* shown = queue.shown; shown != nullptr) {
    g_object_ref(shown);
    if (GTK_IS_DIALOG(shown)) gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_DELETE_EVENT);
    if (!gtk_widget_in_destruction(shown)) gtk_widget_destroy(shown);
    g_object_unref(shown);
  }
  while (!queue.waiting.empty()) {
    Waiting next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    settle_unshown(next);
  }
  queue.dismissing = false;
}

bool refuses_new(const DialogQueue& queue) {
  return queue.closed || queue.dismissing || application_ending ||
         (queue.parent != nullptr && gtk_widget_in_destruction(GTK_WIDGET(queue.parent)));
}

void show_next(DialogQueue* queue) {
  if (queue->shown != nullptr || queue->dismissing) return;
  if (refuses_new(*queue)) {
    dismiss_all(*queue);
    return;
  }
  while (!queue->waiting.empty()) {
    Waiting next = std::move(queue->waiting.front());
    queue->waiting.pop_front();
    GtkWidget* dialog = next.show();
    if (dialog == nullptr) continue;
    queue->shown = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       guarded([&] {
                         auto* gone = static_cast<DialogQueue*>(data);
                         gone->shown = nullptr;
                         show_next(gone);
                       });
                     }),
                     queue);
    return;
  }
}

DialogQueue* unparented_queue() {
  static auto* queue = new DialogQueue();
  return queue;
}

DialogQueue* existing_queue_of(GtkWindow* window) {
  return static_cast<DialogQueue*>(g_object_get_data(G_OBJECT(window), kQueueKey));
}

// The queue of `parent`, made with it and freed with it; the queue of dialogs without a parent
// lives as long as the process.
DialogQueue* queue_of(GtkWindow* parent) {
  if (parent == nullptr) return unparented_queue();
  if (DialogQueue* queue = existing_queue_of(parent)) return queue;
  auto* queue = new DialogQueue();
  queue->parent = parent;
  g_object_set_data_full(G_OBJECT(parent), kQueueKey, queue,
                         [](gpointer data) { delete static_cast<DialogQueue*>(data); });
  // Connected before any dialog of the window is, so it runs before the window's destruction
  // takes the shown dialog with it, and nothing waiting is shown then.
  g_signal_connect(parent, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     guarded([&] {
                       auto* closing = static_cast<DialogQueue*>(data);
                       closing->closed = true;
                       dismiss_all(*closing);
                     });
                   }),
                   queue);
  return queue;
}

// A window's close request (its close button, the window manager's close) while one of its
// dialogs is modal: the toolkit would drop the request for as long as the dialog holds the
// grab, so the window's dialogs, and those that belong to no window and stand over all of
// them, are dismissed first, and the request then goes on as usual.
void dismiss_for_close(GdkWindow* target) {
  gpointer widget = nullptr;
  gdk_window_get_user_data(target, &widget);
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(widget));
  if (!GTK_IS_WINDOW(toplevel)) return;
  GtkWindow* window = GTK_WINDOW(toplevel);
  DialogQueue* unparented = unparented_queue();
  // A dialog's own close is its answer, which its response handles.
  if (gtk_window_get_transient_for(window) != nullptr || toplevel == unparented->shown) return;
  if (DialogQueue* own = existing_queue_of(window)) dismiss_all(*own);
  if (unparented->shown != nullptr) dismiss_all(*unparented);
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE && event->any.window != nullptr) {
    guarded([&] { dismiss_for_close(event->any.window); });
  }
  gtk_main_do_event(event);
}

// Watches, once, the application's end (every dialog is dismissed then, and none shows after
// it) and the windows' close requests.
void watch_closing() {
  static bool watched = false;
  if (watched) return;
  GApplication* app = g_application_get_default();
  if (app == nullptr) return;
  watched = true;
  gdk_event_handler_set(on_event, nullptr, nullptr);
  g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer) {
                     guarded([&] {
                       application_ending = true;
                       GList* windows = gtk_window_list_toplevels();
                       for (GList* item = windows; item != nullptr; item = item->next) {
                         if (DialogQueue* queue = existing_queue_of(GTK_WINDOW(item->data))) {
                           queue->closed = true;
                           dismiss_all(*queue);
                         }
                       }
                       g_list_free(windows);
                       DialogQueue* queue = unparented_queue();
                       queue->closed = true;
                       dismiss_all(*queue);
                     });
                   }),
                   nullptr);
}

}  // namespace

void show_queued_dialog(GtkWindow* parent, std::function<GtkWidget*()> show,
                        std::function<void()> dismissed) {
  watch_closing();
  DialogQueue* queue = queue_of(parent);
  Waiting waiting{std::move(show), std::move(dismissed)};
  if (refuses_new(*queue) || queue->waiting.size() >= kMaxWaiting) {
    settle_unshown(waiting);
    return;
  }
  queue->waiting.push_back(std::move(waiting));
  show_next(queue);
}

namespace {

GtkWidget* build_message_box(GtkWindow* parent, const MessageBox& box,
                             std::function<void()> closed) {
  const bool own_label = !box.ok_label.empty();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(box.kind),
                                             own_label ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             box.message.c_str());
  if (own_label) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), literal_label(box.ok_label).c_str(), GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const char* app_name = g_get_application_name();
  const std::string title =
      !box.title.empty() ? box.title : std::string(app_name != nullptr ? app_name : "");
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  attach(dialog, parent);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response),
                        new Pending<std::function<void()>>{std::move(closed)},
                        free_pending<std::function<void()>>, GConnectFlags(0));
  gtk_widget_show(dialog);
  return dialog;
}

GtkWidget* build_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                             FileDialogAnswer answer) {
  const bool save = options.mode == FileDialogOptions::Mode::kSave;
  const bool folders = !save && options.directory;
  GtkFileChooserAction action = save      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = !options.title.empty() ? options.title.c_str()
                      : save                 ? kSaveTitle
                      : folders              ? kOpenFolderTitle
                                             : kOpenFileTitle;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title, parent, action, kCancelLabel, GTK_RESPONSE_CANCEL,
                                  save ? kSaveLabel : kOpenLabel, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  if (!folders) add_filters(chooser, options.filters);
  apply_default_path(chooser, options);
  attach(dialog, parent);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_file_response),
                        new Pending<FileDialogAnswer>{std::move(answer)},
                        free_pending<FileDialogAnswer>, GConnectFlags(0));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace

void show_message_box(GtkWindow* parent, const MessageBox& box, std::function<void()> closed) {
  auto callback = std::make_shared<std::function<void()>>(std::move(closed));
  show_queued_dialog(
      parent,
      [parent, box, callback] {
        return build_message_box(parent, box, std::exchange(*callback, nullptr));
      },
      [callback] {
        if (*callback) (*callback)();
      });
}

void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options,
                      FileDialogAnswer answer) {
  auto callback = std::make_shared<FileDialogAnswer>(std::move(answer));
  show_queued_dialog(
      parent,
      [parent, options, callback] {
        return build_file_dialog(parent, options, std::exchange(*callback, nullptr));
      },
      [callback] {
        if (*callback) (*callback)(std::nullopt);
      });
}

}  // namespace vostrel::shell::gtk
