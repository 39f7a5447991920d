#include "shell/gtk/backend.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "context/local_origin.h"
#include "shell/gtk/channel_host.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/guarded.h"
#include "shell/gtk/icon_bytes.h"
#include "shell/gtk/main_job.h"
#include "shell/gtk/menu_bar.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/page_channel.h"
#include "shell/gtk/page_events.h"
#include "shell/gtk/starting_document.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/window_state.h"
#include "shell/ipc.h"
#include "shell/texts.h"

namespace vostrel::shell::gtk {
namespace {

struct WebViewEntry {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PageAdmission admission;
  DocumentsReport documents;  // what the extension last told of the view's documents
  class GtkBackend* backend = nullptr;
};

// The data key under which a plain window holds the entry of the registered view it came from.
constexpr const char* kOpenerKey = "vostrel-opener";

// A text the engine hands out, copied at once: WebKit rebuilds some of them (a request's URI)
// at each call and frees the one before.
std::string engine_text(const char* text) { return text != nullptr ? text : ""; }

// The request's Referer, or the empty text.
std::string referer_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return engine_text(headers != nullptr ? soup_message_headers_get_one(headers, "Referer")
                                        : nullptr);
}

// The data key under which a plain window holds what the extension told of its documents.
constexpr const char* kDocumentsKey = "vostrel-documents";

DocumentsReport* plain_window_documents(WebKitWebView* view) {
  return static_cast<DocumentsReport*>(g_object_get_data(G_OBJECT(view), kDocumentsKey));
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  gsize size = answer.body.size();
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      g_memdup2(answer.body.data(), size), static_cast<gssize>(size), g_free));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(BackendSettings settings) : settings_(std::move(settings)) {}

  Result<int> run(BackendHost& host) override {
    host_ = &host;
    if (!gtk_init_check(nullptr, nullptr)) {
      // GTK's own reason, which gtk_init would print before ending the process.
      const char* display = gdk_get_display_arg_name();
      if (display == nullptr) display = g_getenv("DISPLAY");
      return err(std::string("cannot open display: ") + (display != nullptr ? display : ""));
    }
    extension_dir_ = web_extension_dir();
    GCharPtr extension(g_build_filename(extension_dir_.c_str(), channel::kExtensionFile, nullptr));
    if (!g_file_test(extension.get(), G_FILE_TEST_IS_REGULAR)) {
      return err(std::string("the web extension ") + extension.get() + " is missing");
    }
    const char* id = g_application_id_is_valid(settings_.application_id.c_str())
                         ? settings_.application_id.c_str()
                         : nullptr;
    // A launch with URLs hands them to the instance that runs, which opens them.
    app_.reset(gtk_application_new(id, G_APPLICATION_HANDLES_OPEN));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
      // No session bus to be unique on: run as a plain, non-unique instance.
      g_clear_error(&error);
      app_.reset(gtk_application_new(
          id,
          static_cast<GApplicationFlags>(G_APPLICATION_NON_UNIQUE | G_APPLICATION_HANDLES_OPEN)));
      if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "cannot register the application";
        g_clear_error(&error);
        return err(message);
      }
    }
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       guarded([&] { static_cast<GtkBackend*>(self)->on_activate(); });
                     }),
                     this);
    g_signal_connect(
        app_.get(), "open",
        G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
          guarded([&] {
            std::vector<std::string> urls;
            for (gint i = 0; i < count; ++i) {
              GCharPtr uri(g_file_get_uri(files[i]));
              if (uri != nullptr) urls.emplace_back(uri.get());
            }
            static_cast<GtkBackend*>(self)->on_open(std::move(urls));
          });
        }),
        this);
    std::vector<std::string> arguments = settings_.arguments;
    if (arguments.empty()) arguments.emplace_back("vostrel-desktop");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int status = g_application_run(G_APPLICATION(app_.get()), static_cast<int>(arguments.size()),
                                   argv.data());
    return exit_code_.has_value() ? *exit_code_ : status;
  }

  void quit(int code) override {
    if (!exit_code_) exit_code_ = code;
    if (app_ != nullptr) g_application_quit(G_APPLICATION(app_.get()));
  }

  void hide_windows() override {
    if (app_ == nullptr) return;
    for (GList* item = gtk_application_get_windows(app_.get()); item != nullptr;
         item = item->next) {
      gtk_widget_hide(GTK_WIDGET(item->data));
    }
    // No loop runs any more to send the requests: they go now.
    if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) {
      gdk_display_flush(display);
    }
  }

  void post_to_main(std::function<void()> job) override { post_job(std::move(job)); }

  Result<void> create_window(WindowOptions options) override {
    if (views_.count(options.label) != 0) return err(kDuplicateLabel);
    WebKitWebContext* context = options.incognito ? ephemeral_context() : web_context();

    auto entry = std::make_shared<WebViewEntry>();
    entry->label = options.label;
    entry->admission = std::move(options.admission);
    entry->backend = this;

    GObjectPtr<WebKitUserContentManager> scripts(webkit_user_content_manager_new());
    for (const auto& source : options.scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(scripts.get(), script);
      webkit_user_script_unref(script);
    }

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    if (options.user_agent) {
      webkit_settings_set_user_agent(settings.get(), options.user_agent->c_str());
    }
    webkit_settings_set_enable_javascript(settings.get(), !options.javascript_disabled);

    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", scripts.get(),
                                                     "settings", settings.get(), nullptr));
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    entry->view = view;

    // The standard menu bar stands above the web view, which keeps the configured size: the
    // window grows by the bar.
    GtkWidget* window = gtk_application_window_new(app_.get());
    add_window_actions(window, view);
    entry->window = window;
    apply_window_settings(GTK_WINDOW(window), view_widget, options);
    keep_view_size_until_shown(window, view_widget, options);
    gtk_container_add(GTK_CONTAINER(window), view_widget);

    WebViewEntry* raw = entry.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), raw);
    // A response that asks for another process (Cross-Origin-Opener-Policy, say) moves the page
    // there under a new id: the extensions learn the new one before the document commits.
    g_signal_connect(view, "notify::page-id", G_CALLBACK(on_page_id_changed), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), raw);
    views_.emplace(options.label, std::move(entry));
    announce_views(context);

    webkit_web_view_load_uri(view, options.start_url.c_str());
    if (options.visible) {
      gtk_widget_show_all(window);
      if (options.maximized) gtk_window_maximize(GTK_WINDOW(window));
      if (options.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
      if (options.focus) gtk_window_present(GTK_WINDOW(window));
    } else {
      gtk_widget_show(view_widget);
    }
    return {};
  }

  bool has_window(std::string_view label) const override { return find(label) != nullptr; }

  Result<void> navigate(std::string_view label, std::string_view url) override {
    return with_entry(label, [&](const WebViewEntry& entry) {
      webkit_web_view_load_uri(entry.view, std::string(url).c_str());
    });
  }

  Result<void> evaluate_script(std::string_view label, std::string_view script) override {
    return with_entry(label, [&](const WebViewEntry& entry) {
      compat::evaluate_script(entry.view, script.data(), static_cast<gssize>(script.size()));
    });
  }

  Result<void> send_event(const DocumentEvent& event) override {
    return with_entry(event.webview_label, [&](const WebViewEntry& entry) {
      send_page_event(entry.view, event);
    });
  }

  Result<void> show(std::string_view label) override {
    return with_entry(label, [&](const WebViewEntry& entry) { gtk_widget_show_all(entry.window); });
  }

  Result<void> focus(std::string_view label) override {
    return with_entry(
        label, [&](const WebViewEntry& entry) { gtk_window_present(GTK_WINDOW(entry.window)); });
  }

  Result<void> clear_all_browsing_data(std::string_view label) override {
    return with_entry(label, [&](const WebViewEntry& entry) {
      WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(entry.view);
      webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr,
                                        nullptr);
    });
  }

  Result<std::string> url(std::string_view label) const override {
    return with_entry<std::string>(label, [&](const WebViewEntry& entry) {
      return engine_text(webkit_web_view_get_uri(entry.view));
    });
  }

  Result<WindowState> window_state(std::string_view label) const override {
    return with_entry<WindowState>(label, [&](const WebViewEntry& entry) {
      return read_window_state(GTK_WINDOW(entry.window), entry.view);
    });
  }

  Result<void> toggle_maximize(std::string_view label) override {
    return with_entry(
        label, [&](const WebViewEntry& entry) { toggle_maximized(GTK_WINDOW(entry.window)); });
  }

  Result<void> toggle_devtools(std::string_view label) override {
    return with_entry(label, [&](const WebViewEntry& entry) { toggle_inspector(entry.view); });
  }

  std::vector<MonitorInfo> monitors() const override { return list_monitors(); }
  std::optional<MonitorInfo> primary_monitor() const override { return primary_monitor_info(); }
  Point cursor_position() const override { return pointer_position(); }

  // A click on the notification brings its window forward, while this backend runs.
  Result<void> notify(NotificationRequest request) override {
    std::weak_ptr<GtkBackend*> running = self_;
    return send_notification(request, [running](const std::string& label) {
      if (auto self = running.lock()) {
        (void)(*self)->show(label);
        (void)(*self)->focus(label);
      }
    });
  }

  void show_message(std::string_view parent_label, MessageBox box,
                    std::function<void()> closed) override {
    show_message_box(parent_window(parent_label), box, std::move(closed));
  }

  void choose_files(std::string_view parent_label, FileDialogOptions options,
                    FileDialogAnswer answer) override {
    show_file_dialog(parent_window(parent_label), options, std::move(answer));
  }

  Result<void> create_tray(TrayOptions options, TrayMenuHandler on_item) override {
    return create_tray_entry(options, settings_.default_icon, std::move(on_item));
  }

 private:
  GtkWindow* parent_window(std::string_view label) const {
    WebViewEntry* entry = label.empty() ? nullptr : find(label);
    return entry != nullptr ? GTK_WINDOW(entry->window) : nullptr;
  }

  // Runs `op` on the entry of `label`, or answers "window not found".
  template <typename T = void, typename Op>
  Result<T> with_entry(std::string_view label, Op&& op) const {
    const WebViewEntry* entry = find(label);
    if (entry == nullptr) return err(kWindowNotFound);
    if constexpr (std::is_void_v<T>) {
      op(*entry);
      return {};
    } else {
      return op(*entry);
    }
  }

  WebViewEntry* find(std::string_view label) const {
    auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
  }

  WebViewEntry* find(WebKitWebView* view) const {
    for (const auto& [label, entry] : views_) {
      if (entry->view == view) return entry.get();
    }
    return nullptr;
  }

  // URLs to open, at start or from a later launch: they reach the host before its first ready,
  // so that the start-up sees those the application was started with.
  void on_open(std::vector<std::string> urls) {
    if (host_ != nullptr) host_->on_open_urls(std::move(urls));
    if (!activated_) on_activate();
  }

  void on_activate() {
    if (activated_) {
      // A second launch activates this instance: bring its windows forward.
      for (const auto& [label, entry] : views_) gtk_window_present(GTK_WINDOW(entry->window));
      return;
    }
    activated_ = true;
    add_menu_bar();
    if (settings_.default_icon) set_default_icon(*settings_.default_icon);
    host_->on_ready();
  }

  // The actions of the application menu, on this backend.
  void add_menu_bar() {
    add_standard_menu(app_.get(), settings_.package_name,
                      {[this] { quit(0); },
                       [this] {
                         show_about_box(app_.get(), settings_.package_name,
                                        settings_.package_version);
                       }});
  }

  // The web view asks for the configured size until its window is first on the screen, so that
  // the window opens around it and the menu bar; then it asks only for its minimum again, and
  // the window can be made smaller.
  static void keep_view_size_until_shown(GtkWidget* window, GtkWidget* view,
                                         const WindowOptions& options) {
    struct Minimum {
      GtkWidget* view;
      int width, height;
    };
    auto* minimum = new Minimum{view, -1, -1};
    if (options.min_width || options.min_height) {
      minimum->width = static_cast<int>(options.min_width.value_or(0));
      minimum->height = static_cast<int>(options.min_height.value_or(0));
    }
    gtk_widget_set_size_request(view, static_cast<int>(options.width),
                                static_cast<int>(options.height));
    g_signal_connect_data(
        window, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
          auto* kept = static_cast<Minimum*>(data);
          gtk_widget_set_size_request(kept->view, kept->width, kept->height);
          g_signal_handlers_disconnect_by_data(w, data);  // frees `data`
          return FALSE;
        }),
        minimum, +[](gpointer data, GClosure*) { delete static_cast<Minimum*>(data); },
        static_cast<GConnectFlags>(0));
  }

  // Every window's icon: the copies scaled once from the built-in picture, which the toolkit
  // keeps for the process's life. The picture's own pixels are read only here, so their
  // resident pages go back at once.
  static void set_default_icon(const IconPixels& icon) {
    std::vector<GObjectPtr<GdkPixbuf>> copies = window_icon_list(icon);
    if (copies.empty()) return;
    GList* list = nullptr;
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
      list = g_list_prepend(list, it->get());
    }
    gtk_window_set_default_icon_list(list);  // takes references of its own
    g_list_free(list);
    release_icon_pages(icon);
  }

  static void apply_window_settings(GtkWindow* window, GtkWidget* view,
                                    const WindowOptions& options) {
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(options.width),
                                static_cast<int>(options.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (options.min_width || options.min_height) {
      geometry.min_width = static_cast<int>(options.min_width.value_or(0));
      geometry.min_height = static_cast<int>(options.min_height.value_or(0));
      hints |= GDK_HINT_MIN_SIZE;
      gtk_widget_set_size_request(view, geometry.min_width, geometry.min_height);
    }
    if (options.max_width || options.max_height) {
      geometry.max_width = static_cast<int>(options.max_width.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<int>(options.max_height.value_or(G_MAXSHORT));
      hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) {
      gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
    if (options.center) {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (options.x && options.y) {
      gtk_window_move(window, static_cast<int>(*options.x), static_cast<int>(*options.y));
    }
    gtk_window_set_resizable(window, options.resizable);
    gtk_window_set_decorated(window, options.decorations);
    gtk_window_set_deletable(window, options.closable);
    gtk_window_set_keep_above(window, options.always_on_top);
    gtk_window_set_keep_below(window, options.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
    gtk_window_set_accept_focus(window, options.focusable);
  }

  WebKitWebContext* web_context() {
    if (context_ == nullptr) {
      GObjectPtr<WebKitWebsiteDataManager> manager;
      if (settings_.website_data.empty()) {
        manager.reset(webkit_website_data_manager_new_ephemeral());
      } else {
        std::string data = (settings_.website_data / "data").string();
        std::string cache = (settings_.website_data / "cache").string();
        manager.reset(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        std::string cookies = (settings_.website_data / "cookies.sqlite").string();
        g_mkdir_with_parents(settings_.website_data.c_str(), 0700);
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
      }
      context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
      prepare_context(context_.get());
    }
    return context_.get();
  }

  WebKitWebContext* ephemeral_context() {
    if (ephemeral_context_ == nullptr) {
      ephemeral_context_.reset(webkit_web_context_new_ephemeral());
      prepare_context(ephemeral_context_.get());
    }
    return ephemeral_context_.get();
  }

  void prepare_context(WebKitWebContext* context) {
    register_schemes(context);
    ask_before_downloading(context);
    set_up_page_channel(context);
  }

  void register_schemes(WebKitWebContext* context) {
    const std::string asset(context::kLocalScheme);
    webkit_web_context_register_uri_scheme(context, asset.c_str(), on_asset_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so that https pages may link to it, and local: web pages can neither load nor
    // frame the local origin's pages.
    webkit_security_manager_register_uri_scheme_as_secure(security, asset.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, asset.c_str());
  }

  // The extension's settings, handed to each web process as it starts: by then the web views
  // that it will serve exist, so their admissions go with it.
  void set_up_page_channel(WebKitWebContext* context) {
    gtk::set_up_page_channel(
        context, extension_dir_,
        +[](WebKitWebContext* c, gpointer self) {
          const auto* backend = static_cast<GtkBackend*>(self);
          return extension_settings(backend->settings_, backend->registered_views(c));
        },
        this);
  }

  // The registered web views of `context`, each with the documents that get the internal object.
  GVariant* registered_views(WebKitWebContext* context) const {
    std::vector<RegisteredView> views;
    views.reserve(views_.size());
    for (const auto& [label, entry] : views_) views.push_back({entry->view, &entry->admission});
    return gtk::registered_views(context, views);
  }

  // Web processes that already run learn of a view registered after they started.
  void announce_views(WebKitWebContext* context) {
    gtk::announce_views(context, registered_views(context));
  }

  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self_data) {
    auto* self = static_cast<GtkBackend*>(self_data);
    SchemeResponse answer;
    answer.status = 500;
    guarded([&] {
      std::string label;
      if (WebViewEntry* entry = self->find(webkit_uri_scheme_request_get_web_view(request))) {
        label = entry->label;
      }
      if (self->host_ != nullptr) {
        answer = self->host_->on_asset_request(
            label, engine_text(webkit_uri_scheme_request_get_uri(request)));
      }
    });
    finish_scheme_request(request, answer);
  }

  static void on_page_id_changed(WebKitWebView* view, GParamSpec*, gpointer entry_data) {
    guarded([&] {
      static_cast<WebViewEntry*>(entry_data)
          ->backend->announce_views(webkit_web_view_get_context(view));
    });
  }

  // A message through the page channel from a document of a registered view.
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer entry_data) {
    auto* entry = static_cast<WebViewEntry*>(entry_data);
    return receive_view_message(message, entry->label, entry->documents, entry->backend->host_)
               ? TRUE
               : FALSE;
  }

  // A navigation of the registered view `entry`, or of a plain window opened from it: started by
  // a document the view's admission names, or by any other.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer entry_data) {
    gboolean handled = FALSE;
    guarded([&] {
      if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return;
      auto* entry = static_cast<WebViewEntry*>(entry_data);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const std::string uri = engine_text(webkit_uri_request_get_uri(request));
      BackendHost* host = entry->backend->host_;
      if (uri.empty() || host == nullptr) return;
      const DocumentsReport* documents =
          view == entry->view ? &entry->documents : plain_window_documents(view);
      const bool allowed =
          documents != nullptr &&
                  started_by_admitted(*documents, entry->admission, referer_of(request))
              ? host->on_navigation(entry->label, uri)
              : host->on_foreign_navigation(entry->label, uri);
      if (!allowed) {
        webkit_policy_decision_ignore(decision);
        handled = TRUE;
      }
    });
    return handled;
  }

  // A new window asked for by a page of the registered view `entry`, or of a plain window opened
  // from it: the host decides, and the requests of the plain window go to the same host rule.
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action,
                              gpointer entry_data) {
    GtkWidget* created = nullptr;
    guarded([&] {
      auto* entry = static_cast<WebViewEntry*>(entry_data);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const std::string uri = engine_text(webkit_uri_request_get_uri(request));
      BackendHost* host = entry->backend->host_;
      if (uri.empty() || host == nullptr) return;
      // The asking view's documents: the registered view's, or those of the plain window.
      const DocumentsReport* documents =
          view == entry->view ? &entry->documents : plain_window_documents(view);
      const bool admitted = documents != nullptr &&
                            started_by_admitted(*documents, entry->admission, referer_of(request));
      if (!(admitted ? host->on_new_window(entry->label, uri)
                     : host->on_foreign_new_window(entry->label, uri))) {
        return;
      }
      // The engine requires the new view to be related to the one that asked.
      GObjectPtr<WebKitUserContentManager> no_scripts(webkit_user_content_manager_new());
      GtkWidget* popup = GTK_WIDGET(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, "user-content-manager",
                       no_scripts.get(), "settings", webkit_web_view_get_settings(view), nullptr));
      hold_opener(popup, view, entry);
      track_plain_view(WEBKIT_WEB_VIEW(popup));
      // A plain window's pages are no registered view's: until its extension says otherwise,
      // none of its documents counts as admitted.
      g_object_set_data_full(G_OBJECT(popup), kDocumentsKey, new DocumentsReport(),
                             [](gpointer report) { delete static_cast<DocumentsReport*>(report); });
      g_signal_connect(popup, "user-message-received", G_CALLBACK(on_plain_window_message),
                       nullptr);
      // Its loads go by the same rule as its opener's: a redirect of its first load, say.
      g_signal_connect(popup, "decide-policy", G_CALLBACK(on_decide_policy), entry);
      g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_popup_ready), entry);
      g_signal_connect(popup, "create", G_CALLBACK(on_create), entry);
      created = popup;
    });
    return created;
  }

  // What the extension tells of a plain window's documents.
  static gboolean on_plain_window_message(WebKitWebView* view, WebKitUserMessage* message,
                                          gpointer) {
    gboolean handled = FALSE;
    guarded([&] {
      if (engine_text(webkit_user_message_get_name(message)) != channel::kDocumentsMessage) return;
      handled = TRUE;
      auto report = read_documents_report(webkit_user_message_get_parameters(message));
      DocumentsReport* kept = plain_window_documents(view);
      if (report && kept != nullptr) *kept = std::move(*report);
    });
    return handled;
  }

  // The plain window `popup` keeps its registered opener's entry alive, with a hold taken from
  // the view that asked: the registered one, or a plain window holding it already. GLib drops
  // the hold after it has disconnected the popup's signals.
  static void hold_opener(GtkWidget* popup, WebKitWebView* asking, WebViewEntry* entry) {
    using Hold = std::shared_ptr<WebViewEntry>;
    Hold owner;
    if (auto* held = static_cast<Hold*>(g_object_get_data(G_OBJECT(asking), kOpenerKey))) {
      owner = *held;
    } else if (auto found = entry->backend->views_.find(entry->label);
               found != entry->backend->views_.end() && found->second.get() == entry) {
      owner = found->second;
    }
    g_object_set_data_full(G_OBJECT(popup), kOpenerKey, new Hold(std::move(owner)),
                           [](gpointer held) { delete static_cast<Hold*>(held); });
  }

  // What the engine and the toolkit tell of the plain window and its opener, for the host.
  static NewWindowGeometry popup_geometry(WebViewEntry* entry, WebKitWindowProperties* properties) {
    NewWindowGeometry geometry;
    GdkRectangle requested{};
    webkit_window_properties_get_geometry(properties, &requested);
    geometry.requested = Rect{{requested.x, requested.y}, {requested.width, requested.height}};
    geometry.resizable = webkit_window_properties_get_resizable(properties) != FALSE;
    if (entry->backend->find(std::string_view(entry->label)) != entry) return geometry;
    Rect opener;
    gtk_window_get_size(GTK_WINDOW(entry->window), &opener.size.width, &opener.size.height);
    // The engine gives an open without window features the size of the opener's whole window
    // (menu bar included) at 0,0, not the size of its view.
    geometry.opener_view = opener.size;
    // Where the window really stands on screen: a window that GTK placed itself (centred)
    // reports no position of its own through gtk_window_get_position.
    if (GdkWindow* shown = gtk_widget_get_window(entry->window)) {
      gdk_window_get_root_origin(shown, &opener.position.x, &opener.position.y);
    } else {
      gtk_window_get_position(GTK_WINDOW(entry->window), &opener.position.x, &opener.position.y);
    }
    geometry.opener_window = opener;
    return geometry;
  }

  static void on_popup_ready(WebKitWebView* popup, gpointer entry_data) {
    guarded([&] {
      auto* entry = static_cast<WebViewEntry*>(entry_data);
      BackendHost* host = entry->backend->host_;
      if (host == nullptr) return;
      NewWindowPlacement placement = host->place_new_window(
          popup_geometry(entry, webkit_web_view_get_window_properties(popup)));
      // A plain window has the same menu bar, its editing items acting on its own web view.
      GtkWidget* window = gtk_application_window_new(entry->backend->app_.get());
      add_window_actions(window, popup);
      gtk_window_set_default_size(GTK_WINDOW(window), placement.frame.size.width,
                                  placement.frame.size.height);
      gtk_window_move(GTK_WINDOW(window), placement.frame.position.x, placement.frame.position.y);
      gtk_window_set_resizable(GTK_WINDOW(window), placement.resizable ? TRUE : FALSE);
      gtk_window_set_transient_for(GTK_WINDOW(window), nullptr);
      gtk_window_set_title(GTK_WINDOW(window), engine_text(webkit_web_view_get_title(popup)).c_str());
      g_signal_connect(popup, "notify::title",
                       G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer w) {
                         guarded([&] {
                           gtk_window_set_title(GTK_WINDOW(w),
                                                engine_text(webkit_web_view_get_title(v)).c_str());
                         });
                       }),
                       window);
      g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                         gtk_widget_destroy(GTK_WIDGET(w));
                       }),
                       window);
      gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
      gtk_widget_show_all(window);
    });
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer entry_data) {
    guarded([&] {
      if (event != WEBKIT_LOAD_COMMITTED) return;
      auto* entry = static_cast<WebViewEntry*>(entry_data);
      if (entry->backend->host_ != nullptr) {
        entry->backend->host_->on_document_committed(entry->label);
      }
    });
  }

  static void on_window_destroy(GtkWidget*, gpointer entry_data) {
    guarded([&] {
      auto* entry = static_cast<WebViewEntry*>(entry_data);
      GtkBackend* self = entry->backend;
      std::string label = entry->label;
      auto it = self->views_.find(label);
      if (it == self->views_.end()) return;
      // The view's own signals can no longer reach the entry; the plain windows opened from it
      // hold it until they are gone.
      std::shared_ptr<WebViewEntry> owned = std::move(it->second);
      self->views_.erase(it);
      g_signal_handlers_disconnect_by_data(owned->view, owned.get());
      owned.reset();
      if (self->host_ != nullptr) self->host_->on_window_destroyed(label);
    });
  }

  BackendSettings settings_;
  std::string extension_dir_;
  BackendHost* host_ = nullptr;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebContext> ephemeral_context_;
  std::map<std::string, std::shared_ptr<WebViewEntry>, std::less<>> views_;
  std::optional<int> exit_code_;
  bool activated_ = false;
  // What a late toolkit callback holds to reach the backend: gone with it.
  std::shared_ptr<GtkBackend*> self_ = std::make_shared<GtkBackend*>(this);
};

}  // namespace

std::unique_ptr<Backend> create_backend(const BackendSettings& settings) {
  return std::make_unique<GtkBackend>(settings);
}

void prepare_backend() {
  // The backend's run calls gtk_init_check again, which returns at once once the display is
  // open, and tries it afresh when it did not open.
  gtk_init_check(nullptr, nullptr);
}

}  // namespace vostrel::shell::gtk
