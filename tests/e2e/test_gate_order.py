"""The gate decides before a call's arguments are read: a command that the access table refuses
gets its refusal whatever its arguments hold, and only an admitted call has its arguments read,
within their limits."""
from harness.case import AppTestCase

REFUSED = ["open_vostrel_home", "plugin:opener|open_path", "no_such_command"]
ADMITTED = "plugin:app|version"


def failure(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


class GateOrderTest(AppTestCase):
    def test_refusal_comes_before_the_arguments_limit(self):
        app = self.launch("gate_order")
        self.wait_home(app)
        outcomes = self.service.wait_report("gate-order")["outcomes"]
        for command in REFUSED:
            with self.subTest(command):
                self.assertEqual(outcomes[command],
                                 failure("Command %s not allowed by ACL" % command))
        self.assertEqual(outcomes[ADMITTED], failure("IPC payload nests deeper than 128 levels"))
        self.assertEqual(outcomes["plain " + ADMITTED], {"settled": True, "ok": True,
                                                          "value": "0.2.2"})
