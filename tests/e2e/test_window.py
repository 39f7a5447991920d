"""The main window: its title, where it opens, its inner size and its minimum size, and the icon
it hands to the window manager. The window is taller than its web view by the menu bar above
it."""
import shutil
import time

from harness import config
from harness.case import AppTestCase
from harness.sandbox import SCREEN_HEIGHT, SCREEN_WIDTH

WIDTH, HEIGHT = 1320, 860
MIN_WIDTH, MIN_HEIGHT = 960, 640
MAX_BAR = 80  # no menu bar is as tall as this
# The pictures of the window's icon, as task bars and window switchers read them from the window.
ICON_SIZES = [(256, 256), (128, 128), (64, 64), (48, 48), (32, 32), (16, 16)]


def menu_bar(window_height):
    """How much taller the window is than the web view's configured height: the menu bar."""
    return window_height - HEIGHT


class MainWindowTest(AppTestCase):
    def settled_size(self, window, expected, timeout=5.0):
        """The window's size once it equals expected or stops changing, polled for a while."""
        deadline = time.monotonic() + timeout
        size = self.x11.geometry(window)[2:]
        while size != expected and time.monotonic() < deadline:
            time.sleep(0.1)
            size = self.x11.geometry(window)[2:]
        time.sleep(0.3)  # a late correction would show now
        return self.x11.geometry(window)[2:]

    def test_opens_centred_with_its_inner_size(self):
        app = self.launch("report_home")
        self.wait_home(app)
        window = self.main_window(app)
        x, y, width, height = self.x11.geometry(window)
        self.assertEqual(width, WIDTH)
        self.assertTrue(0 < menu_bar(height) < MAX_BAR, "the window is %d high" % height)
        self.assertEqual((x, y), ((SCREEN_WIDTH - WIDTH) // 2, (SCREEN_HEIGHT - height) // 2))
        self.assertEqual(self.x11.windows(pid=app.pid), [window], "no other window opened")

        # The picture of the main window on the home page, kept as a build artifact.
        time.sleep(0.5)
        shot = self.x11.screenshot(window, self.artifact("main-window.png"))
        shutil.copyfile(shot, config.ARTIFACTS + "/main-window.png")

    def test_cannot_be_shrunk_below_its_minimum_size(self):
        app = self.launch("report_home")
        self.wait_home(app)
        window = self.main_window(app)
        bar = menu_bar(self.x11.geometry(window)[3])
        self.assertTrue(0 < bar < MAX_BAR, bar)
        # The minimum is the web view's: the window's is taller by the bar.
        min_height = MIN_HEIGHT + bar
        cases = [
            ("both below the minimum", (800, 500), (MIN_WIDTH, min_height)),
            ("width below the minimum", (900, 900), (MIN_WIDTH, 900)),
            ("height below the minimum", (1200, 300), (1200, min_height)),
            ("exactly the minimum", (MIN_WIDTH, min_height), (MIN_WIDTH, min_height)),
            ("above the minimum", (1000, 700), (1000, 700)),
        ]
        for name, requested, expected in cases:
            with self.subTest(name):
                self.x11.resize(window, *requested)
                self.assertEqual(self.settled_size(window, expected), expected)

    def test_task_bars_find_the_icon_on_the_window(self):
        app = self.launch("report_home")
        self.wait_home(app)
        window = self.main_window(app)
        self.assertEqual(self.x11.icon_sizes(window), ICON_SIZES)

        # The main window beside a task bar that shows it by that icon, kept as a build artifact.
        time.sleep(0.5)
        shot = self.x11.panel_screenshot(window, self.artifact("main-window-panel.png"))
        shutil.copyfile(shot, config.ARTIFACTS + "/main-window-panel.png")
