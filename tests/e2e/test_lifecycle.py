"""How the application starts and ends: closing the main window ends it with status 0; the
one-time web-data reset clears what an earlier start left unless its marker says it is done."""
import os
import time

from harness.case import AppTestCase


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


class LifecycleTest(AppTestCase):
    def test_closing_the_main_window_ends_the_application_with_status_0(self):
        app = self.launch("report_home")
        self.wait_home(app)
        window = self.main_window(app)
        self.x11.close(window)
        self.assertEqual(app.wait(20), 0, app.stderr())
        # The engine's helper processes go with it.
        deadline = time.monotonic() + 15
        while group_alive(app.pid) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(group_alive(app.pid), "a process of the application outlived it")

    def test_without_a_display_it_ends_with_the_toolkits_reason_and_status_101(self):
        app = self.launch("report_home", extra_env={"DISPLAY": ":4711", "WAYLAND_DISPLAY": ""})
        self.assertEqual(app.wait(20), 101, app.stderr())
        self.assertEqual(app.stderr().splitlines()[-1],
                         "error while running Vostrel Desktop: cannot open display: :4711")


IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
CACHE_VERSION = "11"
NOTHING_FOUND = {"cookie": "", "stored": None}
ALL_FOUND = {"cookie": "e2e_kept=1", "stored": "yes"}


class WebDataResetTest(AppTestCase):
    def marker(self):
        return os.path.join(self.sandbox.root, "data", IDENTIFIER, "auth_ui_cache_version.txt")

    def start_and_close(self):
        """One start to the home page and its close; answers what the page found."""
        app = self.launch("webdata_probe")
        report = self.service.wait_report("webdata")
        self.wait_home(app)
        self.x11.close(self.main_window(app))
        self.assertEqual(app.wait(20), 0, app.stderr())
        return {key: report[key] for key in ("cookie", "stored")}

    def read_marker(self):
        with open(self.marker()) as f:
            return f.read()

    def test_a_start_clears_the_web_data_unless_the_marker_holds_the_version(self):
        # First start: no marker. The data is cleared (there is none yet), the marker written.
        self.assertFalse(os.path.exists(self.marker()))
        self.assertEqual(self.start_and_close(), NOTHING_FOUND)
        self.assertEqual(self.read_marker(), CACHE_VERSION)
        # A start with the marker clears nothing: the page finds what the last one left.
        self.assertEqual(self.start_and_close(), ALL_FOUND)
        self.assertEqual(self.read_marker(), CACHE_VERSION)
        # A marker of another version asks for the reset again: cleared, marker rewritten.
        with open(self.marker(), "w") as f:
            f.write("10\n")
        self.assertEqual(self.start_and_close(), NOTHING_FOUND)
        self.assertEqual(self.read_marker(), CACHE_VERSION)
        # Without a marker at all, the same.
        self.assertEqual(self.start_and_close(), ALL_FOUND)
        os.remove(self.marker())
        self.assertEqual(self.start_and_close(), NOTHING_FOUND)
        self.assertEqual(self.read_marker(), CACHE_VERSION)
