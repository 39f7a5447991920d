// Reading what the update plug-in is given: its configuration entry at start and the release
// manifests that endpoints answer with.
#include <string>

#include "app_updater/release_check.h"
#include "web/json_read.h"
#include "web/json_write.h"
#include "web/rfc3339.h"

namespace vostrel::app_updater {
namespace {

// The pointer points into `object` and stays valid only as long as it does; a missing key gives
// null.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// An optional boolean flag: absent or null is false.
Result<bool> read_flag(const nlohmann::json& entry, const char* key) {
  const nlohmann::json* value = member(entry, key);
  // A value of any other kind fails with json_as_bool's error rather than counting as false.
  if (value == nullptr || value->is_null()) return false;
  return web::json_as_bool(*value);
}

// An optional string member: absent or null gives nullopt.
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  return web::json_optional_string(object, key);
}

Result<web::Url> absolute_url(const std::string& text) { return web::Url::parse(text); }

// Checks run in this order (object, url, signature, URL parse), so a missing signature is reported
// before a malformed URL.
Result<ReleaseManifest::Entry> read_platform_entry(const nlohmann::json& value) {
  if (!value.is_object()) return err(web::invalid_type_text(value, web::kExpectMap));
  auto url_text = web::json_required_string(value, "url");
  if (!url_text.ok()) return err(url_text.error());
  auto signature = web::json_required_string(value, "signature");
  if (!signature.ok()) return err(signature.error());
  auto url = absolute_url(*url_text);
  if (!url.ok()) return err(url.error());
  return ReleaseManifest::Entry{std::move(url).value(), std::move(signature).value()};
}

}  // namespace

Result<UpdaterConfig> read_updater_config(const nlohmann::json& entry) {
  if (!entry.is_object()) return err(web::invalid_type_text(entry, web::kExpectMap));
  UpdaterConfig config;
  // Absent or null endpoints leave the list empty. The first entry that is not a string, or does
  // not parse, fails the whole configuration.
  if (const nlohmann::json* endpoints = member(entry, "endpoints");
      endpoints != nullptr && !endpoints->is_null()) {
    if (!endpoints->is_array()) {
      return err(web::invalid_type_text(*endpoints, web::kExpectSequence));
    }
    for (const auto& endpoint : *endpoints) {
      auto text = web::json_as_string(endpoint);
      if (!text.ok()) return err(text.error());
      auto url = web::Url::parse(*text);
      if (!url.ok()) return err(url.error());
      config.endpoints.push_back(std::move(url).value());
    }
  }
  if (const nlohmann::json* pubkey = member(entry, "pubkey");
      pubkey != nullptr && !pubkey->is_null()) {
    auto text = web::json_as_string(*pubkey);
    if (!text.ok()) return err(text.error());
    config.pubkey = std::move(text).value();
  }
  // Unlike the other members, "windows" is kept raw and unchecked, null included.
  if (const nlohmann::json* windows = member(entry, "windows"); windows != nullptr) {
    config.windows = *windows;
  }
  auto insecure = read_flag(entry, "dangerousInsecureTransportProtocol");
  if (!insecure.ok()) return err(insecure.error());
  auto invalid_certs = read_flag(entry, "dangerousAcceptInvalidCerts");
  if (!invalid_certs.ok()) return err(invalid_certs.error());
  auto invalid_hostnames = read_flag(entry, "dangerousAcceptInvalidHostnames");
  if (!invalid_hostnames.ok()) return err(invalid_hostnames.error());
  config.dangerous_insecure_transport_protocol = *insecure;
  config.dangerous_accept_invalid_certs = *invalid_certs;
  config.dangerous_accept_invalid_hostnames = *invalid_hostnames;
  if (!config.dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : config.endpoints) {
      if (endpoint.scheme() != "https") return err(std::string(kInsecureEndpointText));
    }
  }
  return config;
}

Result<ReleaseManifest> read_release_manifest(const nlohmann::json& value) {
  if (!value.is_object()) return err(web::invalid_type_text(value, web::kExpectMap));
  // 1. The kinds of the keys that are there, then the one required key.
  auto notes = optional_text(value, "notes");
  if (!notes.ok()) return err(notes.error());
  auto pub_date = optional_text(value, "pub_date");
  if (!pub_date.ok()) return err(pub_date.error());
  const nlohmann::json* platforms = member(value, "platforms");
  if (platforms != nullptr && !platforms->is_null() && !platforms->is_object()) {
    return err(web::invalid_type_text(*platforms, web::kExpectMap));
  }
  auto flat_url = optional_text(value, "url");
  if (!flat_url.ok()) return err(flat_url.error());
  auto flat_signature = optional_text(value, "signature");
  if (!flat_signature.ok()) return err(flat_signature.error());
  auto version_text = web::json_required_string(value, "version");
  if (!version_text.ok()) return err(version_text.error());

  // 2. The version, without its leading v's.
  std::string_view version = *version_text;
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  auto parsed = web::parse_semver(version);
  if (!parsed.ok()) return err(parsed.error());

  ReleaseManifest manifest;
  manifest.version = std::move(parsed).value();
  manifest.notes = std::move(notes).value();
  // 3. The publication date, validated and kept as written.
  if (pub_date->has_value()) {
    auto date = web::parse_rfc3339(**pub_date);
    if (!date.ok()) return err("invalid value for `pub_date`: " + date.error());
    manifest.pub_date = std::move(pub_date).value();
  }
  // 4. Platform form.
  if (platforms != nullptr && !platforms->is_null()) {
    std::vector<std::pair<std::string, ReleaseManifest::Entry>> entries;
    for (const auto& [key, entry_value] : platforms->items()) {
      auto entry = read_platform_entry(entry_value);
      if (!entry.ok()) return err(entry.error());
      entries.emplace_back(key, std::move(entry).value());
    }
    manifest.platforms = std::move(entries);
    return manifest;
  }
  // 5. Flat form.
  if (!flat_url->has_value()) return err("the `url` field was not set on the updater response");
  if (!flat_signature->has_value()) {
    return err("the `signature` field was not set on the updater response");
  }
  auto url = absolute_url(**flat_url);
  if (!url.ok()) return err(url.error());
  manifest.flat = ReleaseManifest::Entry{std::move(url).value(), std::move(**flat_signature)};
  return manifest;
}

Result<ReleaseManifest::Entry> find_platform_entry(const ReleaseManifest& manifest,
                                                   const std::vector<std::string>& keys,
                                                   bool target_given) {
  // read_release_manifest always sets either platforms or flat, which is why flat is dereferenced
  // unchecked here.
  if (!manifest.platforms) return *manifest.flat;
  // Keys are tried in order, and the first key with a match wins.
  for (const auto& key : keys) {
    for (const auto& [name, entry] : *manifest.platforms) {
      if (name == key) return entry;
    }
  }
  if (target_given) {
    // Only the first key is named, and an empty name when no keys are given.
    return err("the platform `" + (keys.empty() ? std::string() : keys.front()) +
               "` was not found in the response `platforms` object");
  }
  // The keys are quoted as JSON strings: keys a and b give ["a", "b"].
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) list += ", ";
    web::append_json_quoted(list, keys[i]);
  }
  list += "]";
  return err("None of the fallback platforms `" + list +
             "` were found in the response `platforms` object");
}

}  // namespace vostrel::app_updater
