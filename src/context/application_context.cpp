#include "context/application_context.h"

#include <utility>

#include "context/acl_builtin.h"
#include "context/unwrap.h"
#include "web/semver.h"
#include "web/url.h"

namespace vostrel::context {

Result<ApplicationContext> build_application_context(AssetTable assets, ContextLiterals literals) {
  // 1. Configuration, with the home page parsed as the build section's URL.
  AppConfiguration configuration = literals.configuration();
  Result<web::Url> home_page = web::Url::parse(literals.home_page_url);
  if (!home_page) return unwrap_failure(home_page.error());
  configuration.build.dev_url = std::move(home_page).value();

  // 2. Assets: the table handed in moves into an object of its own.
  auto asset_table = std::make_unique<const AssetTable>(std::move(assets));

  // 3. Package metadata.
  Result<web::SemVer> version = web::parse_semver(literals.package_version);
  if (!version) return unwrap_failure(version.error());
  PackageMetadata package{
      .name = std::string(literals.package_name),
      .version = std::move(version).value(),
      .authors = literals.package_authors,
      .description = literals.package_description,
      .module_name = literals.package_module_name,
  };

  // 4. Permission manifests.
  PermissionManifestMap manifests = built_in_permission_manifests();

  // 5. Command access table, every grant's patterns compiled as it is built.
  Result<CommandAccessTable> table = built_in_command_access_table();
  if (!table) return unwrap_failure(table.error());

  // 6. Scopes.
  add_built_in_scopes(table.value());

  // 7. Authority.
  CommandAuthority authority(std::move(manifests), std::move(table).value());

  // 8. The finished record.
  return ApplicationContext{
      .configuration = std::move(configuration),
      .package = std::move(package),
      .application_icon = std::nullopt,
      .default_window_icon =
          IconImage{
              .rgba = literals.default_window_icon.rgba,
              .width = literals.default_window_icon.width,
              .height = literals.default_window_icon.height,
              .png = literals.default_window_icon.png,
          },
      .tray_entry_icon = std::nullopt,
      .authority = std::move(authority),
      .assets = std::move(asset_table),
      .global_script_api = std::nullopt,
  };
}

}  // namespace vostrel::context
