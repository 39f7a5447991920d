// Helpers for the application context tests: the build settings and the built-in record.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"

namespace vostrel::context::testing {

// The build settings the literals were generated from.
inline constexpr std::string_view kServiceOrigin = settings::kServiceOrigin;
inline constexpr std::string_view kIdentifier = settings::kIdentifier;

inline std::string home_page() { return std::string(kServiceOrigin) + "/fr/rooms"; }

// The asset table as `run` builds it.
inline AssetTable built_in_assets() {
  static const std::array<AssetEntry, 1> kEntries{AssetEntry{"/index.html", embedded_start_page()}};
  return AssetTable(kEntries, {}, {});
}

// The built-in record; fails the test when it cannot be built.
inline ApplicationContext built_in_context() {
  Result<ApplicationContext> built = build_application_context(built_in_assets());
  if (!built) {
    ADD_FAILURE() << built.error();
    std::abort();
  }
  return std::move(built).value();
}

}  // namespace vostrel::context::testing
