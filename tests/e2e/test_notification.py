"""Desktop notifications as pages meet them: the notification page script's `Notification`
(its permission, read-only, and what `new Notification` sends), and what reaches a notification
service on the session's bus. The service is e2e-notify-server (built beside e2e-xtool), which
owns org.freedesktop.Notifications on the test's private bus and records every Notify call."""

import time

from harness.case import AppTestCase
from harness.recorder import RecordingService

IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
CHANNELS_REFUSED = "notification channels are not supported on Linux"


def notification_service(case):
    """e2e-notify-server, which records every Notify call."""
    return RecordingService(case.sandbox, case.artifacts, "e2e-notify-server",
                            "notifications.jsonl", "notification service")


class NotificationTest(AppTestCase):
    class_helpers = {"notifications": notification_service}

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
            ("Rappel <b>demain</b>",
             "&lt;a href=\"https://evil.example/\"&gt;ici&lt;/a&gt; &amp; "
             "&lt;img src=\"x.png\"&gt;"),
            ("Vostrel", "corps seul"),
        ])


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
