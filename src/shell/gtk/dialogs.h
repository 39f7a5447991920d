// Native dialogs: message boxes and file choosers, modal to a window.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Dialogs over a window are shown one at a time, in the order asked for, modal to it. At most 32
// wait behind the one shown; a request past them is dismissed at once. Closing the window, or
// the application's end, dismisses every dialog of the window, shown or waiting. A dismissed
// dialog answers as the user's dismissal does. All on the main thread; each returns at once.

// Shows `box` modal to `parent` (none when null); `closed` runs once it is closed or dismissed.
void show_message_box(GtkWindow* parent, const MessageBox& box, std::function<void()> closed);

// Shows a file dialog modal to `parent` (none when null); `answer` runs once, with nothing chosen
// when the dialog is dismissed.
void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options, FileDialogAnswer answer);

// Any other dialog, in the same queue: `show` builds and shows it when its turn comes (null when
// it has nothing to show any more), and answers through the dialog's own "response", which a
// dismissal emits as GTK_RESPONSE_DELETE_EVENT; `dismissed` settles it when it is never shown.
void show_queued_dialog(GtkWindow* parent, std::function<GtkWidget*()> show,
                        std::function<void()> dismissed);

}  // namespace vostrel::shell::gtk
