"""Desktop notifications as pages meet them: the notification page script's `Notification`
(its permission, read-only, and what `new Notification` sends), and what reaches a notification
service on the session's bus. The service is e2e-notify-server (built beside e2e-xtool), which
owns org.freedesktop.Notifications on the test's private bus and records every Notify call."""
import json
import os
import select

from harness import config
from harness.case import AppTestCase
from harness.sandbox import kill_group, start_process

IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
CHANNELS_REFUSED = "notification channels are not supported on Linux"


class NotificationService:
    """The recording service on the sandbox's bus, from start until stop."""

    def __init__(self, sandbox, artifacts):
        self.sandbox = sandbox
        self.record = os.path.join(artifacts, "notifications.jsonl")
        self.log = os.path.join(artifacts, "notify-server.log")
        self.process = None

    def start(self):
        program = os.path.join(os.path.dirname(config.XTOOL), "e2e-notify-server")
        with open(self.log, "ab") as log:
            self.process = start_process([program, self.record], env=self.sandbox.environment(),
                                         stdin=open(os.devnull, "rb"), stdout=-1, stderr=log)
        if not select.select([self.process.stdout], [], [], 20)[0]:
            self.stop()
            raise AssertionError("the notification service did not start")
        line = self.process.stdout.readline().decode().strip()
        if line != "ready":
            self.stop()
            raise AssertionError("the notification service did not own its name: %r" % line)
        return self

    def stop(self):
        kill_group(self.process)
        if self.process is not None and self.process.stdout is not None:
            self.process.stdout.close()
        self.process = None

    def clear(self):
        try:
            os.remove(self.record)
        except FileNotFoundError:
            pass

    def notifications(self):
        try:
            with open(self.record) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


class NotificationTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.notifications = NotificationService(cls.sandbox, cls.artifacts).start()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.notifications.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.notifications.clear()

    def test_permission_reads_default_then_granted_and_cannot_be_assigned(self):
        app = self.launch("notify_permission")
        self.wait_home(app)
        report = self.service.wait_report("notify-permission")
        # "default" until the load-time answer has arrived, then "granted", and nothing else.
        # The answer usually comes before the test service's first page script can look (its
        # scripts are fetched first), so the first reading may already be the answer.
        self.assertIn(report["seen"], (["default", "granted"], ["granted"]))
        self.assertEqual(report["assignment"], {"name": "Error", "message": "Readonly property"})
        self.assertEqual(report["afterAssignment"], "granted")
        self.assertTrue(report["enumerable"])
        self.assertTrue(report["hasGetter"])
        self.assertEqual(report["requested"], {"settled": True, "ok": True, "value": "granted"})
        self.assertEqual(report["afterRequest"], "granted")
        self.assertEqual(self.notifications.notifications(), [], "asking shows nothing")

    def test_new_notification_reaches_the_desktop_service(self):
        app = self.launch("notify_show")
        self.wait_home(app)
        report = self.service.wait_report("notify-shown")
        self.assertEqual(report["constructed"], {"isNotification": True})
        self.assertTrue(report["frozen"], "the page's options object is frozen")
        self.assertEqual(report["options"], {"body": "b", "title": "t"})
        self.assertEqual(report["direct"], {"settled": True, "ok": True, "value": None})
        self.assertEqual(report["channel"], {"settled": True, "ok": False, "type": "string",
                                             "error": CHANNELS_REFUSED})

        self.service.wait_for(lambda: len(self.notifications.notifications()) >= 2, 10,
                              "two notifications at the service")
        found = self.notifications.notifications()
        self.assertEqual(len(found), 2)
        # The two calls run side by side on the runtime: in either order.
        by_summary = {n["summary"]: n for n in found}
        self.assertEqual(sorted(by_summary), ["Réunion « équipe »", "t"])
        for summary, body in (("t", "b"), ("Réunion « équipe »", "à 10 h\nsalle 2")):
            with self.subTest(summary):
                self.assertEqual(by_summary[summary], {
                    "app_name": "Vostrel",
                    "replaces_id": 0,
                    "app_icon": IDENTIFIER,
                    "summary": summary,
                    "body": body,
                    "actions": [],
                    "hints": {"desktop-entry": IDENTIFIER},
                    "expire_timeout": -1,
                })


class NoNotificationServiceTest(AppTestCase):
    """A session bus that nobody serves notifications on: the hand-over still succeeds, and the
    page's call answers null, as it does whatever the desktop finally shows."""

    def test_notify_answers_null_without_a_service(self):
        app = self.launch("notify_show")
        self.wait_home(app)
        report = self.service.wait_report("notify-shown")
        self.assertEqual(report["constructed"], {"isNotification": True})
        self.assertEqual(report["direct"], {"settled": True, "ok": True, "value": None})
        self.assertTrue(app.running(), "the application goes on")
