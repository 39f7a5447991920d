// The one seam between the window shell and the platform: everything the shell asks of the
// native toolkit and web engine goes through Backend, and everything the platform reports back
// goes through BackendHost. The GTK implementation lives in shell/gtk; tests use a fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/call_answer.h"
#include "shell/events.h"
#include "shell/window_options.h"

namespace vostrel::shell {

// The answer to a request on the asset scheme (the local origin).
struct SchemeResponse {
  int status = 403;
  std::string content_type;
  std::map<std::string, std::string> headers;
  std::string body;
};

// One call that a page made through the shell's internal object, as the engine delivered it.
// The views are only valid during BackendHost::on_page_call: nothing is copied before the
// shell has checked the caller.
struct PageCall {
  std::string_view webview_label;  // the registered web view that sent it
  // The calling document's origin, serialised; bound by the engine when the internal object was
  // installed in that document, never told by the page.
  std::string_view origin;
  std::string_view invoke_key;
  std::string_view command;
  bool bytes = false;  // the payload is raw bytes, not JSON text
  // The payload was past max_payload and stayed in the page's process: `payload` is empty.
  bool payload_too_large = false;
  std::string_view payload;  // JSON text of the arguments, or the raw bytes
};

// The default window icon, as straight RGBA pixels, row by row. The pixels are not copied:
// `rgba` points into the program's constant data (no owner) or into bytes that `owner` keeps
// alive. `png` is the same picture as a PNG file in the program's constant data, which the tray
// writes out as it is; an icon handed over at run time has none.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
  std::shared_ptr<const void> owner;   // empty for constant data
  std::span<const std::uint8_t> png = {};
};

// A desktop notification, handed to the desktop's notification service.
struct NotificationRequest {
  std::string app_name;  // the application the service names as its sender
  std::string app_id;    // the application identifier (its desktop entry's name)
  std::string title;
  std::string body;
  // The window that a click on the notification shows and focuses; empty: none.
  std::string window_label;
};

// A native message box.
struct MessageBox {
  enum class Kind { kInfo, kWarning, kError };
  std::string title;  // empty: the application's name
  std::string message;
  Kind kind = Kind::kInfo;
  std::string ok_label;  // empty: the toolkit's own
};

// A native file dialog.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};
struct FileDialogOptions {
  enum class Mode { kOpen, kSave };
  Mode mode = Mode::kOpen;
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder to start in, or a file to propose
  bool multiple = false;                    // open several files
  bool directory = false;                   // open folders instead of files
  bool can_create_directories = true;
};
// Called once, on the main thread: the chosen paths, or nothing when the user cancelled.
using FileDialogAnswer = std::function<void(std::optional<std::vector<std::string>>)>;

// Positions and sizes in physical pixels.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Rect {
  Point position;
  Size size;
  bool operator==(const Rect&) const = default;
};

// The plain window opened for a page's allowed request, as the engine and the toolkit report it
// once it is ready to show; positions and sizes in the toolkit's own units.
struct NewWindowGeometry {
  // The rectangle the engine gives for the request: the page's window features, or, when it
  // gave none, the opener web view's own rectangle at 0,0.
  Rect requested;
  bool resizable = true;              // as the engine gives it
  Size opener_view;                   // the opener web view's size
  std::optional<Rect> opener_window;  // the opener's window on screen, while it exists
};
// Where the backend puts that window.
struct NewWindowPlacement {
  Rect frame;
  bool resizable = true;
};
struct MonitorInfo {
  std::string name;
  Point position;
  Size size;
  Point work_area_position;
  Size work_area_size;
  double scale_factor = 1.0;
};
// What a window shows of itself.
struct WindowState {
  std::string title;
  Point inner_position, outer_position;
  Size inner_size, outer_size;
  double scale_factor = 1.0;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true;
  bool closable = true, visible = false, enabled = true, always_on_top = false;
  bool dark_theme = false;
  std::optional<MonitorInfo> monitor;  // the monitor the window is on
};

// A tray entry with its menu.
struct TrayItem {
  std::string id;
  std::string text;
  bool enabled = true;
};
struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayItem> items;  // in menu order; no separators, no submenus
};
// Called on the main thread with the id of the chosen item.
using TrayMenuHandler = std::function<void(std::string_view item_id)>;

// What the backend is built with.
struct BackendSettings {
  std::string application_id;          // also the name of the single-instance bus name
  std::filesystem::path website_data;  // browsing data kept here between runs; empty: none
  std::optional<IconPixels> default_icon;
  std::string package_name;     // named by the standard menu and its about box
  std::string package_version;  // the version's text, shown by the about box
  // The script that defines the internal object in an admitted document: a function expression
  // that the engine calls with the native send function `send(command, payload, resolve,
  // reject)`, before any script of the document runs.
  std::string internal_object_script;
  std::string invoke_key;         // travels with every call, never reaches a page
  // A larger payload stays in the page's process and its call comes marked too large; a larger
  // command name is refused there, with payload_too_large.
  std::size_t max_payload = 0;
  std::string payload_too_large;
  // The program's arguments, its name first: the URLs among them are opened at start, and a
  // second launch hands its own to the running instance.
  std::vector<std::string> arguments;
};

class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // The event loop is ready; called once, on the main thread.
  virtual void on_ready() = 0;
  // A request on the asset scheme (the local origin), made by the web view `label` (empty when
  // it is not a registered one).
  virtual SchemeResponse on_asset_request(std::string_view label, std::string_view uri) = 0;
  // A call through the internal object of a document of a registered web view, with the way
  // back to it: its sink gets the page's reply (a context::PageReply, or nothing, which leaves
  // the page's promise pending), once, from any thread; the backend moves it to the main thread
  // itself.
  virtual void on_page_call(const PageCall& call, context::CallAnswer answer) = 0;
  // The web view `label` is about to load `uri`, in its main frame or in a frame, started by a
  // document that a grant of the view admits. False cancels the load and keeps the view on its
  // page. Main thread.
  virtual bool on_navigation(std::string_view label, std::string_view uri) = 0;
  // The same for a navigation that any other document started (a foreign page or frame, a
  // sandboxed document): the window's hooks may cancel it, and nothing leaves the application
  // for it. Main thread.
  virtual bool on_foreign_navigation(std::string_view label, std::string_view uri) = 0;
  // A page of the registered web view `opener_label`, or of a plain window opened from it, asks
  // for a new window on `uri` (window.open, a link with a target). True: the backend opens a
  // plain window for it, related to the asking view, with none of the shell's scripts and no
  // internal object; false refuses it. Main thread.
  virtual bool on_new_window(std::string_view opener_label, std::string_view uri) = 0;
  // The same for a new window that a document no grant admits for the view asked for (a foreign
  // frame or page, a sandboxed document): the window's hooks may refuse it, and nothing leaves
  // the application for it. Main thread.
  virtual bool on_foreign_new_window(std::string_view opener_label, std::string_view uri) = 0;
  // That plain window is ready to show: where it goes. Main thread.
  virtual NewWindowPlacement place_new_window(const NewWindowGeometry& geometry) = 0;
  // The main frame of a registered web view committed a new document.
  virtual void on_document_committed(std::string_view label) = 0;
  // A registered window was closed and destroyed.
  virtual void on_window_destroyed(std::string_view label) = 0;
  // URLs that the application was asked to open: those it was started with (before on_ready),
  // and those of later launches, which the running instance receives. Main thread.
  virtual void on_open_urls(std::vector<std::string> urls) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Runs the event loop until quit; calls host.on_ready() once when it is ready. Answers the
  // exit code given to quit, or the error that kept the loop from running.
  virtual Result<int> run(BackendHost& host) = 0;
  // Ends the event loop with `code`. Main thread.
  virtual void quit(int code) = 0;
  // Hides every window at once, once the event loop has ended: the process may still finish
  // work (an install's privileged step) before it ends, and no window may stay on screen that no
  // longer answers. Main thread.
  virtual void hide_windows() = 0;
  // Posts `job` to the main thread. Any thread; jobs posted after the loop ended are dropped.
  virtual void post_to_main(std::function<void()> job) = 0;

  // Window and web view operations, main thread only. Unknown labels give "window not found".
  virtual Result<void> create_window(WindowOptions options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> navigate(std::string_view label, std::string_view url) = 0;
  virtual Result<void> evaluate_script(std::string_view label, std::string_view script) = 0;
  // Hands one emission to the listeners of the web view's current main-frame document, only when
  // that document got the internal object for the event's origin; a document that has since
  // replaced it never hears it.
  virtual Result<void> send_event(const DocumentEvent& event) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  // Clears every kind of website data of the web view, without waiting for the result.
  virtual Result<void> clear_all_browsing_data(std::string_view label) = 0;
  // The current URL of the web view, empty when it has none.
  virtual Result<std::string> url(std::string_view label) const = 0;

  // What the window shows of itself; the toggles act on it. Main thread.
  virtual Result<WindowState> window_state(std::string_view label) const = 0;
  virtual Result<void> toggle_maximize(std::string_view label) = 0;
  virtual Result<void> toggle_devtools(std::string_view label) = 0;
  // The monitors, the primary one, and the pointer's position on the screen. Main thread.
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual Point cursor_position() const = 0;

  // Hands `request` to the desktop's notification service and returns without waiting for it
  // to be shown; a click on it later shows and focuses its window. Any thread. Fails only when
  // the hand-over cannot start.
  virtual Result<void> notify(NotificationRequest request) = 0;
  // A message box modal to the window `parent_label` (none when empty or unknown); `closed` runs
  // on the main thread once the user has closed it. Main thread.
  virtual void show_message(std::string_view parent_label, MessageBox box,
                            std::function<void()> closed) = 0;
  // A file dialog modal to the window `parent_label` (none when empty or unknown). Main thread.
  virtual void choose_files(std::string_view parent_label, FileDialogOptions options,
                            FileDialogAnswer answer) = 0;
  // Registers a tray entry for the application's life, showing the application's icon. Fails,
  // leaving no entry, when the desktop's tray facility cannot build it. Main thread.
  virtual Result<void> create_tray(TrayOptions options, TrayMenuHandler on_item) = 0;
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const BackendSettings&)>;

}  // namespace vostrel::shell
