"""Desktop notifications as pages meet them: the notification page script's `Notification`
(its permission, read-only, and what `new Notification` sends), what reaches a notification
service on the session's bus, and what a click on a notification does. The service is
e2e-notify-server (built beside e2e-xtool), which owns org.freedesktop.Notifications on the
test's private bus, records every Notify call and says ActionInvoked when the test clicks."""

import subprocess
import time

from harness.case import AppTestCase
from harness.recorder import RecordingService

IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
CHANNELS_REFUSED = "notification channels are not supported on Linux"
SERVICE_PATH = "/org/freedesktop/Notifications"
# The page API's markup-laden texts (notify_native), trimmed.
MARKUP_TITLE = "Rappel <b>demain</b>"
MARKUP_BODY = "<a href=\"https://evil.example/\">ici</a> & <img src=\"x.png\">"


def notification_service(case):
    """e2e-notify-server, which records every Notify call and reads bodies as markup."""
    return RecordingService(case.sandbox, case.artifacts, "e2e-notify-server",
                            "notifications.jsonl", "notification service")


def plain_notification_service(case):
    """e2e-notify-server as a server that shows bodies as plain text (no "body-markup")."""
    return RecordingService(case.sandbox, case.artifacts, "e2e-notify-server",
                            "notifications.jsonl", "notification service", ["--plain"])


def without_id(record):
    return {key: value for key, value in record.items() if key != "id"}


class NotificationCase(AppTestCase):
    """A class whose recording service (its class_helpers' "notifications") starts each test
    with no record."""

    def setUp(self):
        super().setUp()
        self.notifications.clear()


class NotificationTest(NotificationCase):
    class_helpers = {"notifications": notification_service}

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
        self.assertEqual(self.notifications.records(), [], "asking shows nothing")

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

        self.service.wait_for(lambda: len(self.notifications.records()) >= 2, 10,
                              "two notifications at the service")
        found = self.notifications.records()
        self.assertEqual(len(found), 2)
        # The two calls run side by side on the runtime: in either order.
        by_summary = {n["summary"]: n for n in found}
        self.assertEqual(sorted(by_summary), ["Réunion « équipe »", "t"])
        for summary, body in (("t", "b"), ("Réunion « équipe »", "à 10 h\nsalle 2")):
            with self.subTest(summary):
                # Named after the application, with its icon and desktop entry; the one
                # action is the click on the notification itself, no button.
                self.assertEqual(without_id(by_summary[summary]), {
                    "app_name": "Vostrel",
                    "replaces_id": 0,
                    "app_icon": IDENTIFIER,
                    "summary": summary,
                    "body": body,
                    "actions": ["default", "Vostrel"],
                    "hints": {"desktop-entry": IDENTIFIER},
                    "expire_timeout": -1,
                })

    def test_a_click_on_the_notification_brings_the_main_window_forward(self):
        app = self.launch("notify_show")
        self.wait_home(app)
        main = self.main_window(app)
        self.service.wait_for(lambda: len(self.notifications.records()) >= 2, 10,
                              "two notifications at the service")
        shown = self.notifications.records()[0]["id"]
        self.x11.unfocus()
        self.assertNotEqual(self.x11.focused(), main)

        # What is no click on a notification of the application's leaves the focus where it is.
        cases = [
            ("another program says the server's signal",
             lambda: self.emit_action_invoked(shown, "default")),
            ("another action of the notification", lambda: self.click(shown, "other")),
            ("an id the server never gave it", lambda: self.click(shown + 100, "default")),
        ]
        for name, act in cases:
            with self.subTest(name):
                act()
                time.sleep(1.0)  # the click below comes within this
                self.assertNotEqual(self.x11.focused(), main)

        self.click(shown, "default")
        self.service.wait_for(lambda: self.x11.focused() == main, 10,
                              "the main window has the focus")
        self.assertTrue(app.running())

    # -- clicks, as the server and as another program on the bus say them -------------------
    def bus(self, *argv):
        done = subprocess.run(["gdbus"] + list(argv[:1]) + ["--address", self.sandbox.bus_address]
                              + list(argv[1:]), env=self.sandbox.environment(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def click(self, notification, action):
        """The server says ActionInvoked(notification, action), as on a user's click."""
        self.bus("call", "--dest", "org.freedesktop.Notifications", "--object-path", SERVICE_PATH,
                 "--method", "fr.vostrel.tests.NotificationClicks.InvokeAction", "--",
                 "uint32 %d" % notification, "'%s'" % action)

    def emit_action_invoked(self, notification, action):
        """The same signal, sent by this test's own connection instead of the server's."""
        self.bus("emit", "--object-path", SERVICE_PATH, "--signal",
                 "org.freedesktop.Notifications.ActionInvoked", "--",
                 "uint32 %d" % notification, "'%s'" % action)

    def test_the_page_api_shows_its_texts_as_text(self):
        app = self.launch("notify_native")
        self.wait_home(app)
        answers = self.service.wait_report("native-shown")["answers"]
        self.assertEqual(answers, [{"settled": True, "ok": True, "value": None}] * 3)

        # Two notifications: the texts trimmed, an empty title replaced, blanks alone dropped.
        # The server reads bodies as markup, so the body's markup comes escaped; the summary is
        # plain text to every server and comes as written.
        self.service.wait_for(lambda: len(self.notifications.records()) >= 2, 10,
                              "two notifications at the service")
        time.sleep(0.5)  # a third one would have come by now
        found = sorted(((n["summary"], n["body"]) for n in self.notifications.records()))
        self.assertEqual(found, [
            (MARKUP_TITLE,
             "&lt;a href=\"https://evil.example/\"&gt;ici&lt;/a&gt; &amp; "
             "&lt;img src=\"x.png\"&gt;"),
            ("Vostrel", "corps seul"),
        ])


class PlainTextServiceTest(NotificationCase):
    """A server that does not read bodies as markup shows them as they come: the body goes to it
    as written, not escaped."""
    class_helpers = {"notifications": plain_notification_service}

    def test_the_body_goes_as_written(self):
        app = self.launch("notify_native")
        self.wait_home(app)
        self.service.wait_report("native-shown")
        self.service.wait_for(lambda: len(self.notifications.records()) >= 2, 10,
                              "two notifications at the service")
        found = sorted(((n["summary"], n["body"]) for n in self.notifications.records()))
        self.assertEqual(found, [(MARKUP_TITLE, MARKUP_BODY), ("Vostrel", "corps seul")])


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
