// The update plug-in's check: the endpoint templates turned into request URLs, asked in order for
// a release manifest over HTTPS, the manifest read, the platform entry found and the version
// compared with the running one. A newer release comes back as an update record, which holds
// everything the download and the install need.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "web/semver.h"
#include "web/url.h"

namespace vostrel::app_updater {

// --- The plug-in's configuration entry (`plugins` → `updater`) ---------------------------

struct UpdaterConfig {
  std::vector<web::Url> endpoints;  // the templates, in the order they are asked
  std::string pubkey;               // as configured: Base64 of a minisign public key file
  nlohmann::json windows = nlohmann::json::object();  // carried; matters only on Windows
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// Reads the entry as the plug-in does at start. Absent keys take their defaults (no endpoints,
// an empty key, the flags false); a key of the wrong kind fails with the JSON reader's text, an
// endpoint that is not a URL with the URL parser's. Every endpoint must use https unless
// `dangerousInsecureTransportProtocol` is true; otherwise the entry is refused with
// kInsecureEndpointText.
Result<UpdaterConfig> read_updater_config(const nlohmann::json& entry);

inline constexpr std::string_view kInsecureEndpointText =
    "The configured updater endpoint must use a secure protocol like `https`.";

// --- Transport ---------------------------------------------------------------------------

// How the plug-in's requests are made, beyond what the configuration says. The shipped program
// uses the defaults; `ca_file` is set only by tests, which trust their own certificate authority
// through it so that verification stays on. A server that stalls is given up after the
// time-outs, whatever it sends: a manifest is small, and a running request holds up the end of
// the application until it ends.
struct UpdaterTransport {
  std::optional<std::filesystem::path> ca_file;  // trust roots in place of the system's
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // The whole request, when the updater gives no time-out of its own.
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  // A download has no total time limit, since a large update over a slow link must finish; one
  // that receives less than `download_low_speed` bytes a second for this long has stalled and is
  // given up.
  std::chrono::seconds download_stall_timeout{std::chrono::seconds(60)};
  std::uint32_t download_low_speed = 1024;
  // The body is unverified until its end and held whole in memory: one announced or grown above
  // this many bytes is refused.
  std::uint64_t download_limit = std::uint64_t{1} << 30;
  // Turns true when the application ends (its runtime's ending()): every running request of
  // the check and the download then ends at once, whatever the network does.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// The largest manifest body that is read; no real manifest comes near it.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// The product token sent as the user agent of every update request (check and download).
std::string updater_user_agent();

// --- Platform ----------------------------------------------------------------------------

enum class UpdatePlatform { kLinux, kMacOS };

// The values of the "{{target}}", "{{arch}}" and "{{bundle_type}}" placeholders, and the
// pieces of the platform keys.
struct PlatformValues {
  std::string target;       // the operating system: "linux", "darwin"
  std::string arch;         // the processor: "x86_64", "aarch64", ...
  std::string bundle_type;  // the package kind: "deb", "app", ...
};

// The platform this program was built for.
UpdatePlatform this_platform();
// The macOS build is an x86-64 application bundle: "darwin", "x86_64", "app". The Linux values
// are this build's processor and package kind.
PlatformValues platform_values(UpdatePlatform platform);
// The keys tried in a manifest when no target is given: os-arch-kind, then os-arch.
std::vector<std::string> platform_keys(const PlatformValues& values);

// --- The update record -------------------------------------------------------------------

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A newer release found by a check: what the store keeps pending, the download fetches and the
// install installs.
struct UpdateRecord {
  std::string version;  // the release's version written out again, without a leading "v"
  std::optional<std::string> notes;
  std::optional<std::string> date;  // `pub_date` as received (a valid RFC 3339 date-time)
  web::Url download_url;
  std::string signature;        // Base64 of a minisign signature file, unchanged
  std::string current_version;  // the running version, "0.2.2"
  std::string target;           // the value used for "{{target}}"
  nlohmann::json raw_json;      // the whole manifest as received
  HttpHeaders headers;          // the updater's own headers (the check's Accept is not among them)
  std::optional<std::string> proxy;
  bool no_proxy = false;
  UpdaterConfig config;               // the plug-in's configuration entry, for the signature check
  std::filesystem::path bundle_path;  // the directory that the install replaces
  std::filesystem::path program;      // the running program, relative to the bundle
  UpdaterTransport transport;
};

// --- The updater -------------------------------------------------------------------------

// One check's settings: built anew for every check, released when it ends.
struct Updater {
  UpdaterConfig config;
  web::SemVer current_version;
  HttpHeaders headers;
  std::optional<std::chrono::milliseconds> timeout;  // the request's time-out, when given
  std::optional<std::string> proxy;                  // every request through it, when given
  bool no_proxy = false;
  std::optional<std::string> target;  // replaces the operating system's name and the keys
  PlatformValues platform;
  std::filesystem::path bundle_path;
  std::filesystem::path program;  // the running program, relative to the bundle
  UpdaterTransport transport;
};

// The directory the install replaces, from the running executable's path: two levels above
// the executable's directory when that directory's text contains "Contents/MacOS" (the bundle
// of a macOS application), otherwise the executable's directory itself. Fails with
// "Failed to determine updater package extract path." when a needed parent is missing.
Result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

// An updater for `config` and the running `current_version`, with the platform's values and
// the bundle path of `executable`. Fails with "Updater does not have any endpoints set." for
// an empty endpoint list, or with bundle_path_for's failure.
Result<Updater> make_updater(const UpdaterConfig& config, const web::SemVer& current_version,
                             const UpdaterTransport& transport,
                             const std::filesystem::path& executable);

// The running program's path, or the operating system's error text.
Result<std::filesystem::path> current_executable();

// The request URL of one endpoint: its normalised form with the placeholders replaced, parsed
// again. Fails with the URL parser's text.
Result<web::Url> expand_endpoint(const web::Url& endpoint, const Updater& updater);

// Asks the endpoints in order. The outcome is a failure text, no newer release (nullopt), or
// the update record of a newer release. Blocks for the network: run it on a worker thread.
Result<std::optional<UpdateRecord>> check_for_update(const Updater& updater);

// --- Manifest ----------------------------------------------------------------------------

// A release manifest as read, before the platform lookup.
struct ReleaseManifest {
  web::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  struct Entry {
    web::Url url;
    std::string signature;
  };
  // Platform form: key → entry. Flat form: nullopt.
  std::optional<std::vector<std::pair<std::string, Entry>>> platforms;
  std::optional<Entry> flat;  // flat form only
};

// Reads a JSON value as a release manifest, with the texts of each failure.
Result<ReleaseManifest> read_release_manifest(const nlohmann::json& value);

// The entry for this platform: the first key of `keys` present (platform form) or the flat
// entry. `target_given` picks the failure text when none is found.
Result<ReleaseManifest::Entry> find_platform_entry(const ReleaseManifest& manifest,
                                                   const std::vector<std::string>& keys,
                                                   bool target_given);

}  // namespace vostrel::app_updater
