"""The standard menu bar of the main window, as GTK exports it on the session bus: its items by
their labels, and what choosing them does in the real engine."""
import subprocess
import time

from harness import config
from harness.case import AppTestCase
from harness.sandbox import kill_group, start_process
from test_tray import parse_gvariant

BUS_NAME = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
APP_PATH = "/fr/vostrel/desktop"
MENUBAR_PATH = APP_PATH + "/menus/menubar"

# The bar's menus in order, each with its items' labels and the actions they run.
EXPECTED_MENUS = [
    ("Vostrel", [("About Vostrel", "app.about"), ("Quit Vostrel", "app.quit")]),
    ("File", [("Close Window", "win.close")]),
    ("Edit", [("Undo", "win.undo"), ("Redo", "win.redo"), ("Cut", "win.cut"),
              ("Copy", "win.copy"), ("Paste", "win.paste"), ("Select All", "win.select-all")]),
    ("View", [("Full Screen", "win.fullscreen")]),
    ("Window", [("Minimize", "win.minimize")]),
    ("Help", []),
]


class MenuBarTest(AppTestCase):
    # -- D-Bus, as a desktop's global menu reads it ------------------------------------------
    def gdbus(self, path, method, *args):
        argv = ["gdbus", "call", "--address", self.sandbox.bus_address, "--dest", BUS_NAME,
                "--object-path", path, "--method", method, "--"] + list(args)
        done = subprocess.run(argv, env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(done.returncode, 0, "%s: %s" % (method, done.stderr.decode()))
        return parse_gvariant(done.stdout.decode())

    def menus(self):
        """The exported menu bar as [(label, [(item label, action)])], every group read."""
        groups, asked, wanted = {}, set(), [0]
        while wanted:
            asked.update(wanted)
            (found,) = self.gdbus(MENUBAR_PATH, "org.gtk.Menus.Start",
                                  "[%s]" % ", ".join("uint32 %d" % g for g in wanted))
            wanted = []
            for group, menu, items in found:
                groups[(group, menu)] = items
                for item in items:
                    link = item.get(":submenu") or item.get(":section")
                    if link and link[0] not in asked and link[0] not in wanted:
                        wanted.append(link[0])

        def entries(key):
            out = []
            for item in groups.get(key, []):  # an empty menu is not sent
                if ":section" in item:
                    out += entries(tuple(item[":section"]))
                else:
                    out.append(item)
            return out

        return [(item["label"], [(entry["label"], entry.get("action"))
                                 for entry in entries(tuple(item[":submenu"]))])
                for item in entries((0, 0))]

    def window_path(self):
        """The object path of the main window's own actions (win.*)."""
        xml = subprocess.run(
            ["gdbus", "introspect", "--address", self.sandbox.bus_address, "--dest", BUS_NAME,
             "--object-path", APP_PATH + "/window"], env=self.sandbox.environment(),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20).stdout.decode()
        ids = [line.split()[1] for line in xml.splitlines() if line.strip().startswith("node ")
               and line.split()[1].isdigit()]
        self.assertEqual(len(ids), 1, xml)
        return APP_PATH + "/window/" + ids[0]

    def activate(self, path, action):
        self.gdbus(path, "org.gtk.Actions.Activate", "'%s'" % action, "[]", "{}")

    def clipboard(self):
        done = subprocess.run([config.XTOOL, "clipboard"], env=self.sandbox.environment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=10)
        return done.stdout.decode() if done.returncode == 0 else None

    def started(self, scenario="report_home"):
        app = self.launch(scenario)
        self.wait_home(app)
        self.main_window(app)
        return app

    # -- the tests --------------------------------------------------------------------------
    def test_the_bar_has_the_standard_menus_and_items(self):
        self.started()
        menus = self.menus()
        self.assertEqual([label for label, _ in menus], [label for label, _ in EXPECTED_MENUS])
        for (label, items), (_, expected) in zip(menus, EXPECTED_MENUS):
            with self.subTest(label):
                self.assertEqual(items, expected)
        # Every item's action exists where it is looked for.
        (app_actions,) = self.gdbus(APP_PATH, "org.gtk.Actions.List")
        (win_actions,) = self.gdbus(self.window_path(), "org.gtk.Actions.List")
        for _, items in EXPECTED_MENUS:
            for label, action in items:
                scope, _, name = action.partition(".")
                with self.subTest(label):
                    self.assertIn(name, app_actions if scope == "app" else win_actions)

    def test_select_all_then_copy_puts_the_page_text_on_the_clipboard(self):
        self.started("menu_text")
        self.assertIsNone(self.clipboard(), "the clipboard starts empty")
        window = self.window_path()
        self.activate(window, "select-all")
        self.activate(window, "copy")
        deadline = time.monotonic() + 10
        text = self.clipboard()
        while text is None and time.monotonic() < deadline:
            time.sleep(0.2)
            text = self.clipboard()
        self.assertEqual((text or "").strip(), "Copied from the menu bar")

    def test_quit_ends_the_application_with_status_0(self):
        cases = [("the menu's item", lambda app: self.activate(APP_PATH, "quit")),
                 ("its key", lambda app: self.key(app, "ctrl+q"))]
        for name, choose in cases:
            with self.subTest(name):
                app = self.started()
                choose(app)
                self.assertEqual(app.wait(20), 0, app.stderr())

    def key(self, app, keys):
        """Keys typed on the focused main window, as real input."""
        window = self.main_window(app)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)],
                       env=self.sandbox.environment(), timeout=10, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys],  # real input (XTEST)
                       env=self.sandbox.environment(), timeout=10, check=True)


class AccessibilityBus:
    """The session's accessibility bus (at-spi-bus-launcher and the registry it starts), from
    start until stop; `call` asks it as a screen reader does."""

    def __init__(self, case):
        self.sandbox = case.sandbox
        self.process = None
        self.address = None

    def call(self, address, destination, path, method, *args):
        argv = ["gdbus", "call", "--address", address, "--dest", destination, "--object-path",
                path, "--method", method, "--"] + list(args)
        done = subprocess.run(argv, env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if done.returncode != 0:
            raise AssertionError("%s: %s" % (method, done.stderr.decode()))
        return parse_gvariant(done.stdout.decode())

    def start(self):
        self.process = start_process(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                     env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while self.address is None:
            try:
                (self.address,) = self.call(self.sandbox.bus_address, "org.a11y.Bus",
                                            "/org/a11y/bus", "org.a11y.Bus.GetAddress")
            except AssertionError:
                if time.monotonic() > deadline:
                    self.stop()
                    raise
                time.sleep(0.2)
        return self

    def stop(self):
        kill_group(self.process)

    def ask(self, node, method, *args):
        (value,) = self.call(self.address, node[0], node[1], method, *args)
        return value

    def name(self, node):
        return self.ask(node, "org.freedesktop.DBus.Properties.Get", "'org.a11y.atspi.Accessible'",
                        "'Name'")

    def children(self, node):
        return [tuple(child) for child in self.ask(node, "org.a11y.atspi.Accessible.GetChildren")]

    def toplevels(self):
        """Every application's windows, as (node, name)."""
        root = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        return [(window, self.name(window)) for app in self.children(root)
                for window in self.children(app)]

    def texts(self, node):
        """The names of a window's accessible objects, depth first."""
        out = [self.name(node)]
        for child in self.children(node):
            out += self.texts(child)
        return out


class AboutBoxTest(AppTestCase):
    class_helpers = {"a11y": AccessibilityBus}

    def test_about_shows_the_package_name_and_version(self):
        app = self.launch("report_home", extra_env={"NO_AT_BRIDGE": "0"})
        self.wait_home(app)
        self.main_window(app)
        done = subprocess.run(
            ["gdbus", "call", "--address", self.sandbox.bus_address, "--dest", BUS_NAME,
             "--object-path", APP_PATH, "--method", "org.gtk.Actions.Activate", "--", "'about'",
             "[]", "{}"], env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.x11.wait_windows(1, 20, name="About Vostrel", pid=app.pid)

        deadline = time.monotonic() + 20
        about = []
        while not about and time.monotonic() < deadline:
            about = [node for node, name in self.a11y.toplevels() if name == "About Vostrel"]
            time.sleep(0.2)
        self.assertEqual(len(about), 1, "the about box on the accessibility bus")
        texts = self.a11y.texts(about[0])
        self.assertIn("Vostrel", texts)
        self.assertIn("0.2.2", texts)
