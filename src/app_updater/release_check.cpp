/*
 * Turns the update configuration into one check's settings and asks its endpoints for a release
 * manifest. make_updater fixes the platform values, the bundle directory and the program's path
 * inside it. check_for_update then expands each endpoint template with expand_endpoint and hands
 * the URL to ask_endpoint, whose EndpointAnswer kind decides whether to try the next endpoint,
 * stop, or use the manifest. An accepted manifest must hold an entry for this platform before its
 * version is compared, and only a strictly newer version yields an UpdateRecord, which copies the
 * updater's settings so the download and the install need nothing else.
 */
#include "app_updater/release_check.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "build_settings.h"
#include "app_updater/http.h"
#include "web/json_bounded.h"
#include "web/percent.h"

namespace vostrel::app_updater {
namespace {

constexpr std::string_view kNoEndpointsText = "Updater does not have any endpoints set.";
constexpr std::string_view kNoExtractPathText = "Failed to determine updater package extract path.";
constexpr std::string_view kNoValidReleaseText =
    "Could not fetch a valid release JSON from the remote";
constexpr std::string_view kDecodeErrorText = "error decoding response body";

// The processor's name as update servers spell it.
constexpr std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "armv7";
#elif defined(__i386__)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
#error "no update platform name for this processor"
#endif
}

// Scanning resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Case-insensitive equality for header names, so "ACCEPT" matches "accept"; the cast keeps
// tolower's argument in range for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The parent directory of `path`, or nothing when it has none.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare file name (empty parent) or the root "/" (its own parent) counts as having none, which
  // bundle_path_for turns into its failure text.
  if (parent.empty() || parent == path) return std::nullopt;
  return parent;
}

// What one endpoint answered.
struct EndpointAnswer {
  // kPassedOver tries the next endpoint; kNoUpdate ends the check with no update; kStop ends it
  // with a failure; kRemember keeps the failure in case no later endpoint gives a manifest.
  enum Kind { kPassedOver, kNoUpdate, kManifest, kStop, kRemember } kind;
  std::string failure;  // kStop, kRemember
  std::optional<std::pair<nlohmann::json, ReleaseManifest>> manifest;
};

EndpointAnswer ask_endpoint(const Updater& updater, const web::Url& url,
                            const HttpHeaders& headers) {
  std::string body;
  bool too_large = false;
  HttpGet get;
  get.url = url.href();
  get.headers = headers;
  get.user_agent = updater_user_agent();
  get.verify_certificates = !updater.config.dangerous_accept_invalid_certs;
  get.verify_hostnames = !updater.config.dangerous_accept_invalid_hostnames;
  get.allow_insecure_redirects = updater.config.dangerous_insecure_transport_protocol;
  get.proxy = updater.proxy;
  get.no_proxy = updater.no_proxy;
  get.ca_file = updater.transport.ca_file;
  get.connect_timeout = updater.transport.connect_timeout;
  get.total_timeout = updater.timeout.value_or(updater.transport.total_timeout);
  get.cancel = updater.transport.cancel.get();
  // Lets the body through only for a 2xx status other than 204; every other status is judged by
  // its number alone below.
  get.on_head = [](long status, const HttpHeaders&) {
    return status >= 200 && status < 300 && status != 204;
  };
  get.on_body = [&](std::string_view piece) {
    // Stops the transfer once the body would pass 1 MiB; too_large then turns the answer into
    // kStop.
    if (body.size() + piece.size() > kMaxManifestBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto sent = http_get(get);
  if (!sent.ok()) {
    // These two failure texts end the whole check; any other transport failure is remembered and
    // the next endpoint is tried.
    if (sent.error() == kBuilderErrorText || sent.error() == kEndingText) {
      return {EndpointAnswer::kStop, sent.error(), {}};
    }
    return {EndpointAnswer::kRemember, sent.error(), {}};
  }
  const long status = sent->status;
  if (status < 200 || status >= 300) return {EndpointAnswer::kPassedOver, {}, {}};
  if (status == 204) return {EndpointAnswer::kNoUpdate, {}, {}};
  if (too_large) {
    return {EndpointAnswer::kStop,
            std::string(kDecodeErrorText) + ": the body is larger than the 1 MiB limit",
            {}};
  }
  if (!sent->body_read) return {EndpointAnswer::kStop, std::string(kDecodeErrorText), {}};
  auto json = web::parse_json_bounded(body, web::JsonLimits{128, kMaxManifestBytes});
  if (!json.ok()) return {EndpointAnswer::kStop, std::string(kDecodeErrorText), {}};
  auto manifest = read_release_manifest(json.value());
  // Valid JSON that is not a manifest is only remembered, so a later endpoint can still supply
  // one.
  if (!manifest.ok()) return {EndpointAnswer::kRemember, manifest.error(), {}};
  return {EndpointAnswer::kManifest,
          {},
          std::make_pair(std::move(json).value(), std::move(manifest).value())};
}

}  // namespace

std::string updater_user_agent() { return "vostrel-updater/" + std::string(settings::kVersion); }

UpdatePlatform this_platform() {
#if defined(__APPLE__)
  return UpdatePlatform::kMacOS;
#else
  return UpdatePlatform::kLinux;
#endif
}

PlatformValues platform_values(UpdatePlatform platform) {
  if (platform == UpdatePlatform::kMacOS) return {"darwin", "x86_64", "app"};
  return {"linux", std::string(build_arch()), std::string(settings::kPackageKind)};
}

std::vector<std::string> platform_keys(const PlatformValues& values) {
  // Most specific first: {"linux", "x86_64", "deb"} gives "linux-x86_64-deb", then "linux-x86_64".
  return {values.target + "-" + values.arch + "-" + values.bundle_type,
          values.target + "-" + values.arch};
}

Result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable) {
  auto directory = parent_of(executable);
  if (!directory) return err(std::string(kNoExtractPathText));
  // "/x/B.app/Contents/MacOS/b" climbs to "/x/B.app"; "/opt/app/prog" gives "/opt/app".
  if (directory->string().find("Contents/MacOS") == std::string::npos) return *directory;
  auto contents = parent_of(*directory);
  if (!contents) return err(std::string(kNoExtractPathText));
  auto bundle = parent_of(*contents);
  if (!bundle) return err(std::string(kNoExtractPathText));
  return *bundle;
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  // On Linux /proc/self/exe links to the running program's file; a failure reads like "No such
  // file or directory (os error 2)".
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return err(error.message() + " (os error " + std::to_string(error.value()) + ")");
  return program;
}

Result<Updater> make_updater(const UpdaterConfig& config, const web::SemVer& current_version,
                             const UpdaterTransport& transport,
                             const std::filesystem::path& executable) {
  if (config.endpoints.empty()) return err(std::string(kNoEndpointsText));
  auto bundle = bundle_path_for(executable);
  if (!bundle.ok()) return err(bundle.error());
  Updater updater;
  updater.config = config;
  updater.current_version = current_version;
  updater.platform = platform_values(this_platform());
  updater.bundle_path = std::move(bundle).value();
  // With the macOS example above this gives "Contents/MacOS/b"; on Linux it is the program's file
  // name.
  updater.program = executable.lexically_normal().lexically_relative(updater.bundle_path);
  updater.transport = transport;
  return updater;
}

Result<web::Url> expand_endpoint(const web::Url& endpoint, const Updater& updater) {
  const std::string version = web::percent_encode_version(web::to_string(updater.current_version));
  // A given target replaces the operating system's name in every URL and in the record.
  const std::string& target = updater.target ? *updater.target : updater.platform.target;
  const std::string& arch = updater.platform.arch;
  const std::string& bundle_type = updater.platform.bundle_type;
  std::string text = endpoint.href();
  // In the serialised form braces in the path are escaped; in the query they are not.
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", arch);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", arch);
  replace_all(text, "{{bundle_type}}", bundle_type);
  // Parsing again checks that the substituted text is still a URL; a failure ends
  // check_for_update.
  return web::Url::parse(text);
}

Result<std::optional<UpdateRecord>> check_for_update(const Updater& updater) {
  // The updater's headers, with Accept unless they name one.
  HttpHeaders headers = updater.headers;
  if (std::none_of(headers.begin(), headers.end(),
                   [](const auto& header) { return same_name(header.first, "accept"); })) {
    headers.emplace_back("Accept", "application/json");
  }

  // The endpoints, one after the other, until one answers with a manifest or ends the check.
  std::optional<std::string> last_error;
  std::optional<std::pair<nlohmann::json, ReleaseManifest>> accepted;
  for (const auto& endpoint : updater.config.endpoints) {
    auto url = expand_endpoint(endpoint, updater);
    if (!url.ok()) return err(url.error());
    EndpointAnswer answer = ask_endpoint(updater, url.value(), headers);
    switch (answer.kind) {
      case EndpointAnswer::kPassedOver:
        continue;
      case EndpointAnswer::kNoUpdate:
        // Answers no update at once, ignoring later endpoints and any failure remembered so far.
        return std::optional<UpdateRecord>();
      case EndpointAnswer::kStop:
        return err(std::move(answer.failure));
      case EndpointAnswer::kRemember:
        last_error = std::move(answer.failure);
        continue;
      case EndpointAnswer::kManifest:
        accepted = std::move(answer.manifest);
        // A manifest clears earlier failures, so they cannot mask it.
        last_error.reset();
        break;
    }
    // Reached only for kManifest; every other case returns or continues.
    break;
  }
  // No endpoint gave a manifest: the last remembered failure, or none was valid.
  if (last_error) return err(std::move(*last_error));
  // Reached when every endpoint was passed over because of its status.
  if (!accepted) return err(std::string(kNoValidReleaseText));
  auto& [raw_json, manifest] = *accepted;

  // The platform entry, before any comparison: a manifest without one fails even when older.
  const std::vector<std::string> keys =
      updater.target ? std::vector<std::string>{*updater.target} : platform_keys(updater.platform);
  // A given target is the only key tried and also chooses find_platform_entry's failure text.
  auto entry = find_platform_entry(manifest, keys, updater.target.has_value());
  if (!entry.ok()) return err(entry.error());

  // Only a newer version is an update; build metadata takes part in the comparison.
  if (!(manifest.version > updater.current_version)) return std::optional<UpdateRecord>();

  // The update record: everything the download and the install need.
  UpdateRecord record;
  record.version = web::to_string(manifest.version);
  record.notes = std::move(manifest.notes);
  record.date = std::move(manifest.pub_date);
  record.download_url = std::move(entry->url);
  record.signature = std::move(entry->signature);
  record.current_version = web::to_string(updater.current_version);
  record.target = updater.target ? *updater.target : updater.platform.target;
  record.raw_json = std::move(raw_json);
  record.headers = updater.headers;
  record.proxy = updater.proxy;
  record.no_proxy = updater.no_proxy;
  // The configuration and paths travel with the record so the install can check the signature and
  // knows which directory and program to replace.
  record.config = updater.config;
  record.bundle_path = updater.bundle_path;
  record.program = updater.program;
  record.transport = updater.transport;
  return std::optional<UpdateRecord>(std::move(record));
}

}  // namespace vostrel::app_updater
