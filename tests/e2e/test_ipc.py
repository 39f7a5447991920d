"""The IPC channel as pages meet it: the gate's texts for a page of an admitted origin. Pages of
other origins have no channel at all (test_channel)."""
from harness import config
from harness.case import AppTestCase

REFUSED = ["open_vostrel_home", "plugin:window|close", "plugin:opener|open_path",
           "plugin:opener", "no_such_command", "plugin:no-such-plugin|run",
           "Plugin:event|listen"]
ADMITTED = "plugin:event|listen"
VERSION = "plugin:app|version"
UNANSWERED = "plugin:app|identifier"


def refusal(command):
    return "Command %s not allowed by ACL" % command


class IpcGateTest(AppTestCase):
    def assert_refused(self, outcomes, commands):
        for command in commands:
            with self.subTest(command):
                self.assertEqual(outcomes[command],
                                 {"settled": True, "ok": False, "type": "string",
                                  "error": refusal(command)})

    def test_admitted_page_gets_the_gates_texts(self):
        app = self.launch("ipc_calls")
        self.wait_home(app)
        report = self.service.wait_report("ipc-outcomes")
        self.assertEqual(report["origin"], config.service_origin())
        self.assert_refused(report["outcomes"], REFUSED)
        admitted = report["outcomes"][ADMITTED]
        self.assertTrue(admitted["ok"], admitted)
        self.assertIsInstance(admitted["value"], int, "the listener's event id")
        self.assertEqual(report["outcomes"][VERSION],
                         {"settled": True, "ok": True, "value": "0.2.2"})
        self.assertEqual(report["outcomes"][UNANSWERED],
                         {"settled": True, "ok": False, "type": "string",
                          "error": "Command identifier not found"})
