// The literals that the application context is built from. The build generates the built-in
// set from the configuration directory; a test may hand the builder another set.
#pragma once

#include <string_view>

#include "context/app_configuration.h"
#include "context/embedded_data.h"

namespace vostrel::context {

struct ContextLiterals {
  // Builds the configuration, complete except `build.dev_url`. Called by the builder itself, so
  // the record is made on the thread that runs the builder.
  AppConfiguration (*configuration)();
  std::string_view home_page_url;  // parsed into `build.dev_url`
  std::string_view package_name;
  std::string_view package_version;  // parsed as a semantic version
  std::string_view package_authors;
  std::string_view package_description;
  std::string_view package_module_name;
  EmbeddedPixels default_window_icon;
};

// The built-in set: the generated configuration, package texts and icon.
ContextLiterals built_in_literals();

// Generated from the configuration directory.
AppConfiguration built_in_configuration_without_dev_url();
std::string_view built_in_home_page_url();
struct PackageTexts {
  std::string_view name;
  std::string_view version;
  std::string_view authors;
  std::string_view description;
  std::string_view module_name;
};
PackageTexts built_in_package_texts();

}  // namespace vostrel::context
