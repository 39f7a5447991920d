"""The gate and routing decide before a call's arguments are read: a command that the access
table refuses gets its refusal whatever its arguments hold, an admitted one that no plug-in or
no command takes gets its routing text, and only a command that is found has its arguments
read, within their limits. Arguments too large to be carried are judged the same way."""
from harness.case import AppTestCase

REFUSED = ["open_vostrel_home", "plugin:opener|open_path", "no_such_command"]
# Admitted, and what routing answers for them.
UNROUTED = {
    "plugin:__channel__|fetch": "plugin __channel__ not found",
    "plugin:tray|new": "Command new not found",
    "plugin:opener|reveal_item_in_dir": "Command reveal_item_in_dir not found",
}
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
    def test_refusal_and_routing_come_before_the_arguments_limit(self):
        app = self.launch("gate_order")
        self.wait_home(app)
        outcomes = self.service.wait_report("gate-order")["outcomes"]
        for arguments, limit_text in PAST_LIMITS.items():
            for command in REFUSED:
                with self.subTest(arguments=arguments, command=command):
                    self.assertEqual(outcomes[arguments][command],
                                     failure("Command %s not allowed by ACL" % command))
            for command, routing_text in UNROUTED.items():
                with self.subTest(arguments=arguments, command=command):
                    self.assertEqual(outcomes[arguments][command], failure(routing_text))
            with self.subTest(arguments=arguments, command=ADMITTED):
                self.assertEqual(outcomes[arguments][ADMITTED], failure(limit_text))
        self.assertEqual(outcomes["plain"][ADMITTED], {"settled": True, "ok": True,
                                                       "value": "0.2.2"})
        self.assertTrue(app.running(), app.stderr())
