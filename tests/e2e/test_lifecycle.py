"""How the application ends: closing the main window ends it with status 0."""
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
