// The application's built-in configuration and its JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/config_values.h"
#include "context/window_settings.h"
#include "base/result.h"
#include "web/url.h"

namespace vostrel::context {

// Records in declaration order, which is the order of the configuration's keys. A value the
// application gives no structure to (it only carries it) is kept as JSON.

// --- app.security -------------------------------------------------------------------------

struct AllowDenyScope {
  std::vector<Path> allow;
  std::vector<Path> deny;
  bool require_literal_leading_dot = false;
};
using AssetScope = std::variant<std::vector<Path>, AllowDenyScope>;

struct AssetProtocol {
  AssetScope scope;
  bool enable = false;
};

struct PatternNames {
  static constexpr std::array<std::string_view, 2> kNames{"brownfield", "isolation"};
};
using PatternKind = Choice<PatternNames>;

struct IsolationOptions {
  Path dir;
};

// How pages reach the commands; "isolation" alone carries options.
struct SecurityPattern {
  PatternKind use = "brownfield";
  std::optional<IsolationOptions> options;
};

struct SecurityConfig {
  std::optional<nlohmann::json> csp;
  std::optional<nlohmann::json> dev_csp;
  bool freeze_prototype = false;
  std::variant<bool, std::vector<std::string>> dangerous_disable_asset_csp_modification = false;
  AssetProtocol asset_protocol;
  SecurityPattern pattern;
  std::vector<nlohmann::json> capabilities;
  std::optional<nlohmann::json> headers;
};

// --- app ----------------------------------------------------------------------------------

struct AppSection {
  std::vector<WindowSettings> windows;
  SecurityConfig security;
  std::optional<nlohmann::json> tray_icon;
  bool macos_private_api = false;
  bool with_global_script_api = false;  // the window shell's own script interface in pages
  bool enable_gtk_app_id = false;
};

// --- build --------------------------------------------------------------------------------

// Where the built front end lives: a URL, a directory or a list of files.
using FrontendDist = std::variant<web::Url, Path, std::vector<Path>>;

struct BuildSection {
  std::optional<std::string> runner;
  std::optional<web::Url> dev_url;
  std::optional<FrontendDist> frontend_dist;
  std::optional<nlohmann::json> before_dev_command;
  std::optional<nlohmann::json> before_build_command;
  std::optional<nlohmann::json> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<Path> additional_watch_folders;
};

// --- bundle -------------------------------------------------------------------------------

struct BundleTargetNames {
  static constexpr std::array<std::string_view, 8> kNames{"all", "deb",  "rpm", "appimage",
                                                          "msi", "nsis", "app", "dmg"};
};
// "all" or one package kind; `list`, when not empty, names several kinds instead.
struct BundleTargets {
  Choice<BundleTargetNames> single = "all";
  std::vector<Choice<BundleTargetNames>> list;

  consteval BundleTargets(const char* name) : single(name) {}  // NOLINT: implicit
  explicit BundleTargets(std::vector<Choice<BundleTargetNames>> kinds) : list(std::move(kinds)) {}
};

struct V1Compatible {};
using UpdaterArtifacts = std::variant<bool, V1Compatible>;

struct WebviewInstallNames {
  static constexpr std::array<std::string_view, 5> kNames{
      "skip", "downloadBootstrapper", "embedBootstrapper", "offlineInstaller", "fixedRuntime"};
};
// `silent` goes with the bootstrapper and installer kinds, `path` with "fixedRuntime".
struct WebviewInstallMode {
  Choice<WebviewInstallNames> type = "downloadBootstrapper";
  std::optional<bool> silent;
  std::optional<Path> path;
};

// Written with every key, absent values as null.
struct WindowsBundle {
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  bool tsp = false;
  WebviewInstallMode webview_install_mode;
  bool allow_downgrades = true;
  std::optional<std::string> minimum_webview2_version;
  std::optional<nlohmann::json> wix;
  std::optional<nlohmann::json> nsis;
  std::optional<nlohmann::json> sign_command;
};

using FileMap = std::map<Path, Path>;

struct AppImageBundle {
  bool bundle_media_framework = false;
  FileMap files;
};

struct DebBundle {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> replaces;
  FileMap files;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::optional<Path> changelog;
  std::optional<Path> desktop_template;
  std::optional<Path> pre_install_script;
  std::optional<Path> post_install_script;
  std::optional<Path> pre_remove_script;
  std::optional<Path> post_remove_script;
};

struct RpmBundle {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::vector<std::string>> recommends;
  std::optional<std::vector<std::string>> provides;
  std::optional<std::vector<std::string>> conflicts;
  std::optional<std::vector<std::string>> obsoletes;
  std::string release = "1";
  std::uint32_t epoch = 0;
  FileMap files;
  std::optional<Path> desktop_template;
  std::optional<Path> pre_install_script;
  std::optional<Path> post_install_script;
  std::optional<Path> pre_remove_script;
  std::optional<Path> post_remove_script;
  std::optional<nlohmann::json> compression;
};

struct LinuxBundle {
  AppImageBundle appimage;
  DebBundle deb;
  RpmBundle rpm;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Position {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

struct DmgBundle {
  std::optional<Path> background;
  std::optional<Position> window_position;
  Size window_size{660, 400};
  Position app_position{180, 170};
  Position application_folder_position{480, 170};
};

struct MacOsBundle {
  std::optional<std::vector<std::string>> frameworks;
  FileMap files;
  std::optional<std::string> bundle_version;
  std::optional<std::string> bundle_name;
  std::optional<std::string> minimum_system_version;
  std::optional<std::string> exception_domain;
  std::optional<std::string> signing_identity;
  bool hardened_runtime = true;
  std::optional<std::string> provider_short_name;
  std::optional<Path> entitlements;
  std::optional<Path> info_plist;
  DmgBundle dmg;
};

struct IosBundle {
  std::optional<Path> template_;
  std::optional<std::vector<std::string>> frameworks;
  std::optional<std::string> development_team;
  std::optional<std::string> bundle_version;
  std::string minimum_system_version = "14.0";
  std::optional<Path> info_plist;
};

struct AndroidBundle {
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
  std::optional<std::string> debug_application_id_suffix;
};

struct BundleSection {
  bool active = false;
  BundleTargets targets = "all";
  UpdaterArtifacts create_updater_artifacts = true;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icon;
  std::optional<nlohmann::json> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<Path> license_file;
  std::optional<std::string> category;
  std::optional<nlohmann::json> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_dir = false;
  std::optional<std::vector<std::string>> external_bin;
  WindowsBundle windows;
  LinuxBundle linux_;
  MacOsBundle macos;
  IosBundle ios;
  AndroidBundle android;
};

// --- top level ----------------------------------------------------------------------------

struct AppConfiguration {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, nlohmann::json> plugins;  // plug-in name -> its settings
};

// The JSON form: one object per record with its present fields (in `bundle.windows` every
// field, absent ones as null); keys of every object in ascending byte order. Fails with
// "path contains invalid UTF-8 characters" when a path is not UTF-8.
Result<nlohmann::json> configuration_json(const AppConfiguration& configuration);

// Whether the configuration has a JSON form: every path in it is UTF-8. Walks the records
// without building that form (the update status asks at every event).
bool configuration_paths_are_utf8(const AppConfiguration& configuration);

}  // namespace vostrel::context
