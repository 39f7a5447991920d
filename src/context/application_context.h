// The record built once at start that holds everything the application knows without being
// told at run time. Read-only once built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "context/asset_table.h"
#include "context/built_in_literals.h"
#include "context/command_authority.h"
#include "context/icon_image.h"
#include "context/package_metadata.h"
#include "base/result.h"

namespace vostrel::context {

struct ApplicationContext {
  AppConfiguration configuration;
  PackageMetadata package;
  std::optional<std::vector<std::uint8_t>> application_icon;  // absent
  std::optional<IconImage> default_window_icon;               // 512 x 512, constant pixels
  std::optional<IconImage> tray_entry_icon;                   // absent: no tray in the config
  CommandAuthority authority;                                 // manifests and access table
  std::unique_ptr<const AssetTable> assets;                   // reached through its operations
  std::optional<std::vector<std::string>> global_script_api;  // absent: the switch is off
};

// Builds the record from the literals, phase by phase. A literal that does not parse stops the
// build: the failure is the unwrap message (context/unwrap.h), and nothing of the partly built
// record is kept.
Result<ApplicationContext> build_application_context(
    AssetTable assets, ContextLiterals literals = built_in_literals());

}  // namespace vostrel::context
