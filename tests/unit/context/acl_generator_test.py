"""The access-table generator on small manifests: naming rule, group resolution, deny and scope
tables, and the errors that stop the build; and on the project's own capability, with and
without the development origins."""

import json
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no cache in the source tree
TOOLS = pathlib.Path(sys.argv.pop(1)).resolve()
sys.path.insert(0, str(TOOLS))
import gen_acl  # noqa: E402

CONFIG = TOOLS.parent / "config"
EXPECTED_KEYS = pathlib.Path(__file__).resolve().parent / "acl_expected_keys.txt"

SETTINGS = {"VOSTREL_SERVICE_DOMAIN": "example.fr", "VOSTREL_SERVICE_ORIGIN": "https://example.fr",
            "VOSTREL_WWW_HOST": "www.example.fr", "VOSTREL_SUPPORT_HOST": "support.example.fr",
            "VOSTREL_IDENTIFIER": "fr.example.app", "VOSTREL_LOOPBACK_HOST": "localhost",
            "VOSTREL_LOOPBACK_IPV4": "127.0.0.1"}


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.dir.name)
        self.permissions = root / "permissions"
        self.capabilities = root / "capabilities"
        self.permissions.mkdir()
        self.capabilities.mkdir()
        self.write_manifest({"manifest": "__app-acl__", "permissions": [
            {"identifier": "allow-go", "commands": {"allow": ["go", "stop"], "deny": []}}]})

    def tearDown(self):
        self.dir.cleanup()

    def write_manifest(self, data):
        name = data["manifest"].replace(":", "-")
        (self.permissions / f"{name}.json").write_text(json.dumps(data))

    def resolve(self, permissions, remote=("@VOSTREL_SERVICE_ORIGIN@",), local=True,
                development=None, development_origins=False):
        capability = {"windows": ["main"], "local": local, "remote": list(remote),
                      "permissions": permissions}
        if development is not None:
            capability["developmentRemotes"] = development
        (self.capabilities / "cap.json").write_text(json.dumps(capability))
        manifests = gen_acl.load_manifests(self.permissions)
        gen_acl.check_default_groups(manifests)
        return manifests, gen_acl.resolve_capabilities(self.capabilities, manifests, SETTINGS,
                                                       development_origins)

    def test_naming_rule_and_keys(self):
        self.write_manifest({"manifest": "core:thing", "commands": ["do_it", "undo"],
                             "default": ["allow-undo", "allow-do-it"]})
        manifests, (grants, allow, deny, _, _) = self.resolve(["core:thing:default", "allow-go"])
        self.assertEqual(sorted(manifests["core:thing"]["permissions"]),
                         ["allow-do-it", "allow-undo", "deny-do-it", "deny-undo"])
        self.assertEqual(manifests["core:thing"]["permissions"]["deny-undo"]["deny"], ["undo"])
        self.assertEqual(sorted(allow), ["go", "plugin:thing|do_it", "plugin:thing|undo", "stop"])
        self.assertEqual(deny, {})
        self.assertEqual([g[:2] for g in grants], [(True, ""), (False, "https://example.fr")])

    def test_group_named_twice_doubles_the_grants(self):
        self.write_manifest({"manifest": "core:event", "commands": ["listen"],
                             "default": ["allow-listen"]})
        self.write_manifest({"manifest": "core", "default": ["core:event:default"]})
        _, (_, allow, _, _, _) = self.resolve(["core:default", "core:event:default"])
        self.assertEqual(allow["plugin:event|listen"], [0, 1, 0, 1])

    def test_deny_and_scopes(self):
        self.write_manifest({"manifest": "opener", "commands": ["open_url"], "permissions": [
            {"identifier": "allow-urls", "scope": {"allow": [{"url": "https://*"}]}},
            {"identifier": "allow-scoped", "commands": {"allow": ["open_url"]},
             "scope": {"deny": [{"url": "http://*"}]}}],
            "default": ["allow-urls"]})
        _, (grants, allow, deny, command_scopes, plugin_scopes) = self.resolve(
            ["opener:default", "opener:deny-open-url", "opener:allow-scoped"])
        self.assertEqual(plugin_scopes, {"opener": ([{"url": "https://*"}], [])})
        self.assertEqual(list(deny), ["plugin:opener|open_url"])
        self.assertEqual(command_scopes, [(0, [], [{"url": "http://*"}])])
        self.assertEqual([grants[i][4] for i in allow["plugin:opener|open_url"]], [0, 0])

    def test_placeholders_are_filled(self):
        _, (grants, _, _, _, _) = self.resolve(
            ["allow-go"], remote=["https://*.@VOSTREL_SERVICE_DOMAIN@"], local=False)
        self.assertEqual(grants[0][1], "https://*.example.fr")

    def test_development_remotes_follow_the_remote_ones_only_when_asked(self):
        development = ["http://@VOSTREL_LOOPBACK_HOST@:3000"]
        for wanted, origins in ((False, ["", "https://example.fr"]),
                                (True, ["", "https://example.fr", "http://localhost:3000"])):
            with self.subTest(development_origins=wanted):
                _, (grants, allow, _, _, _) = self.resolve(
                    ["allow-go"], development=development, development_origins=wanted)
                self.assertEqual([grants[i][1] for i in allow["go"]], origins)

    def test_errors_stop_the_build(self):
        cases = {
            "unknown manifest": (["nothing:default"], None, None),
            "unknown permission": (["allow-nothing"], None, None),
            "no default group": (["__app-acl__:default"], None, None),
            "unknown setting": (["allow-go"], ["https://@VOSTREL_NOWHERE@"], None),
            # Checked even in a build that leaves the development origins out.
            "unknown setting in a development origin": (["allow-go"], None,
                                                        ["http://@VOSTREL_NO@:1"]),
            "development origins not a list": (["allow-go"], None, "http://localhost:3000"),
        }
        for name, (permissions, remote, development) in cases.items():
            with self.subTest(name):
                with self.assertRaises(gen_acl.AclError):
                    self.resolve(permissions, remote=remote or ["@VOSTREL_SERVICE_ORIGIN@"],
                                 development=development)

    def test_bad_manifests(self):
        cases = {
            "twice by the rule and by hand": {"manifest": "x", "commands": ["a"], "permissions": [
                {"identifier": "allow-a", "commands": {"allow": ["a"]}}]},
            "colon in identifier": {"manifest": "x", "permissions": [
                {"identifier": "allow:a", "commands": {"allow": ["a"]}}]},
            "group member missing": {"manifest": "x", "commands": ["a"], "default": ["allow-b"]},
        }
        for name, data in cases.items():
            with self.subTest(name):
                self.write_manifest(data)
                with self.assertRaises(gen_acl.AclError):
                    self.resolve(["allow-go"])
                (self.permissions / "x.json").unlink()

    def test_cpp_strings_escape_what_cpp_needs(self):
        self.assertEqual(gen_acl.cpp_string('a"b\\c?'), '"a\\"b\\\\c\\?"')
        self.assertEqual(gen_acl.cpp_string("é\n"), '"\\303\\251\\012"')


class ShippedCapabilityTest(unittest.TestCase):
    """The project's manifests and capability: a build without the development origins keeps every
    key and the other grants in their order, and no grant names port 3000."""

    SERVICE = ["", "https://example.fr", "https://www.example.fr", "https://*.example.fr"]
    DEVELOPMENT = ["http://localhost:3000", "http://127.0.0.1:3000"]

    def resolve(self, development_origins):
        manifests = gen_acl.load_manifests(CONFIG / "permissions")
        gen_acl.check_default_groups(manifests)
        grants, allow, deny, _, _ = gen_acl.resolve_capabilities(
            CONFIG / "capabilities", manifests, SETTINGS, development_origins)
        self.assertEqual(deny, {})
        # Each key's grants as origin texts ("" for the local origin), in table order.
        return {key: [grants[i][1] for i in refs] for key, refs in allow.items()}

    def test_with_and_without_development_origins(self):
        expected_keys = [line for line in EXPECTED_KEYS.read_text().splitlines() if line]
        self.assertEqual(len(expected_keys), 129)
        cases = {"with": (True, self.SERVICE + self.DEVELOPMENT, (798, 133, 665)),
                 "without": (False, self.SERVICE, (532, 133, 399))}
        for name, (wanted, per_key, counts) in cases.items():
            with self.subTest(name):
                table = self.resolve(wanted)
                self.assertEqual(sorted(table, key=gen_acl.byte_key), expected_keys)
                for key, origins in table.items():
                    repeats = 2 if key.startswith("plugin:event|") else 1
                    self.assertEqual(origins, per_key * repeats, key)
                every = [origin for origins in table.values() for origin in origins]
                self.assertEqual((len(every), every.count(""), len(every) - every.count("")),
                                 counts)

        with_development = self.resolve(True)
        for key, origins in self.resolve(False).items():
            self.assertEqual(origins, [o for o in with_development[key]
                                       if o not in self.DEVELOPMENT], key)
            self.assertFalse([o for o in origins if ":3000" in o], key)

    def test_command_line_switch(self):
        arguments = ["--permissions", str(CONFIG / "permissions"),
                     "--capabilities", str(CONFIG / "capabilities")]
        for switch, present in ((False, False), (True, True)):
            with self.subTest(switch=switch), tempfile.TemporaryDirectory() as out:
                settings = pathlib.Path(out) / "settings.json"
                settings.write_text(json.dumps({**SETTINGS, "VOSTREL_DEV_ORIGINS": switch}))
                self.assertEqual(gen_acl.main(arguments + ["--out-dir", out,
                                                           "--settings", str(settings)]), 0)
                table = (pathlib.Path(out) / "acl_table.cpp").read_text()
                self.assertEqual(":3000" in table, present)
                self.assertIn('"https://*.example.fr"', table)


if __name__ == "__main__":
    unittest.main()
