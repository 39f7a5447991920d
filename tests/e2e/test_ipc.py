"""The IPC channel as pages meet it: the gate's texts for a page of an admitted origin, refusal
for a page of an origin that no grant names, and silence for a call with a wrong invoke key."""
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

    def test_page_of_an_origin_without_grant_is_refused(self):
        app = self.launch("ipc_foreign_hop")
        self.wait_home(app)
        report = self.service.wait_report("ipc-outcomes")
        self.assertEqual(report["origin"], config.foreign_origin())
        self.assert_refused(report["outcomes"], REFUSED + [ADMITTED, VERSION, UNANSWERED])

    def test_call_with_a_wrong_invoke_key_gets_no_answer(self):
        app = self.launch("ipc_wrong_key")
        self.wait_home(app)
        report = self.service.wait_report("wrong-key")
        direct = report["direct"]
        # No answer the page can read: the request stays pending or fails as a network error.
        self.assertFalse(direct["settled"] and direct["ok"], direct)
        if direct["settled"]:
            self.assertEqual(direct["type"], "object")
            self.assertIn("TypeError", direct["error"])
        # The call did not run; the same call through the shell's object did, and is answered.
        self.assertEqual(report["viaShell"], {"settled": True, "ok": True, "value": None})
        self.assertEqual(report["heard"], ["through the shell"])
        stderr = app.stderr()
        self.assertNotIn(report["wrongKey"], stderr, "the wrong key is never shown")
        self.assertEqual(len([line for line in stderr.splitlines() if "invoke key" in line]), 1,
                         stderr)
