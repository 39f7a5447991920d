#include "app_updater/configured.h"

#include <map>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "web/utf8.h"
#include "web/whitespace.h"

namespace vostrel::app_updater {
namespace {

using context::Path;

// Every path of the configuration's records, the ones its JSON form writes. A path that is not
// UTF-8 leaves the configuration without a JSON form.
struct PathCheck {
  bool valid = true;

  void operator()(const Path& path) { valid = valid && web::is_valid_utf8(path.bytes); }
  template <typename T>
  void operator()(const std::optional<T>& value) {
    if (value) (*this)(*value);
  }
  template <typename T>
  void operator()(const std::vector<T>& values) {
    for (const T& value : values) (*this)(value);
  }
  void operator()(const context::FileMap& files) {
    for (const auto& [from, to] : files) {
      (*this)(from);
      (*this)(to);
    }
  }
  void operator()(const web::Url&) {}
  void operator()(const context::AppPath& path) { (*this)(path.path); }
  template <typename... T>
  void operator()(const std::variant<T...>& either) {
    std::visit([this](const auto& value) { (*this)(value); }, either);
  }

  void operator()(const context::WindowSettings& window) {
    (*this)(window.url);
    (*this)(window.data_directory);
  }
  void operator()(const context::AllowDenyScope& scope) {
    (*this)(scope.allow);
    (*this)(scope.deny);
  }
  void operator()(const context::AppSection& app) {
    (*this)(app.windows);
    (*this)(app.security.asset_protocol.scope);
    if (app.security.pattern.options) (*this)(app.security.pattern.options->dir);
  }
  void operator()(const context::BuildSection& build) {
    (*this)(build.frontend_dist);
    (*this)(build.additional_watch_folders);
  }
  void operator()(const context::BundleSection& bundle) {
    (*this)(bundle.license_file);
    (*this)(bundle.windows.webview_install_mode.path);
    const context::LinuxBundle& linux_ = bundle.linux_;
    (*this)(linux_.appimage.files);
    for (const auto* paths :
         {&linux_.deb.desktop_template, &linux_.deb.pre_install_script,
          &linux_.deb.post_install_script, &linux_.deb.pre_remove_script,
          &linux_.deb.post_remove_script, &linux_.deb.changelog, &linux_.rpm.desktop_template,
          &linux_.rpm.pre_install_script, &linux_.rpm.post_install_script,
          &linux_.rpm.pre_remove_script, &linux_.rpm.post_remove_script, &bundle.macos.entitlements,
          &bundle.macos.info_plist, &bundle.macos.dmg.background, &bundle.ios.template_,
          &bundle.ios.info_plist}) {
      (*this)(*paths);
    }
    (*this)(linux_.deb.files);
    (*this)(linux_.rpm.files);
    (*this)(bundle.macos.files);
  }
};

// The updater's entry when it is an object, the only kind of entry in which the JSON pointers
// "/plugins/updater/<name>" find members; null otherwise.
const nlohmann::json* updater_entry(const context::AppConfiguration& configuration) {
  const auto entry = configuration.plugins.find("updater");
  if (entry == configuration.plugins.end() || !entry->second.is_object()) return nullptr;
  return &entry->second;
}

// The member `name` of an updater entry that is an object (or null).
const nlohmann::json* member(const nlohmann::json* entry, std::string_view name) {
  if (entry == nullptr) return nullptr;
  const auto found = entry->find(name);
  return found == entry->end() ? nullptr : &*found;
}

}  // namespace

bool configuration_paths_are_utf8(const context::AppConfiguration& configuration) {
  PathCheck check;
  check(configuration.app);
  check(configuration.build);
  check(configuration.bundle);
  return check.valid;
}

bool updater_enabled(const context::AppConfiguration& configuration) {
  // Three conditions that read the configuration only, so their order does not change the
  // answer: the key, the endpoints, and last the dearest, the walk over every path, each only
  // when the ones before it hold.
  const nlohmann::json* entry = updater_entry(configuration);
  const nlohmann::json* pubkey = member(entry, "pubkey");
  std::string_view key;
  if (pubkey != nullptr && pubkey->is_string()) key = pubkey->get_ref<const std::string&>();
  if (web::trim_white_space(key).empty()) return false;
  const nlohmann::json* endpoints = member(entry, "endpoints");
  if (endpoints == nullptr || !endpoints->is_array() || endpoints->empty()) return false;
  return configuration_paths_are_utf8(configuration);
}

bool updater_enabled(const shell::AppHandle& app) { return updater_enabled(app.config()); }

}  // namespace vostrel::app_updater
