// The application's name, version and authorship, as the window shell and its plug-ins show them.
#pragma once

#include <string>
#include <string_view>

#include "web/semver.h"

namespace vostrel::context {

struct PackageMetadata {
  std::string name;
  web::SemVer version;
  std::string_view authors;      // constant text of the program
  std::string_view description;  // constant text of the program
  std::string_view module_name;  // the name in identifier form
};

}  // namespace vostrel::context
