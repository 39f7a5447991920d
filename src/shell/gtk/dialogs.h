// Native dialogs: message boxes and file choosers, modal to a window.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "shell/backend.h"

namespace vostrel::shell::gtk {

// Shows `box` modal to `parent` (none when null); `closed` runs on the main thread once the user
// has closed it. Main thread; returns at once.
void show_message_box(GtkWindow* parent, const MessageBox& box, std::function<void()> closed);

// Shows a file dialog modal to `parent` (none when null); `answer` runs once on the main thread.
// Main thread; returns at once.
void show_file_dialog(GtkWindow* parent, const FileDialogOptions& options, FileDialogAnswer answer);

}  // namespace vostrel::shell::gtk
