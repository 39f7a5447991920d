"""The standard menu bar of the main window, as GTK exports it on the session bus: its items by
their labels, and what choosing them does in the real engine."""
import shutil
import subprocess
import time

from harness import config
from harness.case import AppTestCase
from harness.sandbox import SCREEN_HEIGHT, SCREEN_WIDTH, kill_group, start_process
from test_tray import parse_gvariant

BUS_NAME = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
APP_PATH = "/fr/vostrel/desktop"
MENUBAR_PATH = APP_PATH + "/menus/menubar"
WIDTH, HEIGHT = 1320, 860  # the main web view's configured size

# The bar's menus in order, each with its items' labels and the actions they run. No menu is
# empty: a desktop's menu bar has none, so there is no Help.
EXPECTED_MENUS = [
    ("Vostrel", [("About Vostrel", "app.about"), ("Quit Vostrel", "app.quit")]),
    ("File", [("Close Window", "win.close")]),
    ("Edit", [("Undo", "win.undo"), ("Redo", "win.redo"), ("Cut", "win.cut"),
              ("Copy", "win.copy"), ("Paste", "win.paste"), ("Select All", "win.select-all")]),
    ("View", [("Full Screen", "win.fullscreen")]),
    ("Window", [("Minimize", "win.minimize")]),
]
ABOUT_LOGO = 128  # the side of the about box's logo, as desktops' about boxes show theirs


class MenuCase(AppTestCase):
    """What the menu's tests share: the bar and the actions as GTK exports them on the session
    bus, keys typed for real, and a plain window opened by the page."""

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

    def window_paths(self):
        """The object paths of the windows' own actions (win.*), in the order the windows were
        made (GTK numbers them from 1)."""
        xml = subprocess.run(
            ["gdbus", "introspect", "--address", self.sandbox.bus_address, "--dest", BUS_NAME,
             "--object-path", APP_PATH + "/window"], env=self.sandbox.environment(),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20).stdout.decode()
        ids = sorted(int(line.split()[1]) for line in xml.splitlines()
                     if line.strip().startswith("node ") and line.split()[1].isdigit())
        return ["%s/window/%d" % (APP_PATH, i) for i in ids]

    def window_path(self):
        """The object path of the main window's own actions, its only window's."""
        paths = self.window_paths()
        self.assertEqual(len(paths), 1, paths)
        return paths[0]

    def activate(self, path, action):
        self.gdbus(path, "org.gtk.Actions.Activate", "'%s'" % action, "[]", "{}")

    def clipboard(self):
        done = subprocess.run([config.XTOOL, "clipboard"], env=self.sandbox.environment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=10)
        return done.stdout.decode() if done.returncode == 0 else None

    def started(self, scenario="report_home", extra_env=None):
        app = self.launch(scenario, extra_env=extra_env)
        self.wait_home(app)
        self.main_window(app)
        return app

    def wait_until(self, condition, what, timeout=20.0):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail("still not so: " + what)
            time.sleep(0.2)

    def open_plain_window(self, app):
        """A plain window that the page opens on a real click; answers its X window and the
        path of its actions."""
        main = self.main_window(app)
        main_path = self.window_path()
        width, height = self.x11.geometry(main)[2:]
        time.sleep(0.5)  # let the page paint its button before it is clicked
        self.x11.click(main, width // 2, height // 2)
        self.assertFalse(self.service.wait_report("opened-plain")["isNull"])
        self.service.wait_report("popup")
        plain = (set(self.x11.wait_windows(2, pid=app.pid)) - {main}).pop()
        self.wait_until(lambda: len(self.window_paths()) == 2, "the plain window's actions")
        (plain_path,) = set(self.window_paths()) - {main_path}
        return plain, plain_path

    def key(self, app, keys, window=None):
        """Keys typed on the focused window (the main one unless named), as real input."""
        window = window or self.main_window(app)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)],
                       env=self.sandbox.environment(), timeout=10, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys],  # real input (XTEST)
                       env=self.sandbox.environment(), timeout=10, check=True)


class MenuBarTest(MenuCase):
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

    def test_close_window_closes_the_window_it_belongs_to(self):
        # A plain window goes, and the main window stays; then closing the main window ends
        # the application with status 0, as its close button does.
        cases = [("the menu's item", lambda app, window, path: self.activate(path, "close")),
                 ("its key", lambda app, window, path: self.key(app, "ctrl+w", window))]
        for name, choose in cases:
            with self.subTest(name):
                app = self.started("menu_plain_window")
                main, main_path = self.main_window(app), self.window_path()
                plain, plain_path = self.open_plain_window(app)
                choose(app, plain, plain_path)
                self.wait_until(lambda: self.x11.windows(pid=app.pid) == [main],
                                "only the main window is left")
                self.wait_until(lambda: self.window_paths() == [main_path],
                                "the plain window's actions are gone")
                self.assertTrue(app.running())
                choose(app, main, main_path)
                self.assertEqual(app.wait(20), 0, app.stderr())

    def test_full_screen_covers_the_screen_and_a_second_time_gives_the_window_back(self):
        # Xvfb has no window manager to carry out the request: the shell covers the screen
        # itself, as it maximizes.
        cases = [("the menu's item", lambda app, window: self.activate(self.window_path(),
                                                                       "fullscreen")),
                 ("its key", lambda app, window: self.key(app, "F11", window))]
        full = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
        for name, choose in cases:
            with self.subTest(name):
                app = self.started()
                try:
                    window = self.main_window(app)
                    height = self.x11.geometry(window)[3]
                    before = ((SCREEN_WIDTH - WIDTH) // 2, (SCREEN_HEIGHT - height) // 2, WIDTH,
                              height)
                    self.assertEqual(self.x11.settled_geometry(window, before), before)
                    choose(app, window)
                    self.assertEqual(self.x11.settled_geometry(window, full), full)
                    choose(app, window)
                    self.assertEqual(self.x11.settled_geometry(window, before), before)
                finally:
                    app.stop()  # the next start must not find this one on the bus

    def test_minimize_asks_the_window_manager_to_iconify_the_window(self):
        # Without a window manager nobody iconifies the window; what is seen is the request one
        # acts on: ICCCM's WM_CHANGE_STATE for this window, with IconicState (3).
        app = self.started()
        window = self.main_window(app)
        listener = start_process([config.XTOOL, "wm-request", str(window), "WM_CHANGE_STATE",
                                  "20"], env=self.sandbox.environment(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        try:
            self.assertEqual(listener.stdout.readline(), b"listening\n")
            self.activate(self.window_path(), "minimize")
            out, err = listener.communicate(timeout=30)
        finally:
            kill_group(listener)
        self.assertEqual(listener.returncode, 0, err.decode())
        self.assertEqual(out.decode().split()[0], "3")
        self.assertTrue(app.running())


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

    def image_sizes(self, node):
        """The sizes of a window's pictures (its objects of role icon or image that show one),
        depth first. GTK gives its images the role icon."""
        out = []
        if self.ask(node, "org.a11y.atspi.Accessible.GetRoleName") in ("icon", "image"):
            (width, height) = self.call(self.address, node[0], node[1],
                                        "org.a11y.atspi.Image.GetImageSize")
            if (width, height) != (-1, -1):  # an image object that shows no picture
                out.append((width, height))
        for child in self.children(node):
            out += self.image_sizes(child)
        return out

    def texts(self, node):
        """The names of a window's accessible objects, depth first."""
        out = [self.name(node)]
        for child in self.children(node):
            out += self.texts(child)
        return out


class AboutBoxTest(AppTestCase):
    class_helpers = {"a11y": AccessibilityBus}

    def test_about_shows_the_logo_and_the_package_name_and_version(self):
        app = self.launch("report_home", extra_env={"NO_AT_BRIDGE": "0"})
        self.wait_home(app)
        self.main_window(app)
        done = subprocess.run(
            ["gdbus", "call", "--address", self.sandbox.bus_address, "--dest", BUS_NAME,
             "--object-path", APP_PATH, "--method", "org.gtk.Actions.Activate", "--", "'about'",
             "[]", "{}"], env=self.sandbox.environment(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        (window,) = self.x11.wait_windows(1, 20, name="About Vostrel", pid=app.pid)

        deadline = time.monotonic() + 20
        about = []
        while not about and time.monotonic() < deadline:
            about = [node for node, name in self.a11y.toplevels() if name == "About Vostrel"]
            time.sleep(0.2)
        self.assertEqual(len(about), 1, "the about box on the accessibility bus")
        texts = self.a11y.texts(about[0])
        self.assertIn("Vostrel", texts)
        self.assertIn("0.2.2", texts)
        # Its pictures as a screen reader measures them: the logo alone.
        self.assertEqual(self.a11y.image_sizes(about[0]), [(ABOUT_LOGO, ABOUT_LOGO)])

        # The picture of the about box, kept as a build artifact beside the main window's.
        time.sleep(0.5)
        shot = self.x11.screenshot(window, self.artifact("about-box.png"))
        shutil.copyfile(shot, config.ARTIFACTS + "/about-box.png")


class PlainWindowMenuTest(MenuCase):
    class_helpers = {"a11y": AccessibilityBus}

    def test_a_plain_window_has_the_same_menu_bar(self):
        app = self.started("menu_plain_window", extra_env={"NO_AT_BRIDGE": "0"})
        main = self.main_window(app)
        plain, plain_path = self.open_plain_window(app)

        # The bar's menus, by their labels, in both windows as a screen reader finds them.
        labels = [label for label, _ in EXPECTED_MENUS]
        for title in ("Vostrel", "Vostrel test page"):
            with self.subTest(title):
                nodes = []
                deadline = time.monotonic() + 20
                while not nodes and time.monotonic() < deadline:
                    nodes = [node for node, name in self.a11y.toplevels() if name == title]
                    time.sleep(0.2)
                self.assertEqual(len(nodes), 1, "the window %r on the accessibility bus" % title)
                texts = self.a11y.texts(nodes[0])[1:]  # after the window's own name
                self.assertEqual([text for text in texts if text in labels], labels)

        # Its own actions for every window item, and the bar's room above a view of the size
        # of the main one: it opened with the main window's whole size.
        (actions,) = self.gdbus(plain_path, "org.gtk.Actions.List")
        for _, items in EXPECTED_MENUS:
            for label, action in items:
                scope, _, name = action.partition(".")
                if scope == "win":
                    with self.subTest(label):
                        self.assertIn(name, actions)
        self.assertEqual(self.x11.geometry(plain)[2:], self.x11.geometry(main)[2:])
        popup = self.service.wait_report("popup")
        self.assertEqual((popup["width"], popup["height"]), (WIDTH, HEIGHT))
