"""Hostile pages: documents that leave while calls and events are on their way. No document
hears what was meant for the one before it."""
from harness import config
from harness.case import AppTestCase

VERSION = {"settled": True, "ok": True, "value": "0.2.2"}
EMITTED = {"settled": True, "ok": True, "value": None}


class LeavingDocumentTest(AppTestCase):
    """Documents that leave with calls in flight and events on their way."""

    def leave_for(self, next_url):
        self.service.share("next", next_url)
        app = self.launch("hostile_leave")
        self.wait_home(app)
        leaving = self.service.wait_report("leaving")
        self.assertGreater(leaving["heard"], 0, "the pings went round before the page left")
        return app, self.service.wait_report("next", 90)

    def test_same_origin_next_document_hears_only_its_own_events(self):
        app, nxt = self.leave_for(config.service_origin() + "/run/hostile_next")
        self.assertTrue(nxt["admitted"], nxt)
        self.assertEqual(nxt["version"], VERSION)
        self.assertEqual(nxt["ownEmit"], EMITTED)
        self.assertEqual((nxt["heardCount"], nxt["heard"]),
                         (1, [{"event": "hostile-other", "payload": "for me"}]),
                         "nothing meant for the document before")
        self.assertTrue(app.running(), app.stderr())
