#!/usr/bin/env python3
"""The layer check on small trees of its own, and on a copy of this tree with one upward include
added. Argument: the source tree's root."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
TABLE = """\
# Notes

## Layers and targets

Bottom up.

| folder | targets | what |
|---|---|---|
{rows}

## Page side

| `src/elsewhere/` | a table of another section plays no part |
"""


def hacking(*folders):
    return TABLE.format(rows="\n".join("| `%s` | t | w |" % folder for folder in folders))


class Tree:
    """A temporary source tree: HACKING.md and files under src/."""

    def __init__(self, table, files):
        self.root = tempfile.mkdtemp(prefix="layers-")
        self.write("HACKING.md", table)
        for path, text in files.items():
            self.write(path, textwrap.dedent(text))

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)

    def check(self):
        result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check_layers.py"),
                                 "--root", self.root], capture_output=True, text=True)
        return result.returncode, result.stderr

    def remove(self):
        shutil.rmtree(self.root)


LAYERS = ("src/base/", "src/web/", "src/shell/", "src/shell/gtk/", "src/main.cpp")
CLEAN = {
    "src/base/result.h": "#pragma once\n",
    "src/web/url.h": '#include "base/result.h"\n#include <string>\n',
    "src/web/url.cpp": '#include "web/url.h"\n#include "url_errors.h"\n',
    "src/shell/app.h": '#include "web/url.h"\n#include "shell/window.h"\n',
    "src/shell/window.h": '#include "base/result.h"\n#include "build_settings.h"\n',
    "src/shell/gtk/backend.cpp": '#include "shell/app.h"\n#include <gtk/gtk.h>\n',
    "src/shell/gtk/web_extension/page.cpp": '  #  include "shell/gtk/backend.h"\n',
    "src/main.cpp": '#include "shell/gtk/backend.h"\n',
    "src/CMakeLists.txt": 'include "shell/gtk/x.cmake"\n',
}


class LayerCheck(unittest.TestCase):
    def run_tree(self, files, layers=LAYERS, changes=None):
        tree = Tree(hacking(*layers), {**files, **(changes or {})})
        try:
            return tree.check()
        finally:
            tree.remove()

    def test_a_tree_that_keeps_its_layers_passes(self):
        status, errors = self.run_tree(CLEAN)
        self.assertEqual((status, errors), (0, ""))

    def test_includes_against_the_table_fail_naming_the_line(self):
        cases = {
            "a layer above": ("src/web/url.cpp", '#include "web/url.h"\n#include "shell/app.h"\n',
                              'src/web/url.cpp:2: includes "shell/app.h": src/shell/ is above '
                              "src/web/"),
            "the bottom reaching up": ("src/base/result.h", '#include "web/url.h"\n',
                                       'src/base/result.h:1: includes "web/url.h": src/web/ is '
                                       "above src/base/"),
            "the backend from the shell core": (
                "src/shell/window.h", '#include "shell/gtk/backend.h"\n',
                'src/shell/window.h:1: includes "shell/gtk/backend.h": src/shell/gtk/ is above '
                "src/shell/"),
            "a source in no row": ("src/plugins/opener.cpp", '#include "web/url.h"\n',
                                   "src/plugins/opener.cpp: in no row of the layer table"),
        }
        for name, (path, text, expected) in cases.items():
            with self.subTest(name):
                status, errors = self.run_tree(CLEAN, changes={path: text})
                self.assertEqual(status, 1)
                self.assertEqual(errors.splitlines(), [expected])

    def test_a_folder_the_table_does_not_name_is_no_layer(self):
        status, errors = self.run_tree(CLEAN, changes={
            "src/plugins/opener.h": "#pragma once\n",
            "src/shell/app.h": '#include "web/url.h"\n#include "plugins/opener.h"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(errors.splitlines(), [
            "src/plugins/opener.h: in no row of the layer table",
            'src/shell/app.h:2: includes "plugins/opener.h", whose folder is in no row of the '
            "layer table"])

    def test_the_order_is_the_tables(self):
        swapped = ("src/base/", "src/shell/", "src/web/", "src/shell/gtk/", "src/main.cpp")
        status, errors = self.run_tree(CLEAN, layers=swapped)
        self.assertEqual(status, 1)
        self.assertIn('src/shell/app.h:1: includes "web/url.h": src/web/ is above src/shell/',
                      errors.splitlines())

    def test_a_table_that_names_nothing_fails(self):
        tree = Tree("# Notes\n\n## Layers and targets\n\nNone yet.\n", CLEAN)
        try:
            status, errors = tree.check()
        finally:
            tree.remove()
        self.assertEqual(status, 1)
        self.assertIn("the layer table names no folder under src/", errors)


class ThisTree(unittest.TestCase):
    def test_an_upward_include_added_to_a_copy_of_this_tree_fails(self):
        root = tempfile.mkdtemp(prefix="layers-")
        try:
            shutil.copy(os.path.join(ROOT, "HACKING.md"), root)
            shutil.copytree(os.path.join(ROOT, "src"), os.path.join(root, "src"))
            check = [sys.executable, os.path.join(ROOT, "tools", "check_layers.py"), "--root", root]
            self.assertEqual(subprocess.run(check, capture_output=True).returncode, 0)
            gate = os.path.join(root, "src", "context", "command_gate.cpp")
            with open(gate, "a", encoding="utf-8") as handle:
                handle.write('#include "shell/app.h"\n')
            result = subprocess.run(check, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn('src/context/command_gate.cpp', result.stderr)
            self.assertIn('includes "shell/app.h": src/shell/ is above src/context/',
                          result.stderr)
        finally:
            shutil.rmtree(root)


if __name__ == "__main__":
    if ROOT is None:
        sys.exit("usage: check_layers_test.py SOURCE_ROOT")
    unittest.main()
