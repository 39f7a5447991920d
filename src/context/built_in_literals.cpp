/*
 * Assembles the built-in context literals from the generated package texts, home page URL and
 * icon, handing over the configuration builder uncalled as a function pointer.
 */
#include "context/built_in_literals.h"

namespace vostrel::context {

ContextLiterals built_in_literals() {
  // Read once, so all five package fields come from one record.
  const PackageTexts package = built_in_package_texts();
  return ContextLiterals{
      .configuration = &built_in_configuration_without_dev_url,
      .home_page_url = built_in_home_page_url(),
      .package_name = package.name,
      .package_version = package.version,
      .package_authors = package.authors,
      .package_description = package.description,
      .package_module_name = package.module_name,
      .default_window_icon = embedded_icon(),
  };
}

}  // namespace vostrel::context
