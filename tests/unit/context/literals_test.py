"""The generators' shared helper: placeholders are filled from the settings or stop the build, raw
string literals refuse their own delimiter, and the settings file and header agree."""

import json
import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no cache in the source tree
TOOLS = pathlib.Path(sys.argv.pop(1)).resolve()
sys.path.insert(0, str(TOOLS))
import literals  # noqa: E402

SETTINGS = {"VOSTREL_SERVICE_ORIGIN": "https://example.fr", "VOSTREL_DEV_ORIGINS": True}


class FillTest(unittest.TestCase):
    def test_placeholders(self):
        filled = {
            "one": ("'@VOSTREL_SERVICE_ORIGIN@/x'", "'https://example.fr/x'"),
            "twice": ("@VOSTREL_SERVICE_ORIGIN@ @VOSTREL_SERVICE_ORIGIN@",
                      "https://example.fr https://example.fr"),
            "no placeholder": ("a@b.fr, {{target}}, @ alone", "a@b.fr, {{target}}, @ alone"),
        }
        for name, (text, expected) in filled.items():
            with self.subTest(name):
                self.assertEqual(literals.fill(text, SETTINGS, "t"), expected)
        refused = {
            "unknown name": "@VOSTREL_NOWHERE@",
            "switch used as text": "@VOSTREL_DEV_ORIGINS@",
            "name in another case": "@vostrel_service_origin@",
        }
        for name, text in refused.items():
            with self.subTest(name), self.assertRaises(literals.LiteralError):
                literals.fill(text, SETTINGS, "t")

    def test_raw_string_refuses_its_delimiter(self):
        self.assertEqual(literals.cpp_raw_string("a)b\"", "t"), 'R"vostrel_js(a)b")vostrel_js"')
        with self.assertRaises(literals.LiteralError):
            literals.cpp_raw_string('x)vostrel_js"', "t")


class SettingsTest(unittest.TestCase):
    def test_file_and_header(self):
        with tempfile.TemporaryDirectory() as out:
            root = pathlib.Path(out)
            status = literals.main(["settings", "--out-json", str(root / "s.json"),
                                    "--out-header", str(root / "h.h"),
                                    "--string=VOSTREL_WWW_HOST=www.example.fr",
                                    '--string=VOSTREL_ODD=a"b?', "--bool=VOSTREL_DEV_ORIGINS=OFF"])
            self.assertEqual(status, 0)
            self.assertEqual(json.loads((root / "s.json").read_text()),
                             {"VOSTREL_WWW_HOST": "www.example.fr", "VOSTREL_ODD": 'a"b?',
                              "VOSTREL_DEV_ORIGINS": False})
            header = (root / "h.h").read_text()
            self.assertIn('inline constexpr std::string_view kWwwHost = "www.example.fr";', header)
            self.assertIn('inline constexpr std::string_view kOdd = "a\\"b\\?";', header)
            self.assertIn("inline constexpr bool kDevOrigins = false;", header)
            for bad in ("--string=service_origin=x", "--bool=VOSTREL_DEV_ORIGINS=maybe"):
                with self.subTest(bad):
                    self.assertEqual(literals.main(["settings", "--out-json", str(root / "x"),
                                                    "--out-header", str(root / "y"), bad]), 1)


if __name__ == "__main__":
    unittest.main()
