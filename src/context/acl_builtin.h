// The built-in permission data, generated at build time from config/permissions and
// config/capabilities (tools/gen_acl.py).
#pragma once

#include "context/command_access_table.h"
#include "context/permission_manifest.h"
#include "base/result.h"

namespace vostrel::context {

// The application command that the shell's version query answers to in the app family.
inline constexpr std::string_view kShellVersionCommand = "plugin:app|shell_version";

// The 16 manifests, each with its permissions and default group.
PermissionManifestMap built_in_permission_manifests();

// The allow table (129 keys, 798 grants) and the empty deny table, every pattern compiled.
// Fails only when a built-in origin or label text does not parse.
Result<CommandAccessTable> built_in_command_access_table();

// Adds the built-in scope entries (the opener's plug-in scope) and sets app_acl_present.
void add_built_in_scopes(CommandAccessTable& table);

}  // namespace vostrel::context
