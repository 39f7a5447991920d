"""The access-table generator on small manifests: naming rule, group resolution, deny and scope
tables, and the errors that stop the build."""

import json
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no cache in the source tree
sys.path.insert(0, str(pathlib.Path(sys.argv.pop(1)).resolve()))
import gen_acl  # noqa: E402

SETTINGS = {"service_domain": "example.fr", "service_origin": "https://example.fr",
            "www_host": "www.example.fr", "support_host": "support.example.fr",
            "identifier": "fr.example.app", "loopback_host": "localhost",
            "loopback_ipv4": "127.0.0.1"}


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

    def resolve(self, permissions, remote=("{service_origin}",), local=True):
        (self.capabilities / "cap.json").write_text(json.dumps({
            "windows": ["main"], "local": local, "remote": list(remote),
            "permissions": permissions}))
        manifests = gen_acl.load_manifests(self.permissions)
        gen_acl.check_default_groups(manifests)
        return manifests, gen_acl.resolve_capabilities(self.capabilities, manifests, SETTINGS)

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
        _, (grants, _, _, _, _) = self.resolve(["allow-go"], remote=["https://*.{service_domain}"],
                                               local=False)
        self.assertEqual(grants[0][1], "https://*.example.fr")

    def test_errors_stop_the_build(self):
        cases = {
            "unknown manifest": (["nothing:default"], None),
            "unknown permission": (["allow-nothing"], None),
            "no default group": (["__app-acl__:default"], None),
            "unknown setting": (["allow-go"], ["https://{nowhere}"]),
        }
        for name, (permissions, remote) in cases.items():
            with self.subTest(name):
                with self.assertRaises(gen_acl.AclError):
                    self.resolve(permissions, remote=remote or ["{service_origin}"])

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


if __name__ == "__main__":
    unittest.main()
