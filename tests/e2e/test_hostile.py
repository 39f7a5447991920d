"""Hostile pages: an admitted page that sends what it should not, and documents that leave while
calls and events are on their way. A page is answered with a refusal or not at all, never has a
command run for another caller, and no document hears what was meant for the one before it."""
import os
import re

from harness import config
from harness.case import AppTestCase

LARGE = "IPC payload exceeds the 16 MiB limit"
DEEP = "IPC payload nests deeper than 128 levels"
VERSION = {"settled": True, "ok": True, "value": "0.2.2"}
EMITTED = {"settled": True, "ok": True, "value": None}
# The invoke key: 20 characters of Z85 after its name in the web process's settings.
KEY_IN_SETTINGS = re.compile(rb"invoke-key\x00+([0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20})\x00")


def refused(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


def not_allowed(command):
    return refused("Command %s not allowed by ACL" % command)


PAGE = os.sysconf("SC_PAGE_SIZE")
# Bit 63 of a page's entry in /proc/PID/pagemap: the page is in memory. Of each little-endian
# 8-byte entry, the last byte holds it.
PRESENT = bytes(1 if b & 0x80 else 0 for b in range(256))


def resident_runs(pagemap, start, end):
    """The address ranges of [start, end) whose pages are in memory."""
    runs = []
    step = 1 << 17  # pages a read
    for first in range(start // PAGE, end // PAGE, step):
        count = min(step, end // PAGE - first)
        pagemap.seek(first * 8)
        present = pagemap.read(count * 8)[7::8].translate(PRESENT)
        at = present.find(1)
        while at != -1:
            stop = present.find(0, at)
            stop = len(present) if stop == -1 else stop
            run = ((first + at) * PAGE, (first + stop) * PAGE)
            if runs and runs[-1][1] == run[0]:
                run = (runs.pop()[0], run[1])
            runs.append(run)
            at = present.find(1, stop)
    return runs


def process_keys(pids):
    """The invoke keys found in the writable memory of the given processes.

    Only pages already in memory are read: the engine reserves tens of GiB of address space
    (writable, mostly never touched), and reading through /proc/PID/mem would fault every page of
    it in, which takes the machine's memory and gets the application killed."""
    keys = set()
    chunk, overlap = 1 << 24, 64
    for pid in pids:
        try:
            with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as mem, \
                    open("/proc/%d/pagemap" % pid, "rb", 0) as pagemap:
                for line in maps:
                    fields = line.split()
                    if not fields[1].startswith("rw"):
                        continue
                    start, end = (int(x, 16) for x in fields[0].split("-"))
                    for run_start, run_end in resident_runs(pagemap, start, end):
                        at = run_start
                        while at < run_end:
                            try:
                                mem.seek(at)
                                data = mem.read(min(chunk + overlap, run_end - at))
                            except (OSError, OverflowError, ValueError):
                                break
                            keys.update(m.group(1).decode()
                                        for m in KEY_IN_SETTINGS.finditer(data))
                            at += chunk
        except OSError:
            continue
    return keys


class HostileCallsTest(AppTestCase):
    def launch_and_read_key(self):
        app = self.launch("report_home")
        self.wait_home(app)
        keys = process_keys(app.tree())
        app.stop()
        return keys

    def test_malformed_calls_get_refusals_and_the_channel_holds(self):
        # A real key of an earlier launch where this machine lets the test read it from the
        # web process; a key of the same form otherwise.
        found = self.launch_and_read_key()
        stale = found.pop() if len(found) == 1 else "0rr91x.:Ub$+/m^nB&]w"
        self.service.share("stale-key", stale)
        app = self.launch("hostile_calls")
        self.wait_home(app, 90)
        outcomes = self.service.wait_report("hostile-calls")["outcomes"]
        self.assertNotIn("failed", outcomes)
        self.assertNotIn(stale, process_keys(app.tree()), "every launch has a key of its own")

        self.assertEqual(outcomes["tampered"], {
            "assign": "TypeError", "remove": "TypeError", "redefine": "TypeError",
            "invoke": "TypeError", "emit": "TypeError", "prototype": "TypeError", "same": True})
        missing_event = refused("invalid args `event` for command `plugin:event|emit`: "
                                "command plugin:event|emit missing required key event")
        not_integer_handler = refused("invalid args `handler` for command `listen`: "
                                      "expected an integer")
        cases = {
            # Built-ins that the page replaced after the internal object was made.
            "replacedBuiltins": VERSION,
            "replacedBuiltinsEmit": EMITTED,
            "replacedPromise": VERSION,
            # The page's own toJSON decides the text; it is read as JSON all the same.
            "objectToJson": missing_event,
            "arrayToJsonThrows": refused("Error: toJSON refused"),
            "getterThrows": refused("Error: getter refused"),
            # Names of the wrong type are written as text and meet the gate.
            "numberCommand": not_allowed("42"),
            "nullCommand": not_allowed("null"),
            "symbolCommand": not_allowed("Symbol(plugin:app|version)"),
            "throwingCommand": refused("Error: no name"),
            "nulInCommand": not_allowed("plugin:app|version\u0000tail"),
            # A name that has no UTF-8 form is refused as it is, never cut to one that has.
            "loneSurrogateCommand": refused("IPC command name is not well-formed text"),
            # Arguments of the wrong types.
            "numberArgs": missing_event,
            "stringArgs": missing_event,
            "arrayArgs": missing_event,
            "functionArgs": missing_event,
            "bigintArgs": refused("TypeError: JSON.stringify cannot serialize BigInt."),
            "cyclicArgs": refused("TypeError: JSON.stringify cannot serialize cyclic structures."),
            "numberEvent": refused("invalid args `event` for command `plugin:event|emit`: "
                                   "invalid type: integer `7`, expected a string"),
            "listenStringHandler": not_integer_handler,
            "listenFractionHandler": not_integer_handler,
            "listenHugeHandler": not_integer_handler,
            "unlistenStringId": refused(
                "invalid args `eventId` for command `unlisten`: expected an integer"),
            "emitToObjectTarget": refused(
                "invalid args `target` for command `emit_to`: expected a label"),
            "float64Bytes": VERSION,
            "dataViewBytes": refused(
                "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit "
                "expected a value for key event but the IPC call used a bytes payload"),
            # Sizes are counted in bytes of the JSON text, both sides of the channel.
            "atLimit": EMITTED,
            "pastLimit": refused(LARGE),
            "atLimitTwoByte": EMITTED,
            "pastLimitTwoByte": refused(LARGE),
            "bytesAtLimit": VERSION,
            # The command name is held to the same limit as the payload.
            "hugeCommand": refused(LARGE),
            "deepArrayArgs": refused(DEEP),
            "deepObjectPayload": refused(DEEP),
            "deepThroughToJson": refused(DEEP),
            # A key of an earlier launch is only text: it opens nothing.
            "staleKeyKnown": True,
            "staleInArgs": VERSION,
            "staleAsCommand": not_allowed(stale),
            "staleInCommand": not_allowed(stale + "|plugin:app|version"),
            "staleAsEvent": refused("Event name must include only alphanumeric characters, "
                                    "`-`, `/`, `:` and `_`."),
            "staleAsBytes": VERSION,
            "staleRefusedCommand": not_allowed("plugin:window|close"),
            "after": VERSION,
        }
        for name, expected in cases.items():
            with self.subTest(name):
                self.assertEqual(outcomes.get(name), expected)
        self.assertTrue(app.running(), app.stderr())


def ui_kib(app, field):
    with open("/proc/%d/status" % app.process.pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class FloodTest(AppTestCase):
    def test_calls_at_the_limit_made_at_once_are_all_answered_a_few_at_a_time(self):
        # The web process lets 64 MiB of a page's calls be in flight; the rest wait there. The UI
        # process took in every call at once before (about 15 MiB more for each one of 64 calls at
        # the limit, most of which were not answered within two minutes; with more of them, the
        # machine's memory).
        app = self.launch("hostile_flood")
        self.service.wait_report("flood-ready", 60)
        before = ui_kib(app, "VmRSS")
        self.service.share("flood-go", True)
        flood = self.service.wait_report("flood", 250)
        self.assertEqual(flood["flood"], [EMITTED] * 24)
        self.assertEqual(flood["after"], VERSION)
        self.assertLess(ui_kib(app, "VmHWM") - before, 12 * 16 * 1024,
                        "the UI process never held half of the 24 calls")
        self.assertTrue(app.running(), app.stderr())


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

    def test_foreign_next_document_is_dispatched_nothing(self):
        foreign = config.foreign_origin()
        app, nxt = self.leave_for(foreign + "/run/hostile_next")
        self.assertEqual(nxt["origin"], foreign)
        self.assertFalse(nxt["admitted"])
        self.assertEqual((nxt["heardCount"], nxt["heard"]), (0, []),
                         "no event of the service page reached this one")
        self.assertTrue(app.running(), app.stderr())


class EventDeliveryTest(AppTestCase):
    """Events as a page's documents meet them: many listeners of one document, and a document
    shown again from the back/forward cache."""

    def test_many_listeners_of_one_document_share_one_large_payload(self):
        app = self.launch("events_many")
        self.wait_home(app)
        many = self.service.wait_report("many", 90)
        self.assertEqual(many["emitted"], EMITTED)
        self.assertEqual((many["allHeard"], many["count"], many["whole"]), (True, 128, True))
        self.assertTrue(many["oneValue"], "the document was handed the payload once")
        self.assertTrue(app.running(), app.stderr())

    def test_page_restored_by_back_hears_its_events_again(self):
        app = self.launch("events_cache")
        home = self.wait_home(app)
        self.assertEqual(home["heard"], ["before"])
        foreign = self.service.wait_report("cache-foreign")
        self.assertFalse(foreign["hasInternals"], "the foreign page in between has no channel")
        restored = self.service.wait_report("cache-restored", 30)
        self.assertEqual(restored["version"], VERSION)
        self.assertEqual(restored["emitted"], EMITTED)
        self.assertEqual(restored["heard"], ["before", "after"],
                         "its listener hears its own emit after the restore, once")
        self.assertTrue(app.running(), app.stderr())

    def test_a_pageshow_the_page_dispatches_itself_subscribes_nothing_again(self):
        # Three forged restores: the listener still hears one emit once.
        app = self.launch("events_forged_pageshow")
        home = self.wait_home(app)
        self.assertEqual(home["emitted"], EMITTED)
        self.assertEqual(home["heard"], ["once"])
        self.assertTrue(app.running(), app.stderr())
