// The dialog plug-in: native message boxes and file dialogs for pages, and a blocking file pick
// for the application's own jobs.
//
// Its page script makes `window.alert(message)` show a message box through the `message`
// command without waiting for it, and turns `window.confirm(message)` into an asynchronous call
// of the `confirm` command (which the access table grants to no page, so that promise rejects).
//
// Commands ("plugin:dialog|<name>"), their arguments one JSON object of these keys (null reads
// as absent; other keys are ignored):
//   message  message: text, required; title: text (default: the application's name);
//            kind: "info" (default), "warning" or "error"; okLabel: text of the one button
//            (default: the toolkit's own "OK"). Shows a message box modal to the calling window
//            and answers null once the user has closed it.
//   open     title: text; defaultPath: text, a folder to start in or a file to select there;
//            filters: [{name: text, extensions: [text, ...]}, ...], an extension without its
//            dot ("png"), matched in either letter case, or "*" for every file; multiple: bool
//            (default false); directory: bool, folders instead of files (default false; filters
//            do not apply to folders); canCreateDirectories: bool (default true). Answers the
//            chosen path, an array of paths when `multiple` is true, or null when cancelled.
//   save     title, defaultPath (a folder, or a file name proposed in its folder), filters and
//            canCreateDirectories as for open. Asks before replacing an existing file. Answers
//            the chosen path, or null when cancelled.
// Arguments of the wrong shape are refused with "invalid args `{key}` for command `{name}`:
// {reason}", before anything is shown. A chosen path that is not UTF-8 text is refused.
// Texts are shown as given, up to a NUL character; paths and extensions with one are refused.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/backend.h"
#include "base/result.h"

namespace vostrel::plugins {

inline constexpr const char* kDialogPluginName = "dialog";

shell::Plugin dialog_plugin();

// Lets the user pick one existing file and waits for the answer: its path, or nothing when the
// user cancelled. `options` gives the title, the filters and the starting point; the dialog
// always opens a single file (mode, `multiple` and `directory` are set here), with no parent
// window. For a blocking-pool thread: the dialog is shown by the main thread while the caller
// waits, so a call on the main thread is refused at once. When the application ends before the
// dialog is answered (the dialog is never shown, or is closed with the application), the call
// fails instead of waiting for ever.
Result<std::optional<std::string>> pick_file_blocking(const shell::AppHandle& app,
                                                      shell::FileDialogOptions options);

}  // namespace vostrel::plugins
