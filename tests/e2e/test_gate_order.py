"""The gate decides before a call's arguments are read: a command that the access table refuses
gets its refusal whatever its arguments hold, and only an admitted call has its arguments read,
within their limits. Arguments too large to be carried are judged the same way: the refusal of
a refused command, the limit's text for an admitted one."""
from harness.case import AppTestCase

REFUSED = ["open_vostrel_home", "plugin:opener|open_path", "no_such_command"]
ADMITTED = "plugin:app|version"
# Arguments past a limit, and what an admitted command gets for them.
PAST_LIMITS = {
    "200 levels": "IPC payload nests deeper than 128 levels",
    "17 MiB": "IPC payload exceeds the 16 MiB limit",
    "17 MiB of bytes": "IPC payload exceeds the 16 MiB limit",
}


def failure(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


class GateOrderTest(AppTestCase):
    def test_refusal_comes_before_the_arguments_limit(self):
        app = self.launch("gate_order")
        self.wait_home(app)
        outcomes = self.service.wait_report("gate-order")["outcomes"]
        for arguments, limit_text in PAST_LIMITS.items():
            for command in REFUSED:
                with self.subTest(arguments=arguments, command=command):
                    self.assertEqual(outcomes[arguments][command],
                                     failure("Command %s not allowed by ACL" % command))
            with self.subTest(arguments=arguments, command=ADMITTED):
                self.assertEqual(outcomes[arguments][ADMITTED], failure(limit_text))
        self.assertEqual(outcomes["plain"][ADMITTED], {"settled": True, "ok": True,
                                                       "value": "0.2.2"})
        self.assertTrue(app.running(), app.stderr())
