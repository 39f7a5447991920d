/*
 * Serves the dialog plug-in's page commands message, open and save, and a blocking single-file
 * pick for threads other than the main one. Each command reads its arguments key by key into a
 * message box or into file-dialog options, and stops at the first bad key with a text naming the
 * command and the key. The call's answer then moves into shared ownership, so the backend's
 * callback, run later on the main thread, can settle it. with_backend is the commands' one path to
 * the backend: it runs the work at once on the main thread or posts it there. pick_file_blocking
 * instead waits on a promise that its posted dialog fulfils.
 */
#include "plugins/dialog.h"

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "context/command_arguments.h"
#include "context/command_call.h"
#include "plugins/dialog_script.h"
#include "shell/app_core.h"
#include "shell/texts.h"
#include "web/json_read.h"
#include "web/utf8.h"

namespace vostrel::plugins {
namespace {

using nlohmann::json;
using shell::FileDialogOptions;

// These names select the commands in handle_dialog_command, and they also name the command inside
// every argument error.
constexpr std::string_view kMessageCommand = "message";
constexpr std::string_view kOpenCommand = "open";
constexpr std::string_view kSaveCommand = "save";

// --- Arguments ------------------------------------------------------------------------------

// The member `key` of the call's JSON object: null when it is absent or null, or when the
// arguments are not an object (every key of these commands but `message` is optional).
Result<const json*> optional_member(const context::CommandArguments& arguments,
                                    std::string_view command, std::string_view key) {
  // A byte payload fails for any key. A JSON value that is not an object reads as every key
  // absent, so each default applies.
  if (std::holds_alternative<context::RawBytes>(arguments)) {
    return context::bytes_payload_argument_error(command, key);
  }
  const json& object = std::get<json>(arguments);
  if (!object.is_object()) return static_cast<const json*>(nullptr);
  const auto found = object.find(key);
  // An explicit null counts as a missing key. Example: {"multiple": null} yields the fallback
  // false.
  if (found == object.end() || found->is_null()) return static_cast<const json*>(nullptr);
  return &*found;
}

Error invalid(std::string_view command, std::string_view key, std::string_view reason) {
  return err(context::invalid_args_text(key, command, reason));
}

std::string invalid_value(const json& found, std::string_view expected) {
  return "invalid value: " + web::json_kind(found) + ", expected " + std::string(expected);
}

Result<bool> read_flag(const context::CommandArguments& arguments, std::string_view command,
                       std::string_view key, bool fallback) {
  auto member = optional_member(arguments, command, key);
  if (!member) return Error{member.error()};
  if (*member == nullptr) return fallback;
  auto flag = web::json_as_bool(**member);
  // The reason from json_as_bool becomes the tail of a message that names the command and the key.
  if (!flag) return invalid(command, key, flag.error());
  return *flag;
}

Result<std::string> read_text(const context::CommandArguments& arguments, std::string_view command,
                              std::string_view key) {
  auto text = context::read_optional_text_argument(arguments, command, key);
  if (!text) return Error{text.error()};
  // An absent title or okLabel becomes the empty string, so a caller cannot tell absent from "".
  return std::move(*text).value_or(std::string());
}

Result<shell::MessageBox::Kind> read_kind(const context::CommandArguments& arguments,
                                          std::string_view command) {
  constexpr std::string_view kKey = "kind";
  auto member = optional_member(arguments, command, kKey);
  if (!member) return Error{member.error()};
  // Without a kind the box is an info box.
  if (*member == nullptr) return shell::MessageBox::Kind::kInfo;
  auto text = web::json_as_string(**member);
  if (!text) return invalid(command, kKey, text.error());
  // Kind names match case-sensitively. Example: "Warning" fails with the unknown-variant reason
  // that lists the three accepted names.
  if (*text == "info") return shell::MessageBox::Kind::kInfo;
  if (*text == "warning") return shell::MessageBox::Kind::kWarning;
  if (*text == "error") return shell::MessageBox::Kind::kError;
  return invalid(command, kKey,
                 "unknown variant `" + *text + "`, expected one of `info`, `warning`, `error`");
}

Result<shell::MessageBox> read_message_box(const context::CommandArguments& arguments) {
  shell::MessageBox box;
  // message is the only required key. It is read first, so its error wins over errors in the keys
  // read after it.
  auto message = context::read_text_argument(arguments, kMessageCommand, "message");
  if (!message) return Error{message.error()};
  box.message = std::move(*message);
  auto title = read_text(arguments, kMessageCommand, "title");
  if (!title) return Error{title.error()};
  box.title = std::move(*title);
  auto kind = read_kind(arguments, kMessageCommand);
  if (!kind) return Error{kind.error()};
  box.kind = *kind;
  auto ok_label = read_text(arguments, kMessageCommand, "okLabel");
  if (!ok_label) return Error{ok_label.error()};
  box.ok_label = std::move(*ok_label);
  return box;
}

// An extension as the file dialog matches it: its text after the last dot of a name. "*" alone
// stands for every file; otherwise no dot in front, and nothing that a name pattern would read
// as a wildcard or that a path would read as a separator.
bool plain_extension(std::string_view extension) {
  // "*" is accepted before the other tests, since the wildcard test would otherwise reject it.
  if (extension == "*") return true;
  if (extension.empty() || extension.front() == '.') return false;
  // The explicit length of 7 keeps the trailing NUL in the set; the literal alone would end before
  // it. Example: "png" and "tar.gz" pass, while ".png", "p*g" and "" fail.
  return extension.find_first_of(std::string_view("/\\*?[]\0", 7)) == std::string_view::npos;
}

// One filter: {name: text, extensions: [text, ...]}; the failure is the reason alone.
Result<shell::FileFilter> read_filter(const json& value) {
  // Failures here carry only the reason. read_filters adds the command and the key around it.
  if (!value.is_object()) return err(web::invalid_type_text(value, web::kExpectMap));
  shell::FileFilter filter;
  auto name = web::json_required_string(value, "name");
  if (!name) return Error{name.error()};
  filter.name = std::move(*name);
  const auto extensions = value.find("extensions");
  // The extensions key must be present, but an empty array is accepted and gives a filter with no
  // extensions.
  if (extensions == value.end()) return err("missing field `extensions`");
  if (!extensions->is_array()) {
    return err(web::invalid_type_text(*extensions, web::kExpectSequence));
  }
  for (const json& extension : *extensions) {
    auto text = web::json_as_string(extension);
    if (!text) return Error{text.error()};
    if (!plain_extension(*text)) {
      return err(invalid_value(extension, "a file extension without its dot, such as \"png\""));
    }
    filter.extensions.push_back(std::move(*text));
  }
  return filter;
}

Result<std::vector<shell::FileFilter>> read_filters(const context::CommandArguments& arguments,
                                                    std::string_view command) {
  constexpr std::string_view kKey = "filters";
  auto member = optional_member(arguments, command, kKey);
  if (!member) return Error{member.error()};
  std::vector<shell::FileFilter> filters;
  // Without filters the dialog gets an empty list.
  if (*member == nullptr) return filters;
  if (!(*member)->is_array()) {
    return invalid(command, kKey, web::invalid_type_text(**member, web::kExpectSequence));
  }
  for (const json& value : **member) {
    auto filter = read_filter(value);
    // The first failing filter ends the read. Example: [{"name":"Images","extensions":[".png"]}]
    // fails with the "a file extension without its dot" reason.
    if (!filter) return invalid(command, kKey, filter.error());
    filters.push_back(std::move(*filter));
  }
  return filters;
}

Result<std::optional<std::string>> read_default_path(const context::CommandArguments& arguments,
                                                     std::string_view command) {
  constexpr std::string_view kKey = "defaultPath";
  auto path = context::read_optional_text_argument(arguments, command, kKey);
  if (!path) return Error{path.error()};
  // An empty defaultPath is treated as absent.
  if (!*path || (*path)->empty()) return std::optional<std::string>();
  if ((*path)->find('\0') != std::string::npos) {
    // A NUL inside the path is refused. The reason shows the path rendered as a JSON value.
    return invalid(command, kKey, invalid_value(json(**path), "a path without NUL characters"));
  }
  return std::move(*path);
}

// The options of open (mode kOpen) or save (mode kSave), read key by key in that order.
Result<FileDialogOptions> read_file_dialog(const context::CommandArguments& arguments,
                                           FileDialogOptions::Mode mode) {
  const bool open = mode == FileDialogOptions::Mode::kOpen;
  const std::string_view command = open ? kOpenCommand : kSaveCommand;
  FileDialogOptions options;
  options.mode = mode;
  auto title = read_text(arguments, command, "title");
  if (!title) return Error{title.error()};
  options.title = std::move(*title);
  auto default_path = read_default_path(arguments, command);
  if (!default_path) return Error{default_path.error()};
  options.default_path = std::move(*default_path);
  auto filters = read_filters(arguments, command);
  if (!filters) return Error{filters.error()};
  options.filters = std::move(*filters);
  // multiple and directory are read only for open. On save these keys are ignored even when
  // malformed, and the options keep their defaults.
  if (open) {
    auto multiple = read_flag(arguments, command, "multiple", false);
    if (!multiple) return Error{multiple.error()};
    options.multiple = *multiple;
    auto directory = read_flag(arguments, command, "directory", false);
    if (!directory) return Error{directory.error()};
    options.directory = *directory;
  }
  // canCreateDirectories defaults to true in both modes, unlike the two open-only flags, which
  // default to false.
  auto create = read_flag(arguments, command, "canCreateDirectories", true);
  if (!create) return Error{create.error()};
  options.can_create_directories = *create;
  return options;
}

// --- Commands -------------------------------------------------------------------------------

using SharedAnswer = std::shared_ptr<context::CallAnswer>;

// Runs `show` with the backend on the main thread: at once when called there, else posted
// (dropped with the answer, which then leaves the call unanswered, once the application ended).
template <typename Show>
void with_backend(const shell::AppHandle& app, const SharedAnswer& answer, Show show) {
  // The job owns its own handle, answer and show, so it can outlive this call when it is posted.
  auto run = [app, answer, show = std::move(show)]() mutable {
    shell::Backend* backend = app.core().backend();
    // The backend is looked up when the job runs, not when it is posted. A missing backend rejects
    // with kNotRunning, so the call is answered rather than left waiting.
    if (backend == nullptr) return answer->reject(shell::kNotRunning);
    show(*backend);
  };
  // On the main thread the work runs before with_backend returns.
  if (app.on_main_thread()) return run();
  app.run_on_main_thread(std::move(run));
}

// The page's answer for the chosen paths: one path, all of them, or null.
void answer_paths(context::CallAnswer& answer, bool several,
                  const std::optional<std::vector<std::string>>& paths) {
  // A cancelled dialog and an empty selection both resolve to null.
  if (!paths || paths->empty()) return answer.resolve(nullptr);
  for (const std::string& path : *paths) {
    // Every path is checked before any answer is given, so one path that is not UTF-8 rejects the
    // whole selection, shown lossily in the message.
    if (!web::is_valid_utf8(path)) {
      return answer.reject("the chosen path is not UTF-8 text: " + web::utf8_lossy(path));
    }
  }
  // With multiple set, the page gets an array even for one path. Otherwise it gets the first path
  // as a string.
  if (several) return answer.resolve(*paths);
  answer.resolve(paths->front());
}

bool handle_dialog_command(context::InvokedCommand& call, const shell::CallSite& site) {
  const std::string_view name = call.name();
  const bool message = name == kMessageCommand;
  if (!message && name != kOpenCommand && name != kSaveCommand) return false;
  if (!context::read_arguments(call)) return true;
  // The answer moves into shared ownership because both the posted job and the backend's callback,
  // which outlive this handler, need it.
  auto answer = std::make_shared<context::CallAnswer>(std::move(call.answer));
  if (message) {
    auto box = read_message_box(call.arguments);
    if (!box) {
      // Argument errors are answered at once on the calling thread, and the backend is never
      // touched.
      answer->reject(box.error());
      return true;
    }
    with_backend(site.app, answer,
                 [answer, parent = site.window_label,
                  box = std::move(*box)](shell::Backend& backend) mutable {
                   // The close callback takes no result, so whenever it is called the page gets
                   // null.
                   backend.show_message(parent, std::move(box),
                                        [answer] { answer->resolve(nullptr); });
                 });
    return true;
  }
  const auto mode =
      name == kOpenCommand ? FileDialogOptions::Mode::kOpen : FileDialogOptions::Mode::kSave;
  auto options = read_file_dialog(call.arguments, mode);
  if (!options) {
    answer->reject(options.error());
    return true;
  }
  // The flag is copied before the options move into the job, so the shape of the answer follows
  // the request.
  const bool several = options->multiple;
  with_backend(site.app, answer,
               [answer, several, parent = site.window_label,
                options = std::move(*options)](shell::Backend& backend) mutable {
                 backend.choose_files(
                     parent, std::move(options),
                     [answer, several](std::optional<std::vector<std::string>> paths) {
                       answer_paths(*answer, several, paths);
                     });
               });
  return true;
}

}  // namespace

Result<std::optional<std::string>> pick_file_blocking(const shell::AppHandle& app,
                                                      FileDialogOptions options) {
  if (app.on_main_thread()) {
    // Waiting here would block the very thread that must run the posted job, so the future could
    // not become ready.
    return err("the file dialog is awaited on the main thread, which must show it");
  }
  // The caller's mode and flags are overridden, so the dialog picks exactly one existing file,
  // never a directory or several.
  options.mode = FileDialogOptions::Mode::kOpen;
  options.multiple = false;
  options.directory = false;
  using Chosen = std::optional<std::vector<std::string>>;
  // The promise lives in the posted job, then in the dialog's answer: if the job is dropped
  // unrun, or the answer with the dialog, the promise breaks and the wait ends.
  auto chosen = std::make_shared<std::promise<Chosen>>();
  std::future<Chosen> answered = chosen->get_future();
  app.run_on_main_thread([app, chosen = std::move(chosen), options = std::move(options)]() mutable {
    shell::Backend* backend = app.core().backend();
    // Returning here destroys the job and its promise, the only remaining holder. The broken
    // promise ends the wait below with an error.
    if (backend == nullptr) return;
    backend->choose_files({}, std::move(options), [chosen](Chosen paths) {
      try {
        // A second answer from the backend would throw future_error. It is swallowed so that it
        // cannot propagate into the backend's callback.
        chosen->set_value(std::move(paths));
      } catch (const std::future_error&) {
        // answered already
      }
    });
  });
  Chosen paths;
  try {
    // Blocks until the dialog answers or the promise is broken.
    paths = answered.get();
  } catch (const std::future_error&) {
    return err("the application ended before the file dialog was answered");
  }
  // A cancelled dialog or an empty selection gives an empty optional, not an error.
  if (!paths || paths->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(paths->front()));
}

shell::Plugin dialog_plugin() {
  shell::Plugin plugin;
  plugin.name = kDialogPluginName;
  // The page script is registered with the plug-in next to the command handler that serves it.
  plugin.page_scripts.emplace_back(kDialogScript);
  plugin.on_command = handle_dialog_command;
  return plugin;
}

}  // namespace vostrel::plugins
