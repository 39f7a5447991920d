#include "shell/gtk/downloads.h"

#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/compat.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/texts.h"

namespace vostrel::shell::gtk {
namespace {

constexpr char kPendingKey[] = "vostrel-pending-download";

// A download held until its dialog is answered. The dialog owns it (object data); `settled`
// turns true once the download has a destination or has been cancelled, so it is decided once.
struct PendingDownload {
  explicit PendingDownload(WebKitDownload* d) : download(WEBKIT_DOWNLOAD(g_object_ref(d))) {}

  GObjectPtr<WebKitDownload> download;
  bool settled = false;
};

void free_pending(gpointer data) { delete static_cast<PendingDownload*>(data); }

PendingDownload* pending_of(gpointer dialog) {
  return static_cast<PendingDownload*>(g_object_get_data(G_OBJECT(dialog), kPendingKey));
}

void cancel(PendingDownload& pending) {
  if (pending.settled) return;
  pending.settled = true;
  webkit_download_cancel(pending.download.get());
}

// The chosen file as the download's destination (a file URI in the 4.1 API). An existing file
// may be replaced only because the dialog has just asked the user about it.
void accept(PendingDownload& pending, const gchar* uri) {
  if (pending.settled) return;
  GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
  if (path == nullptr) {
    cancel(pending);
    return;
  }
  bool exists = g_file_test(path.get(), G_FILE_TEST_EXISTS);
  pending.settled = true;
  webkit_download_set_allow_overwrite(pending.download.get(), exists);
  webkit_download_set_destination(pending.download.get(), uri);
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer) {
  guarded([&] {
    PendingDownload* pending = pending_of(dialog);
    if (pending == nullptr) return;
    GCharPtr uri(response == GTK_RESPONSE_ACCEPT
                     ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog))
                     : nullptr);
    if (uri != nullptr) {
      accept(*pending, uri.get());
    } else {
      cancel(*pending);
    }
  });
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// However the dialog goes (its window closed, the parent window or the web view destroyed), an
// unanswered download goes with it.
void on_dialog_destroy(GtkWidget* dialog, gpointer) {
  guarded([&] {
    if (PendingDownload* pending = pending_of(dialog)) cancel(*pending);
  });
}

// A download that fails while its dialog is open (the connection dropped) needs no answer.
void on_download_failed(WebKitDownload*, GError*, gpointer dialog) {
  bool close = false;
  guarded([&] {
    PendingDownload* pending = pending_of(dialog);
    if (pending == nullptr || pending->settled) return;
    pending->settled = true;
    close = true;
  });
  if (close) gtk_widget_destroy(GTK_WIDGET(dialog));
}

std::string download_folder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder == nullptr || !g_file_test(folder, G_FILE_TEST_IS_DIR)) folder = g_get_home_dir();
  return folder;
}

// The name the response suggests, reduced to a plain file name inside the chosen folder.
std::string plain_file_name(const gchar* suggested) {
  std::string name = suggested != nullptr ? suggested : "";
  std::string::size_type slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

// The window that holds the download's web view, or null when there is none to ask in.
GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr || gtk_widget_in_destruction(GTK_WIDGET(view))) return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(toplevel) || !GTK_IS_WINDOW(toplevel)) return nullptr;
  return GTK_WINDOW(toplevel);
}

// Shows the save dialog for one download when its turn comes; null when it has no window to ask
// in any more, and the download is cancelled.
GtkWidget* ask(WebKitDownload* download, const std::string& suggested) {
  GtkWindow* parent = window_of(download);
  if (parent == nullptr) {
    webkit_download_cancel(download);
    return nullptr;
  }
  WebKitWebView* view = webkit_download_get_web_view(download);

  // Everything that may throw comes before the dialog exists.
  const std::string folder = download_folder();
  const std::string name = plain_file_name(suggested.c_str());
  auto pending = std::make_unique<PendingDownload>(download);

  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(kSaveTitle, parent, GTK_FILE_CHOOSER_ACTION_SAVE, kCancelLabel,
                                  GTK_RESPONSE_CANCEL, kSaveLabel, GTK_RESPONSE_ACCEPT, nullptr);
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());

  g_object_set_data_full(G_OBJECT(dialog), kPendingKey, pending.release(), free_pending);
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), nullptr);
  // Both connections end with the dialog.
  g_signal_connect_object(view, "destroy", G_CALLBACK(gtk_widget_destroy), dialog,
                          G_CONNECT_SWAPPED);
  g_signal_connect_object(download, "failed", G_CALLBACK(on_download_failed), dialog,
                          static_cast<GConnectFlags>(0));
  gtk_window_present(window);
  return dialog;
}

// The dialog waits its turn among the window's other dialogs, one at a time, and is answered
// later: since 2.40 a handler that returns TRUE without a destination holds the download until
// one is set or it is cancelled. A download that fails while it waits asks nothing.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  bool queued = false;
  guarded([&] {
    GtkWindow* parent = window_of(download);
    if (parent == nullptr) return;
    GObjectPtr<WebKitDownload> held(WEBKIT_DOWNLOAD(g_object_ref(download)));
    auto failed = std::make_shared<bool>(false);
    g_signal_connect_data(
        download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer flag) {
          **static_cast<std::shared_ptr<bool>*>(flag) = true;
        }),
        new std::shared_ptr<bool>(failed),
        [](gpointer flag, GClosure*) { delete static_cast<std::shared_ptr<bool>*>(flag); },
        static_cast<GConnectFlags>(0));
    auto shared = std::make_shared<GObjectPtr<WebKitDownload>>(std::move(held));
    show_queued_dialog(
        parent,
        [shared, failed,
         name = std::string(suggested != nullptr ? suggested : "")]() -> GtkWidget* {
          if (*failed) return nullptr;
          return ask(shared->get(), name);
        },
        [shared, failed] {
          if (!*failed) webkit_download_cancel(shared->get());
        });
    queued = true;
  });
  if (!queued) webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void ask_before_downloading(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace vostrel::shell::gtk
