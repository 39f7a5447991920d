#!/usr/bin/env python3
"""Turns the permission manifests and the capability under config/ into built-in C++ tables.

Inputs:
  config/permissions/*.json   one file per manifest:
      "manifest"     the manifest name ("core:app", "opener", "__app-acl__", ...);
      "commands"     commands that get an allow and a deny permission by the naming rule
                     ("allow-"/"deny-" + the command with "_" turned into "-");
      "permissions"  further permissions written out in full (identifier, commands, scope);
      "default"      the members of the default group, in their stored order (absent: no group).
  config/capabilities/*.json  the capabilities: windows, web views, whether the local origin is
      granted, the remote origin texts (with @VOSTREL_NAME@ placeholders filled from the build
      settings), the development origin texts ("developmentRemotes", granted after the remote
      ones only in a build with the VOSTREL_DEV_ORIGINS setting on) and the granted permission
      references.
  --settings, the build's settings file (generated/settings.json).

Outputs (C++ sources under the build tree):
  acl_manifests.cpp   built_in_permission_manifests(): the manifest map, built from literals;
  acl_table.cpp       built_in_command_access_table(): the resolved capability, as literal grant
                      tables that the context compiles into a CommandAccessTable at start;
  opener_link_script.cpp  the opener link script text with the settings filled in, when
                      --opener-link-script is given.
"""

import argparse
import json
import pathlib
import re
import sys

import literals
from literals import cpp_string

APP_MANIFEST = "__app-acl__"
CORE_PREFIX = "core:"


class AclError(Exception):
    pass


def kebab(command):
    return command.replace("_", "-")


def byte_key(text):
    # Maps compare keys byte by byte, a prefix first: the same order as Python's bytes.
    return text.encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Manifests


def load_manifest(path):
    data = json.loads(path.read_text(encoding="utf-8"))
    name = data.get("manifest")
    if not isinstance(name, str) or not name:
        raise AclError(f"{path}: missing manifest name")
    permissions = {}

    def add(identifier, allow, deny, scope=None):
        if ":" in identifier or not re.fullmatch(r"[a-z][a-z0-9-]*", identifier):
            raise AclError(f"{path}: bad permission identifier {identifier!r}")
        if identifier in permissions:
            raise AclError(f"{path}: permission {identifier} given twice")
        for command in allow + deny:
            if not re.fullmatch(r"[a-z][a-z0-9_]*", command):
                raise AclError(f"{path}: bad command name {command!r}")
        permissions[identifier] = {
            "identifier": identifier,
            "allow": list(allow),
            "deny": list(deny),
            "scope_allow": None if scope is None else scope.get("allow"),
            "scope_deny": None if scope is None else scope.get("deny"),
        }

    commands = data.get("commands", [])
    if len(set(commands)) != len(commands):
        raise AclError(f"{path}: a command is listed twice")
    for command in commands:
        add("allow-" + kebab(command), [command], [])
        add("deny-" + kebab(command), [], [command])
    for extra in data.get("permissions", []):
        lists = extra.get("commands", {})
        add(extra["identifier"], lists.get("allow", []), lists.get("deny", []), extra.get("scope"))

    default = data.get("default")
    if default is not None:
        if len(set(default)) != len(default):
            raise AclError(f"{path}: a default group member is listed twice")
    return {"name": name, "permissions": permissions, "default": default, "commands": commands}


def load_manifests(folder):
    manifests = {}
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        manifest = load_manifest(path)
        if manifest["name"] in manifests:
            raise AclError(f"{path}: manifest {manifest['name']} given twice")
        manifests[manifest["name"]] = manifest
    if APP_MANIFEST not in manifests:
        raise AclError(f"the application's manifest {APP_MANIFEST} is missing")
    return manifests


def split_reference(reference, owner):
    """A reference is "identifier" (same manifest) or "manifest:identifier" (last colon)."""
    if ":" in reference:
        manifest, identifier = reference.rsplit(":", 1)
        return manifest, identifier
    return owner, reference


def resolve_reference(manifests, reference, owner, seen=()):
    """The permissions that a reference grants, in order, with repeats kept."""
    manifest_name, identifier = split_reference(reference, owner)
    manifest = manifests.get(manifest_name)
    if manifest is None:
        raise AclError(f"reference {reference}: no manifest {manifest_name}")
    if identifier == "default":
        if manifest["default"] is None:
            raise AclError(f"reference {reference}: {manifest_name} has no default group")
        key = (manifest_name, identifier)
        if key in seen:
            raise AclError(f"reference {reference}: groups refer to each other")
        result = []
        for member in manifest["default"]:
            result += resolve_reference(manifests, member, manifest_name, seen + (key,))
        return result
    permission = manifest["permissions"].get(identifier)
    if permission is None:
        raise AclError(f"reference {reference}: {manifest_name} has no permission {identifier}")
    return [(manifest_name, permission)]


def check_default_groups(manifests):
    for manifest in manifests.values():
        for member in manifest["default"] or []:
            resolve_reference(manifests, member, manifest["name"])


def plugin_name(manifest_name):
    if manifest_name.startswith(CORE_PREFIX):
        return manifest_name[len(CORE_PREFIX):]
    return manifest_name


def command_key(manifest_name, command):
    if manifest_name == APP_MANIFEST:
        return command
    return f"plugin:{plugin_name(manifest_name)}|{command}"


# ---------------------------------------------------------------------------------------------
# Capabilities


def origin_texts(capability, field, settings, path):
    texts = capability.get(field, [])
    if not isinstance(texts, list) or not all(isinstance(text, str) for text in texts):
        raise AclError(f"{path}: {field} must be a list of origin texts")
    try:
        return [literals.fill(text, settings, f"{path}: {field}") for text in texts]
    except literals.LiteralError as error:
        raise AclError(str(error)) from error


def resolve_capabilities(folder, manifests, settings, development_origins=False):
    """Resolves every capability into allow, deny, command-scope and plug-in-scope tables.

    The development origins are filled in and checked in every build, but granted only when
    `development_origins` is set; the shipped build leaves them out."""
    grants = []  # distinct grant literals: (local, origin, windows, webviews, scope_number)
    allow = {}  # key -> list of grant indices
    deny = {}
    command_scopes = []  # (number, allow values, deny values)
    plugin_scopes = {}  # plug-in name -> (allow values, deny values)

    def grant_index(literal):
        if literal not in grants:
            grants.append(literal)
        return grants.index(literal)

    for path in sorted(pathlib.Path(folder).glob("*.json")):
        capability = json.loads(path.read_text(encoding="utf-8"))
        windows = tuple(capability.get("windows", []))
        webviews = tuple(capability.get("webviews", []))
        origins = []
        if capability.get("local", False):
            origins.append((True, ""))
        remotes = origin_texts(capability, "remote", settings, path)
        development = origin_texts(capability, "developmentRemotes", settings, path)
        if development_origins:
            remotes += development
        origins += [(False, remote) for remote in remotes]
        for reference in capability["permissions"]:
            for manifest_name, permission in resolve_reference(manifests, reference, APP_MANIFEST):
                has_scope = (permission["scope_allow"] is not None
                             or permission["scope_deny"] is not None)
                commands = permission["allow"] + permission["deny"]
                scope_number = None
                if has_scope and not commands:
                    # Scope entries of a permission that names no command apply to every command
                    # of its plug-in.
                    entry = plugin_scopes.setdefault(plugin_name(manifest_name), ([], []))
                    entry[0].extend(permission["scope_allow"] or [])
                    entry[1].extend(permission["scope_deny"] or [])
                    continue
                if has_scope:
                    scope_number = len(command_scopes)
                    command_scopes.append((scope_number, permission["scope_allow"] or [],
                                           permission["scope_deny"] or []))
                literals = [grant_index((local, origin, windows, webviews, scope_number))
                            for local, origin in origins]
                for command in permission["allow"]:
                    allow.setdefault(command_key(manifest_name, command), []).extend(literals)
                for command in permission["deny"]:
                    deny.setdefault(command_key(manifest_name, command), []).extend(literals)
    return grants, allow, deny, command_scopes, plugin_scopes


# ---------------------------------------------------------------------------------------------
# C++ output


def cpp_string_list(items):
    return "{" + ", ".join(cpp_string(item) for item in items) + "}"


def cpp_scope_value(value):
    if value is None:
        return "ScopeValue{}"
    if isinstance(value, bool):
        return "ScopeValue{" + ("true" if value else "false") + "}"
    if isinstance(value, int):
        return f"ScopeValue{{std::int64_t{{{value}}}}}"
    if isinstance(value, float):
        return f"ScopeValue{{double{{{value!r}}}}}"
    if isinstance(value, str):
        return f"ScopeValue{{std::string({cpp_string(value)})}}"
    if isinstance(value, list):
        return "scope_list({" + ", ".join(cpp_scope_value(item) for item in value) + "})"
    if isinstance(value, dict):
        entries = ", ".join("{" + cpp_string(key) + ", " + cpp_scope_value(item) + "}"
                            for key, item in value.items())
        return "scope_map({" + entries + "})"
    raise AclError(f"scope value {value!r} has no scope form")


def cpp_scope_list(values):
    if values is None:
        return "std::nullopt"
    return "std::vector<ScopeValue>{" + ", ".join(cpp_scope_value(v) for v in values) + "}"


HEADER = "// Generated by tools/gen_acl.py from config/permissions and config/capabilities.\n"


def manifests_source(manifests):
    lines = [HEADER, '#include "context/acl_builtin.h"', "",
             '#include "context/acl_literals.h"', "",
             "namespace vostrel::context {", "",
             "PermissionManifestMap built_in_permission_manifests() {",
             "  PermissionManifestMap manifests;"]
    for name in sorted(manifests, key=byte_key):
        manifest = manifests[name]
        lines.append("  {")
        lines.append(f"    // {name}")
        lines.append("    PermissionManifest manifest;")
        if manifest["default"] is not None:
            lines.append("    manifest.default_group = default_group("
                         + cpp_string_list(manifest["default"]) + ");")
        for identifier in sorted(manifest["permissions"], key=byte_key):
            permission = manifest["permissions"][identifier]
            args = [cpp_string(identifier), cpp_string_list(permission["allow"]),
                    cpp_string_list(permission["deny"])]
            if permission["scope_allow"] is not None or permission["scope_deny"] is not None:
                args += [cpp_scope_list(permission["scope_allow"]),
                         cpp_scope_list(permission["scope_deny"])]
            lines.append(f"    add_permission(manifest, {', '.join(args)});")
        lines.append(f"    manifests.emplace({cpp_string(name)}, std::move(manifest));")
        lines.append("  }")
    lines += ["  return manifests;", "}", "", "}  // namespace vostrel::context", ""]
    return "\n".join(lines)


def key_table(name, table):
    refs = []
    keys = []
    for key in sorted(table, key=byte_key):
        keys.append(f"    KeyLiteral{{{cpp_string(key)}, {len(refs)}, {len(table[key])}}},")
        refs.extend(table[key])
    lines = [f"constexpr std::array<std::uint16_t, {len(refs)}> k{name}Refs{{{{"]
    for start in range(0, len(refs), 24):
        lines.append("    " + ", ".join(str(ref) for ref in refs[start:start + 24]) + ",")
    lines.append("}};")
    lines.append(f"constexpr std::array<KeyLiteral, {len(keys)}> k{name}Keys{{{{")
    lines += keys
    lines.append("}};")
    return lines


def table_source(grants, allow, deny, command_scopes, plugin_scopes):
    lines = [HEADER, '#include "context/acl_builtin.h"', "",
             "#include <array>", "#include <cstdint>", "#include <string_view>", "",
             '#include "context/acl_literals.h"', "",
             "namespace vostrel::context {", "namespace {", ""]
    label_lists = []
    for _, _, windows, webviews, _ in grants:
        for labels in (windows, webviews):
            if labels and labels not in label_lists:
                label_lists.append(labels)
    for index, labels in enumerate(label_lists):
        lines.append(f"constexpr std::array<std::string_view, {len(labels)}> kLabels{index}"
                     f"{{{cpp_string_list(labels)}}};")

    def labels_ref(labels):
        if not labels:
            return "{}"
        return f"kLabels{label_lists.index(labels)}"

    lines.append(f"constexpr std::array<GrantLiteral, {len(grants)}> kGrants{{{{")
    for local, origin, windows, webviews, scope_number in grants:
        number = "kNoScopeNumber" if scope_number is None else str(scope_number)
        lines.append(f"    GrantLiteral{{{'true' if local else 'false'}, {cpp_string(origin)}, "
                     f"{labels_ref(windows)}, {labels_ref(webviews)}, {number}}},")
    lines.append("}};")
    lines += key_table("Allow", allow)
    lines += key_table("Deny", deny)
    lines += ["", "}  // namespace", "",
              "Result<CommandAccessTable> built_in_command_access_table() {",
              "  return build_command_access_table(",
              "      AccessTableLiteral{kGrants, kAllowRefs, kAllowKeys, kDenyRefs, kDenyKeys});",
              "}", "",
              "void add_built_in_scopes(CommandAccessTable& table) {"]
    for number, scope_allow, scope_deny in command_scopes:
        lines.append(f"  table.command_scope_table.emplace(std::uint64_t{{{number}}}, ScopeEntries{{"
                     f"{cpp_scope_list(scope_allow)}, {cpp_scope_list(scope_deny)}}});")
    for name in sorted(plugin_scopes, key=byte_key):
        scope_allow, scope_deny = plugin_scopes[name]
        lines.append(f"  table.plugin_scope_table.emplace({cpp_string(name)}, ScopeEntries{{"
                     f"{cpp_scope_list(scope_allow)}, {cpp_scope_list(scope_deny)}}});")
    lines += ["  table.app_acl_present = true;", "}", "", "}  // namespace vostrel::context", ""]
    return "\n".join(lines)


def script_source(path, settings):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    try:
        literal = literals.cpp_raw_string(literals.fill(text, settings, path), path)
    except literals.LiteralError as error:
        raise AclError(str(error)) from error
    return "\n".join([
        HEADER.replace("config/permissions and config/capabilities", pathlib.Path(path).name),
        '#include "context/opener_scope.h"', "",
        "namespace vostrel::context {", "",
        "std::string_view opener_link_script() {",
        f"  static constexpr std::string_view kScript = {literal};",
        "  return kScript;", "}", "", "}  // namespace vostrel::context", ""])


def write_output(path, text):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--permissions", required=True)
    parser.add_argument("--capabilities", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--opener-link-script")
    parser.add_argument("--settings", required=True)
    args = parser.parse_args(argv)
    try:
        settings = literals.load_settings(args.settings)
        development_origins = settings.get("VOSTREL_DEV_ORIGINS")
        if not isinstance(development_origins, bool):
            raise AclError(f"{args.settings}: VOSTREL_DEV_ORIGINS is not a switch")
        manifests = load_manifests(args.permissions)
        check_default_groups(manifests)
        grants, allow, deny, command_scopes, plugin_scopes = resolve_capabilities(
            args.capabilities, manifests, settings, development_origins)
        if len(grants) > 0xFFFF:
            raise AclError("too many distinct grants")
        out = pathlib.Path(args.out_dir)
        write_output(out / "acl_manifests.cpp", manifests_source(manifests))
        write_output(out / "acl_table.cpp",
                         table_source(grants, allow, deny, command_scopes, plugin_scopes))
        if args.opener_link_script:
            write_output(out / "opener_link_script.cpp", script_source(args.opener_link_script, settings))
    except (AclError, KeyError, ValueError, OSError) as error:
        print(f"gen_acl: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
