"""The tray as a desktop panel meets it. e2e-sni-watcher (built beside e2e-xtool) owns
org.kde.StatusNotifierWatcher on the test's private bus, so the application's indicator
registers as a StatusNotifierItem there; the test then reads the item and its exported menu
over D-Bus as a panel would, and chooses menu items by sending the menu's "clicked" events."""
import os
import re
import stat
import subprocess
import sys
import time

from harness import config
from harness.case import AppTestCase
from harness.recorder import RecordingService
from harness.sandbox import kill_group, start_process

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
SUPPORT_PAGE = "https://support.localhost/"  # the test build's support host, as a root URL
MENU = ["Open Vostrel", "Support", "Quit Vostrel"]


# -- GVariant text, as gdbus prints its replies ---------------------------------------------
_TOKEN = re.compile(r"""\s*(?:
    (?P<string>'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*")
  | (?P<number>0x[0-9a-fA-F]+|-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<type>@[a-z{}()]+)
  | (?P<punct>[()\[\]{}<>,:])
)""", re.X)
_TYPE_WORDS = {"byte", "int16", "uint16", "int32", "uint32", "int64", "uint64", "handle",
               "double", "objectpath", "signature", "boolean", "string"}
_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", "'": "'", '"': '"', "a": "\a",
            "b": "\b", "f": "\f", "v": "\v"}


def _unquote(text):
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            nxt = body[i + 1]
            if nxt == "u":
                out.append(chr(int(body[i + 2:i + 6], 16)))
                i += 6
                continue
            if nxt == "U":
                out.append(chr(int(body[i + 2:i + 10], 16)))
                i += 10
                continue
            out.append(_ESCAPES.get(nxt, nxt))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def parse_gvariant(text):
    """The Python value of a GVariant text: tuples as tuples, arrays as lists, dictionaries as
    dicts, variants as their value. Enough for the replies read here."""
    tokens, pos = [], 0
    while pos < len(text):
        if text[pos:].strip() == "":
            break
        match = _TOKEN.match(text, pos)
        if not match:
            raise ValueError("cannot read GVariant text at %r" % text[pos:pos + 30])
        tokens.append((match.lastgroup, match.group(match.lastgroup)))
        pos = match.end()
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else (None, None)

    def take(expected=None):
        token = peek()
        if expected is not None and token[1] != expected:
            raise ValueError("expected %r, found %r" % (expected, token[1]))
        at[0] += 1
        return token

    def items(close):
        values = []
        while peek()[1] != close:
            values.append(value())
            if peek()[1] == ",":
                take(",")
        take(close)
        return values

    def value():
        kind, text = take()
        if kind == "type":
            return value()
        if kind == "word" and text in _TYPE_WORDS:
            return value()
        if kind == "string":
            return _unquote(text)
        if kind == "number":
            return int(text, 0) if re.fullmatch(r"-?\d+|0x[0-9a-fA-F]+", text) else float(text)
        if kind == "word":
            if text in ("true", "false"):
                return text == "true"
            if text == "nothing":
                return None
            if text == "just":
                return value()
            raise ValueError("unknown word %r" % text)
        if text == "(":
            return tuple(items(")"))
        if text == "[":
            return items("]")
        if text == "<":
            inner = value()
            take(">")
            return inner
        if text == "{":
            result = {}
            while peek()[1] != "}":
                key = value()
                take(":" if peek()[1] == ":" else ",")
                result[key] = value()
                if peek()[1] == ",":
                    take(",")
            take("}")
            return result
        raise ValueError("unexpected %r" % text)

    parsed = value()
    if at[0] != len(tokens):
        raise ValueError("text after the value: %r" % (tokens[at[0]:],))
    return parsed


# -- the panel's side -----------------------------------------------------------------------
def sni_watcher(case):
    """e2e-sni-watcher, a panel's side of the tray, which records every registered item."""
    return RecordingService(case.sandbox, case.artifacts, "e2e-sni-watcher",
                            "sni-registrations.jsonl", "watcher")


class TrayTest(AppTestCase):
    class_helpers = {"watcher": sni_watcher}

    def setUp(self):
        super().setUp()
        self.watcher.clear()

    # -- D-Bus, as a panel asks -------------------------------------------------------------
    def gdbus(self, destination, path, method, *args):
        """The reply of one call, its arguments in GVariant text ("--" lets "-1" through)."""
        argv = ["gdbus", "call", "--address", self.sandbox.bus_address, "--dest", destination,
                "--object-path", path, "--method", method, "--"] + list(args)
        done = subprocess.run(argv, env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(done.returncode, 0, "%s: %s" % (method, done.stderr.decode()))
        return parse_gvariant(done.stdout.decode())

    def registered_item(self, app):
        """(bus name, object path) of the one item that the application registered."""
        found = self.service.wait_for(lambda: self.watcher.records(), 30,
                                      "the tray's registration with the watcher")
        if not app.running():
            self.fail("the application ended: %s" % app.stderr())
        self.assertEqual(len(found), 1, found)
        sender, service = found[0]["sender"], found[0]["service"]
        # An item names itself by its object path on its own connection, or by a bus name.
        return (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")

    def item_properties(self, item):
        (properties,) = self.gdbus(item[0], item[1], "org.freedesktop.DBus.Properties.GetAll",
                                   "org.kde.StatusNotifierItem")
        return properties

    def menu_layout(self, item, menu_path):
        _revision, layout = self.gdbus(item[0], menu_path, "com.canonical.dbusmenu.GetLayout",
                                      "0", "-1", "[]")
        return layout

    def choose(self, item, menu_path, label):
        """Sends the "clicked" event of the menu item captioned `label`, as a panel does."""
        _, _, children = self.menu_layout(item, menu_path)
        ids = {child[1].get("label"): child[0] for child in children}
        self.assertIn(label, ids, ids)
        self.gdbus(item[0], menu_path, "com.canonical.dbusmenu.Event", str(ids[label]),
                   "'clicked'", "<int32 0>", "uint32 %d" % int(time.time()))

    def started(self, scenario="report_home"):
        app = self.launch(scenario)
        self.wait_home(app)
        item = self.registered_item(app)
        return app, item, self.item_properties(item)["Menu"]

    # -- the tests --------------------------------------------------------------------------
    def test_the_entry_and_its_menu_as_a_panel_reads_them(self):
        app, item, _ = self.started()
        properties = self.item_properties(item)
        self.assertEqual(properties["Id"], "vostrel-tray")
        self.assertEqual(properties["Title"], "Vostrel", "the tooltip is the item's title")
        self.assertEqual(properties["Status"], "Active")
        self.assertEqual(properties["Category"], "ApplicationStatus")

        # The application's icon, by name, in a folder of the user's runtime directory that is
        # the user's alone.
        runtime = self.sandbox.environment()["XDG_RUNTIME_DIR"]
        self.assertEqual(properties["IconThemePath"], os.path.join(runtime, IDENTIFIER))
        self.assertEqual(properties["IconName"], IDENTIFIER)
        self.assertEqual(stat.S_IMODE(os.stat(properties["IconThemePath"]).st_mode), 0o700)
        icon = os.path.join(properties["IconThemePath"], IDENTIFIER + ".png")
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        try:
            from gen_context import decode_png
        finally:
            sys.path.pop(0)
        with open(icon, "rb") as written, open(os.path.join(ROOT, "icons", "icon.png"), "rb") as f:
            self.assertTrue(decode_png(written.read()) == decode_png(f.read()),
                            "the entry shows the application's icon, pixel for pixel")

        root_id, root, children = self.menu_layout(item, properties["Menu"])
        self.assertEqual(root_id, 0)
        self.assertEqual(root.get("children-display"), "submenu")
        self.assertEqual([child[1].get("label") for child in children], MENU)
        for child_id, child, grandchildren in children:
            with self.subTest(child.get("label")):
                # dbusmenu leaves out properties at their defaults: enabled, visible, a plain
                # item, no shortcut, no submenu.
                self.assertTrue(child.get("enabled", True))
                self.assertTrue(child.get("visible", True))
                self.assertEqual(child.get("type", "standard"), "standard")
                self.assertNotIn("shortcut", child)
                self.assertNotIn("children-display", child)
                self.assertEqual(grandchildren, [])
        self.assertTrue(app.running())

    def test_support_opens_the_support_root_in_the_browser(self):
        app, item, menu = self.started()
        self.choose(item, menu, "Support")
        opened = self.service.wait_for(lambda: self.sandbox.opened_urls(), 15,
                                       "xdg-open started")
        self.assertEqual(opened, [[SUPPORT_PAGE]])
        time.sleep(0.5)
        self.assertTrue(app.running())
        self.assertEqual(len(self.service.reports("home")), 1, "the main window stays where it is")

    def test_open_sends_the_main_window_home_from_another_page(self):
        app, item, menu = self.started("tray_leave_home")
        self.service.wait_report("page", where=lambda r: r["path"] == "/fr/elsewhere")
        self.choose(item, menu, "Open Vostrel")
        self.service.wait_for(lambda: len(self.service.reports("home")) >= 2, 20,
                              "the home page loaded again")
        again = self.service.reports("home")[-1]
        self.assertEqual(again["href"], config.service_origin() + "/fr/rooms")
        self.assertTrue(again["returned"], "loaded over the other page, in the same tab")
        self.assertTrue(app.running())
        self.assertEqual(self.sandbox.opened_urls(), [])

    def test_quit_ends_the_application_with_status_0(self):
        app, item, menu = self.started()
        self.choose(item, menu, "Quit Vostrel")
        self.assertEqual(app.wait(20), 0, app.stderr())

    def test_closing_the_main_window_ends_the_application_although_the_entry_exists(self):
        app, item, _ = self.started()
        self.x11.close(self.main_window(app))
        self.assertEqual(app.wait(20), 0, app.stderr())


class NoWatcherTrayTest(AppTestCase):
    """A desktop whose panel runs no StatusNotifierItem watcher: the entry takes the form the
    toolkit allows there, a status icon, which docks in the panel's X11 system tray when it has
    one (e2e-xtool's tray manager, which records the dock request), and the application runs on
    as before."""

    def tray_manager(self):
        """e2e-xtool's system tray on the test's display, once it manages the tray."""
        manager = start_process([config.XTOOL, "tray-manager", "40"],
                                env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(kill_group, manager)
        line = manager.stdout.readline().decode().strip()
        if line != "managing":  # the manager ended: its error is all it wrote
            self.fail("the tray manager did not start: " + manager.stderr.read().decode())
        return manager

    def assert_docked(self, manager):
        """The first icon's dock request, which the manager prints (or gives up on)."""
        line = manager.stdout.readline().decode().strip()
        if not line:  # the manager ended without a request
            self.fail("no dock request: " + manager.stderr.read().decode())
        self.assertRegex(line, r"^dock 0x[0-9a-f]+$")

    def test_the_application_runs_on_without_a_watcher(self):
        app = self.launch("report_home")
        self.wait_home(app)
        main = self.main_window(app)
        # The indicator gives up waiting for a watcher within seconds and falls back to a
        # status icon; the application must outlive that by far.
        time.sleep(15)
        self.assertTrue(app.running(), app.stderr())
        # The icon is where the status icon looks for it.
        icon = os.path.join(self.sandbox.environment()["XDG_RUNTIME_DIR"], IDENTIFIER,
                            IDENTIFIER + ".png")
        self.assertTrue(os.path.isfile(icon), icon)
        self.x11.close(main)
        self.assertEqual(app.wait(20), 0, app.stderr())

    def test_the_status_icon_docks_in_the_system_tray_of_the_panel(self):
        manager = self.tray_manager()
        app = self.launch("report_home")
        self.wait_home(app)
        self.assert_docked(manager)
        self.assertTrue(app.running(), app.stderr())

    def test_the_status_icon_docks_in_a_system_tray_that_comes_after_the_start(self):
        app = self.launch("report_home")
        self.wait_home(app)
        # Long after the indicator fell back, with no tray to show a status icon in.
        time.sleep(8)
        manager = self.tray_manager()
        self.assert_docked(manager)
        self.assertTrue(app.running(), app.stderr())
