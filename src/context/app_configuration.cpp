/*
 * Turns an AppConfiguration into its JSON object, with one encode overload per record; each
 * overload builds an object and hands every member to the encoder's field helpers.
 * configuration_json starts the walk from the top-level keys, then asks the shared encoder whether
 * anything failed, and reports any failure as the invalid-path text instead of a partial object.
 * PathCheck walks the same Path fields without building JSON, so configuration_paths_are_utf8 can
 * answer cheaply. When a Path field is added to a record, both walks must be updated.
 */
#include "context/app_configuration.h"

#include <optional>
#include <variant>
#include <vector>

#include "context/config_json.h"
#include "web/utf8.h"

namespace vostrel::context {

using detail::JsonEncoder;
using Json = nlohmann::json;

namespace {
// Each record starts from an empty JSON object, so a record whose fields are all absent still
// encodes as {} rather than null.
Json object() { return Json::object(); }
}  // namespace

// --- app.security -------------------------------------------------------------------------

Json encode(JsonEncoder& out, const AllowDenyScope& scope) {
  // Json is nlohmann::json, whose objects keep keys sorted, so the order of these field calls does
  // not decide the order of keys in the output.
  Json o = object();
  out.field(o, "allow", scope.allow);
  out.field(o, "deny", scope.deny);
  out.field(o, "requireLiteralLeadingDot", scope.require_literal_leading_dot);
  return o;
}

Json encode(JsonEncoder& out, const AssetProtocol& protocol) {
  Json o = object();
  out.field(o, "scope", protocol.scope);
  out.field(o, "enable", protocol.enable);
  return o;
}

Json encode(JsonEncoder& out, const IsolationOptions& options) {
  Json o = object();
  out.field(o, "dir", options.dir);
  return o;
}

Json encode(JsonEncoder& out, const SecurityPattern& pattern) {
  Json o = object();
  out.field(o, "use", pattern.use);
  // Per the header's description of the JSON form, only present fields are written, so an absent
  // options leaves no "options" key at all.
  out.field(o, "options", pattern.options);
  return o;
}

Json encode(JsonEncoder& out, const SecurityConfig& security) {
  Json o = object();
  out.field(o, "csp", security.csp);
  out.field(o, "devCsp", security.dev_csp);
  out.field(o, "freezePrototype", security.freeze_prototype);
  out.field(o, "dangerousDisableAssetCspModification",
            security.dangerous_disable_asset_csp_modification);
  out.field(o, "assetProtocol", security.asset_protocol);
  out.field(o, "pattern", security.pattern);
  out.field(o, "capabilities", security.capabilities);
  out.field(o, "headers", security.headers);
  return o;
}

// --- app ----------------------------------------------------------------------------------

Json encode(JsonEncoder& out, const AppSection& app) {
  Json o = object();
  out.field(o, "windows", app.windows);
  out.field(o, "security", app.security);
  out.field(o, "trayIcon", app.tray_icon);
  out.field(o, "macOSPrivateApi", app.macos_private_api);
  out.field(o, "withGlobalScriptApi", app.with_global_script_api);
  out.field(o, "enableGTKAppId", app.enable_gtk_app_id);
  return o;
}

// --- build --------------------------------------------------------------------------------

Json encode(JsonEncoder& out, const BuildSection& build) {
  Json o = object();
  out.field(o, "runner", build.runner);
  out.field(o, "devUrl", build.dev_url);
  out.field(o, "frontendDist", build.frontend_dist);
  out.field(o, "beforeDevCommand", build.before_dev_command);
  out.field(o, "beforeBuildCommand", build.before_build_command);
  out.field(o, "beforeBundleCommand", build.before_bundle_command);
  out.field(o, "features", build.features);
  out.field(o, "removeUnusedCommands", build.remove_unused_commands);
  out.field(o, "additionalWatchFolders", build.additional_watch_folders);
  return o;
}

// --- bundle -------------------------------------------------------------------------------

Json encode(JsonEncoder& out, const BundleTargets& targets) {
  // A non-empty list takes precedence over single: a list of "deb" and "rpm" encodes as
  // ["deb","rpm"] and single is ignored, while an empty list encodes the single name, such as
  // "all".
  if (!targets.list.empty()) return out.value(targets.list);
  return out.value(targets.single);
}

// UpdaterArtifacts therefore encodes either as a JSON boolean or as this fixed string.
Json encode(JsonEncoder&, const V1Compatible&) { return "v1Compatible"; }

Json encode(JsonEncoder& out, const WebviewInstallMode& mode) {
  Json o = object();
  out.field(o, "type", mode.type);
  out.field(o, "silent", mode.silent);
  out.field(o, "path", mode.path);
  return o;
}

Json encode(JsonEncoder& out, const WindowsBundle& w) {
  Json o = object();
  // field_or_null keeps the key and writes null when the optional is empty; WindowsBundle is the
  // only record here that uses it, so it is the only object that always lists every key.
  out.field_or_null(o, "digestAlgorithm", w.digest_algorithm);
  out.field_or_null(o, "certificateThumbprint", w.certificate_thumbprint);
  out.field_or_null(o, "timestampUrl", w.timestamp_url);
  out.field(o, "tsp", w.tsp);
  out.field(o, "webviewInstallMode", w.webview_install_mode);
  out.field(o, "allowDowngrades", w.allow_downgrades);
  out.field_or_null(o, "minimumWebview2Version", w.minimum_webview2_version);
  out.field_or_null(o, "wix", w.wix);
  out.field_or_null(o, "nsis", w.nsis);
  out.field_or_null(o, "signCommand", w.sign_command);
  return o;
}

Json encode(JsonEncoder& out, const AppImageBundle& a) {
  Json o = object();
  out.field(o, "bundleMediaFramework", a.bundle_media_framework);
  out.field(o, "files", a.files);
  return o;
}

Json encode(JsonEncoder& out, const DebBundle& d) {
  Json o = object();
  out.field(o, "depends", d.depends);
  out.field(o, "recommends", d.recommends);
  out.field(o, "provides", d.provides);
  out.field(o, "conflicts", d.conflicts);
  out.field(o, "replaces", d.replaces);
  out.field(o, "files", d.files);
  out.field(o, "section", d.section);
  out.field(o, "priority", d.priority);
  out.field(o, "changelog", d.changelog);
  out.field(o, "desktopTemplate", d.desktop_template);
  out.field(o, "preInstallScript", d.pre_install_script);
  out.field(o, "postInstallScript", d.post_install_script);
  out.field(o, "preRemoveScript", d.pre_remove_script);
  out.field(o, "postRemoveScript", d.post_remove_script);
  return o;
}

Json encode(JsonEncoder& out, const RpmBundle& r) {
  Json o = object();
  out.field(o, "depends", r.depends);
  out.field(o, "recommends", r.recommends);
  out.field(o, "provides", r.provides);
  out.field(o, "conflicts", r.conflicts);
  out.field(o, "obsoletes", r.obsoletes);
  out.field(o, "release", r.release);
  out.field(o, "epoch", r.epoch);
  out.field(o, "files", r.files);
  out.field(o, "desktopTemplate", r.desktop_template);
  out.field(o, "preInstallScript", r.pre_install_script);
  out.field(o, "postInstallScript", r.post_install_script);
  out.field(o, "preRemoveScript", r.pre_remove_script);
  out.field(o, "postRemoveScript", r.post_remove_script);
  out.field(o, "compression", r.compression);
  return o;
}

Json encode(JsonEncoder& out, const LinuxBundle& l) {
  Json o = object();
  out.field(o, "appimage", l.appimage);
  out.field(o, "deb", l.deb);
  out.field(o, "rpm", l.rpm);
  return o;
}

Json encode(JsonEncoder& out, const Size& s) {
  Json o = object();
  out.field(o, "width", s.width);
  out.field(o, "height", s.height);
  return o;
}

Json encode(JsonEncoder& out, const Position& p) {
  Json o = object();
  out.field(o, "x", p.x);
  out.field(o, "y", p.y);
  return o;
}

Json encode(JsonEncoder& out, const DmgBundle& d) {
  Json o = object();
  out.field(o, "background", d.background);
  // Only windowPosition is optional; the other three always appear, with defaults such as a
  // windowSize of width 660 and height 400.
  out.field(o, "windowPosition", d.window_position);
  out.field(o, "windowSize", d.window_size);
  out.field(o, "appPosition", d.app_position);
  out.field(o, "applicationFolderPosition", d.application_folder_position);
  return o;
}

Json encode(JsonEncoder& out, const MacOsBundle& m) {
  Json o = object();
  out.field(o, "frameworks", m.frameworks);
  out.field(o, "files", m.files);
  out.field(o, "bundleVersion", m.bundle_version);
  out.field(o, "bundleName", m.bundle_name);
  out.field(o, "minimumSystemVersion", m.minimum_system_version);
  out.field(o, "exceptionDomain", m.exception_domain);
  out.field(o, "signingIdentity", m.signing_identity);
  out.field(o, "hardenedRuntime", m.hardened_runtime);
  out.field(o, "providerShortName", m.provider_short_name);
  out.field(o, "entitlements", m.entitlements);
  out.field(o, "infoPlist", m.info_plist);
  out.field(o, "dmg", m.dmg);
  return o;
}

Json encode(JsonEncoder& out, const IosBundle& i) {
  Json o = object();
  // The member has a trailing underscore because template is a C++ keyword, but the JSON key is
  // plain "template"; the same holds for linux_ below.
  out.field(o, "template", i.template_);
  out.field(o, "frameworks", i.frameworks);
  out.field(o, "developmentTeam", i.development_team);
  out.field(o, "bundleVersion", i.bundle_version);
  out.field(o, "minimumSystemVersion", i.minimum_system_version);
  out.field(o, "infoPlist", i.info_plist);
  return o;
}

Json encode(JsonEncoder& out, const AndroidBundle& a) {
  Json o = object();
  out.field(o, "minSdkVersion", a.min_sdk_version);
  out.field(o, "versionCode", a.version_code);
  out.field(o, "autoIncrementVersionCode", a.auto_increment_version_code);
  out.field(o, "debugApplicationIdSuffix", a.debug_application_id_suffix);
  return o;
}

Json encode(JsonEncoder& out, const BundleSection& b) {
  Json o = object();
  out.field(o, "active", b.active);
  out.field(o, "targets", b.targets);
  out.field(o, "createUpdaterArtifacts", b.create_updater_artifacts);
  out.field(o, "publisher", b.publisher);
  out.field(o, "homepage", b.homepage);
  out.field(o, "icon", b.icon);
  out.field(o, "resources", b.resources);
  out.field(o, "copyright", b.copyright);
  out.field(o, "license", b.license);
  out.field(o, "licenseFile", b.license_file);
  out.field(o, "category", b.category);
  out.field(o, "fileAssociations", b.file_associations);
  out.field(o, "shortDescription", b.short_description);
  out.field(o, "longDescription", b.long_description);
  out.field(o, "useLocalToolsDir", b.use_local_tools_dir);
  out.field(o, "externalBin", b.external_bin);
  out.field(o, "windows", b.windows);
  out.field(o, "linux", b.linux_);
  out.field(o, "macOS", b.macos);
  out.field(o, "iOS", b.ios);
  out.field(o, "android", b.android);
  return o;
}

// --- the paths ----------------------------------------------------------------------------

namespace {

// Every path that the encoders above write, walked without writing anything: a path field added
// to a record's encoder is added here too. A path that is not UTF-8 leaves the configuration
// without a JSON form.
struct PathCheck {
  // Starts true and can only turn false, so one bad path anywhere in the walk decides the result.
  bool valid = true;

  // Because of the short-circuit, once one path has failed, later paths are no longer scanned.
  void operator()(const Path& path) { valid = valid && web::is_valid_utf8(path.bytes); }
  template <typename T>
  void operator()(const std::optional<T>& value) {
    // An absent optional contributes nothing to the check.
    if (value) (*this)(*value);
  }
  template <typename T>
  void operator()(const std::vector<T>& values) {
    for (const T& value : values) (*this)(value);
  }
  // In a FileMap, both the source and the destination of each entry are paths, so both are
  // checked.
  void operator()(const FileMap& files) {
    for (const auto& [from, to] : files) {
      (*this)(from);
      (*this)(to);
    }
  }
  // A URL holds no path bytes; this overload exists so that visiting FrontendDist, whose first
  // alternative is web::Url, compiles and passes over it.
  void operator()(const web::Url&) {}
  void operator()(const AppPath& path) { (*this)(path.path); }
  template <typename... T>
  void operator()(const std::variant<T...>& either) {
    // Checks only the active alternative: a list-form AssetScope checks its paths, and an
    // AllowDenyScope goes through the overload below.
    std::visit([this](const auto& value) { (*this)(value); }, either);
  }

  // Only these two window fields are checked.
  void operator()(const WindowSettings& window) {
    (*this)(window.url);
    (*this)(window.data_directory);
  }
  void operator()(const AllowDenyScope& scope) {
    (*this)(scope.allow);
    (*this)(scope.deny);
  }
  // From security, only the asset protocol scope and the isolation directory hold paths; csp,
  // headers and capabilities are JSON and are skipped.
  void operator()(const AppSection& app) {
    (*this)(app.windows);
    (*this)(app.security.asset_protocol.scope);
    // The directory is checked only when isolation options are present; the pattern name itself is
    // not a path.
    if (app.security.pattern.options) (*this)(app.security.pattern.options->dir);
  }
  void operator()(const BuildSection& build) {
    (*this)(build.frontend_dist);
    (*this)(build.additional_watch_folders);
  }
  void operator()(const BundleSection& bundle) {
    (*this)(bundle.license_file);
    (*this)(bundle.windows.webview_install_mode.path);
    const LinuxBundle& linux_ = bundle.linux_;
    (*this)(linux_.appimage.files);
    // Every pointer in this list has the same type, const std::optional<Path>*, which lets one
    // braced list deduce an initializer_list; each one is dereferenced into the optional overload.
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

}  // namespace

// Only the three sections are walked, because the top-level strings, the identifier and the plugin
// settings hold no Path.
bool configuration_paths_are_utf8(const AppConfiguration& configuration) {
  PathCheck check;
  check(configuration.app);
  check(configuration.build);
  check(configuration.bundle);
  return check.valid;
}

// --- top level ----------------------------------------------------------------------------

Result<Json> configuration_json(const AppConfiguration& c) {
  // A single encoder serves every nested field, so a failure at any depth is still visible to
  // out.failed() at the end.
  JsonEncoder out;
  Json o = object();
  out.field(o, "$schema", c.schema);
  out.field(o, "productName", c.product_name);
  out.field(o, "mainBinaryName", c.main_binary_name);
  out.field(o, "version", c.version);
  out.field(o, "identifier", c.identifier);
  out.field(o, "app", c.app);
  out.field(o, "build", c.build);
  out.field(o, "bundle", c.bundle);
  out.field(o, "plugins", c.plugins);
  // Failure is checked only after the whole object is built; the object already built is then
  // discarded, so callers get either a complete JSON form or the error.
  if (out.failed()) return err(std::string(detail::kInvalidPathText));
  return o;
}

}  // namespace vostrel::context
