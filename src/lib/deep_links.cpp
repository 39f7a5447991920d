#include "lib/deep_links.h"

#include "build_settings.h"
#include "context/window_settings.h"
#include "web/json_write.h"

namespace vostrel::lib {
namespace {

constexpr std::string_view kMain = context::kMainWindowLabel;
constexpr std::string_view kHomePath = "/fr/rooms";

// The longest target a link may load. The engine keeps the address of the document that
// starts a navigation with every navigation it starts, and the sign-in return's replace script
// runs in the main window's current document: after one link of a megabyte, each later link
// cost the UI process about a third of a megabyte more (3,000 of them, a gigabyte). Sign-in
// returns are far shorter, and servers refuse longer addresses (8 KiB is common).
constexpr std::size_t kMaxTargetLength = 32 * 1024;

}  // namespace

std::optional<std::vector<web::Url>> deep_link_payload_urls(const nlohmann::json& payload) {
  if (!payload.is_array()) return std::nullopt;
  std::vector<web::Url> urls;
  urls.reserve(payload.size());
  for (const auto& element : payload) {
    if (!element.is_string()) return std::nullopt;
    auto url = web::Url::parse(element.get_ref<const std::string&>());
    if (!url.ok()) return std::nullopt;
    urls.push_back(std::move(url).value());
  }
  return urls;
}

std::optional<std::string> deep_link_target(const web::Url& link) {
  if (link.scheme() != "vostrel") return std::nullopt;
  std::string target(settings::kServiceOrigin);
  std::string_view path = link.path();
  if (path.empty() || path.front() != '/') target += '/';
  target += path;
  if (auto query = link.query()) {
    target += '?';
    target += *query;
  }
  return target;
}

std::string deep_link_replace_script(std::string_view target) {
  return "window.location.replace(" + web::json_quote(target) + ")";
}

std::string home_page() { return std::string(settings::kServiceOrigin) + std::string(kHomePath); }

std::string home_script() { return "window.location.href = " + web::json_quote(home_page()); }

void handle_deep_link_urls(const shell::AppHandle& app, const std::vector<web::Url>& urls) {
  for (const auto& link : urls) {
    auto target = deep_link_target(link);
    if (!target || target->size() > kMaxTargetLength || !app.has_window(kMain)) continue;
    (void)app.show(kMain);  // a refused show does not stop the load
    Result<void> loaded;
    if (target->find("sso-callback") != std::string::npos) {
      loaded = app.eval(kMain, deep_link_replace_script(*target));
    } else {
      auto parsed = web::Url::parse(*target);
      if (!parsed.ok()) continue;
      loaded = app.navigate(kMain, parsed->href());
    }
    if (loaded.ok()) (void)app.focus(kMain);
  }
}

void on_deep_link_event(const shell::AppHandle& app, const shell::Event& event) {
  auto urls = deep_link_payload_urls(event.payload);
  if (urls) handle_deep_link_urls(app, *urls);
}

Result<void> navigate_main_to_home(const shell::AppHandle& app) {
  auto evaluated = app.eval(kMain, home_script());
  if (!evaluated.ok()) return evaluated;
  return app.focus(kMain);
}

Result<void> open_vostrel_home(const shell::AppHandle& app) {
  if (!app.has_window(kMain)) return {};
  return navigate_main_to_home(app);
}

}  // namespace vostrel::lib
