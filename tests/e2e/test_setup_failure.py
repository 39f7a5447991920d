"""A configuration without a window entry labelled "main" aborts the start-up with the setup
hook's text, before any window or page."""
import signal

from harness import config
from harness.case import AppTestCase

SETUP_FAILURE = "Failed to setup app: error encountered during setup hook: window not found"


class SetupFailureTest(AppTestCase):
    def test_configuration_without_main_window_aborts_with_the_setup_text(self):
        app = self.launch("report_home", binary=config.SETUP_FAILURE_APP)
        self.assertEqual(app.wait(30), -signal.SIGABRT, app.stderr())
        self.assertIn(SETUP_FAILURE, app.stderr())
        self.assertEqual(self.x11.windows(pid=app.pid), [], "no window opened")
        self.assertEqual(self.service.requests(), [], "no page was loaded")
