"""The shell's window, web-view and path command families as a page of the service in the main
window meets them: what the window says of itself, and the maximize toggle seen on the screen."""
import os
import time

from harness.case import AppTestCase
from harness.sandbox import SCREEN_HEIGHT, SCREEN_WIDTH

WIDTH, HEIGHT = 1320, 860


def resolved(value):
    return {"settled": True, "ok": True, "value": value}


def rejected(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


class WindowQueriesTest(AppTestCase):
    def test_the_main_window_answers_its_queries(self):
        app = self.launch("wincmd_queries")
        self.wait_home(app)
        outcomes = self.service.wait_report("wincmd-queries")["outcomes"]
        # The window is taller than its web view by the menu bar above the view.
        window_height = self.x11.geometry(self.main_window(app))[3]
        bar = window_height - HEIGHT
        self.assertGreater(bar, 0)
        x = (SCREEN_WIDTH - WIDTH) // 2
        y = (SCREEN_HEIGHT - window_height) // 2 + bar
        screen = {"position": {"x": 0, "y": 0},
                  "size": {"width": SCREEN_WIDTH, "height": SCREEN_HEIGHT}}
        expected = {
            # What the page sees of its viewport.
            "plugin:window|inner_size": resolved({"width": WIDTH, "height": HEIGHT}),
            # No window manager draws a frame around it here: the window with its bar.
            "plugin:window|outer_size": resolved({"width": WIDTH, "height": window_height}),
            "plugin:window|inner_position": resolved({"x": x, "y": y}),
            "plugin:window|title": resolved("Vostrel"),
            "plugin:window|is_resizable": resolved(True),
            "plugin:window|is_maximized": resolved(False),
            "plugin:window|is_visible": resolved(True),
            "plugin:window|scale_factor": resolved(1.0),
            "plugin:window|theme": resolved("light"),
            "plugin:window|get_all_windows": resolved(["main"]),
            "plugin:window|title@no-such-window": rejected("window not found"),
            "plugin:window|activity_name": rejected(
                "activity_name has no meaning on Linux: it names an Android activity"),
            "plugin:webview|get_all_webviews": resolved([{"label": "main", "windowLabel": "main"}]),
            "plugin:webview|webview_size": resolved({"width": WIDTH, "height": HEIGHT}),
            "plugin:path|join": resolved("/srv/b/c.txt"),
            "plugin:path|resolve_directory": resolved(
                os.path.join(self.sandbox.root, "home", "Downloads")),
            "plugin:menu|new": rejected("Command new not found"),
        }
        for command, outcome in expected.items():
            with self.subTest(command):
                self.assertEqual(outcomes[command], outcome)

        # The one screen of the X server, with nothing taken from it.
        monitors = outcomes["plugin:window|available_monitors"]
        self.assertTrue(monitors["ok"], monitors)
        self.assertEqual(len(monitors["value"]), 1)
        monitor = monitors["value"][0]
        self.assertEqual({k: monitor[k] for k in ("position", "size", "workArea", "scaleFactor")},
                         dict(screen, workArea=screen, scaleFactor=1.0))
        self.assertIsInstance(monitor["name"], str)
        self.assertEqual(outcomes["plugin:window|current_monitor"], resolved(monitor))
        self.assertEqual(outcomes["plugin:window|monitor_from_point"], resolved(monitor))


class InternalToggleMaximizeTest(AppTestCase):
    def click(self, window):
        x, y, width, height = self.x11.geometry(window)
        self.x11.click(window, width // 2, height // 2)

    def test_maximizes_the_window_and_gives_it_back(self):
        app = self.launch("wincmd_maximize")
        self.wait_home(app)
        window = self.main_window(app)
        height = self.x11.geometry(window)[3]
        bar = height - HEIGHT  # the menu bar above the web view
        self.assertGreater(bar, 0)
        before = ((SCREEN_WIDTH - WIDTH) // 2, (SCREEN_HEIGHT - height) // 2, WIDTH, height)
        self.assertEqual(self.x11.settled_geometry(window, before), before)
        time.sleep(0.5)  # let the page paint its button before it is clicked

        self.click(window)
        self.assertEqual(self.service.wait_report("toggled-1")["outcome"], resolved(None))
        full = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
        self.assertEqual(self.x11.settled_geometry(window, full), full)
        self.click(window)
        state = self.service.wait_report("state-1")
        self.assertEqual(state["maximized"], resolved(True))
        self.assertEqual(state["innerSize"],
                         resolved({"width": SCREEN_WIDTH, "height": SCREEN_HEIGHT - bar}))

        self.click(window)
        self.assertEqual(self.service.wait_report("toggled-2")["outcome"], resolved(None))
        self.assertEqual(self.x11.settled_geometry(window, before), before)
        self.click(window)
        state = self.service.wait_report("state-2")
        self.assertEqual(state["maximized"], resolved(False))
        self.assertEqual(state["innerSize"], resolved({"width": WIDTH, "height": HEIGHT}))


class DevtoolsToggleTest(AppTestCase):
    def test_opens_the_inspector_and_closes_it_again(self):
        app = self.launch("wincmd_devtools")
        self.wait_home(app)
        window = self.main_window(app)
        time.sleep(0.5)  # let the page paint its button before it is clicked
        centre = (WIDTH // 2, 100)  # above where the docked inspector opens

        # The inspector opens docked in the main window and takes part of the page's viewport.
        self.x11.click(window, *centre)
        opened = self.service.wait_report("devtools-1")
        self.assertEqual(opened["outcome"], resolved(None))
        self.assertEqual(opened["before"], HEIGHT)
        self.assertLess(opened["after"], HEIGHT)
        self.assertEqual(self.x11.windows(pid=app.pid), [window], "no window of its own")

        self.x11.click(window, *centre)
        closed = self.service.wait_report("devtools-2")
        self.assertEqual(closed["outcome"], resolved(None))
        self.assertEqual(closed["after"], HEIGHT, "the page has its whole viewport back")
