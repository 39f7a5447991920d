"""The IPC channel tried as an attacker would: the internal object exists only in documents of
the main window whose origin a grant could admit; a page reaches native code through nothing
else; what a page sends cannot stall or crash the application; sign-in addresses of other
schemes open nothing; plain windows are plain."""
import errno
import threading
import time
import unittest

from harness import config
from harness.case import AppTestCase
from harness.service import _Handler, _Server, _Server6

INTERNALS_KEYS = ["invoke", "events", "dispatchEvent"]
DEEP = "IPC payload nests deeper than 128 levels"
LARGE = "IPC payload exceeds the 16 MiB limit"
DEV_PORT = 3000


def refused(text):
    return {"settled": True, "ok": False, "type": "string", "error": text}


VERSION = {"settled": True, "ok": True, "value": "0.2.2"}


class ChannelTest(AppTestCase):
    def probe(self, origin):
        return self.service.wait_report("probe", where=lambda r: r["origin"] == origin)

    def assert_no_channel(self, probe):
        self.assertFalse(probe["hasInternals"], probe)
        self.assertEqual(probe["shellGlobals"], [], "no global of the shell in this document")
        self.assertEqual(probe["planted"], [], "nothing read or wrote a key through the page")
        self.assertFalse(probe["direct"]["settled"] and probe["direct"]["ok"], probe["direct"])

    def open_popup_by_click(self, app):
        """Waits for the home page, clicks the button in the middle of the main window for real
        (a user gesture, so the page may open a window) and checks the page got a window.
        Answers the main window."""
        self.wait_home(app)
        main = self.main_window(app)
        _, _, width, height = self.x11.geometry(main)
        time.sleep(0.5)  # let the page paint its button before it is clicked
        self.x11.click(main, width // 2, height // 2)
        self.assertFalse(self.service.wait_report("opened")["isNull"])
        return main

    def test_service_page_calls_and_nothing_it_can_read_holds_a_key(self):
        app = self.launch("channel_probe")
        self.wait_home(app)
        probe = self.probe(config.service_origin())
        self.assertTrue(probe["hasInternals"])
        self.assertEqual(probe["internalsKeys"], INTERNALS_KEYS)
        self.assertEqual(sorted(probe["shellGlobals"]),
                         ["__VOSTREL_DESKTOP__", "__VOSTREL_INTERNALS__",
                          "__VOSTREL_OAUTH_DESKTOP_CALLBACK_SUFFIX"])
        self.assertEqual(probe["version"], VERSION)
        self.assertEqual(probe["planted"], [])
        # The channel has no address of its own that a page could fetch.
        self.assertFalse(probe["direct"]["settled"] and probe["direct"]["ok"], probe["direct"])

    def test_cross_origin_isolated_service_page_still_calls(self):
        # Such a page moves to a process of its own, under a new page id.
        app = self.launch("channel_isolated_hop")
        self.wait_home(app)
        probe = self.service.wait_report(
            "probe", where=lambda r: r["href"].endswith("/run/channel_probe?isolated"))
        self.assertTrue(probe["hasInternals"], probe)
        self.assertEqual(probe["version"], VERSION)

    def test_foreign_page_in_the_main_window_gets_no_internal_object(self):
        app = self.launch("channel_foreign_top")
        self.wait_home(app)
        self.assert_no_channel(self.probe(config.foreign_origin()))
        self.assertTrue(app.running())

    def test_floods_from_a_foreign_frame_and_payloads_past_the_limits(self):
        app = self.launch("channel_flood")
        self.wait_home(app)
        frame = self.service.wait_report("flood-frame", 90)
        self.assertEqual(frame["ownInternals"], "undefined")
        self.assertEqual(frame["topInternals"], "SecurityError")
        self.assertTrue(all(not (o["settled"] and o["ok"]) for o in frame["outcomes"]), frame)

        flood = self.service.wait_report("flood", 90)
        self.assertEqual(flood["versions"], [VERSION] * 40, "every call answered meanwhile")
        self.assertTrue(flood["deepestEmit"]["settled"], flood["deepestEmit"])
        self.assertFalse(flood["deepestEmit"]["ok"], flood["deepestEmit"])
        self.assertEqual(flood["deepEmit"], refused(DEEP))
        self.assertEqual(flood["limitEmit"], {"settled": True, "ok": True, "value": None})
        self.assertEqual(flood["large"], refused(LARGE))
        self.assertEqual(flood["largeBytes"], refused(LARGE))
        self.assertEqual(flood["after"], VERSION)
        self.assertTrue(app.running(), app.stderr())

    def test_sign_in_addresses_of_other_schemes_open_nothing(self):
        app = self.launch("channel_sign_in_schemes")
        self.wait_home(app)
        self.service.wait_report("frames-sent")
        still = self.service.wait_report("still-here")
        self.assertEqual(still["href"], config.service_origin() + "/fr/rooms")
        time.sleep(0.5)
        self.assertEqual(self.sandbox.opened_urls(), [], "nothing went to the desktop")

    def test_plain_window_has_no_internal_object_and_opens_blank_links(self):
        app = self.launch("channel_plain_window")
        main = self.open_popup_by_click(app)
        probe = self.service.wait_report("plain-probe")
        self.assertFalse(probe["hasInternals"])
        self.assertEqual(probe["shellGlobals"], [])

        windows = self.x11.wait_windows(2, pid=app.pid)
        plain = (set(windows) - {main}).pop()
        _, _, width, height = self.x11.geometry(main)
        time.sleep(0.5)
        self.x11.click(plain, width // 2, height // 2)
        opened = self.service.wait_report(
            "popup", where=lambda r: r["href"].endswith("?from-plain-window"))
        self.assertFalse(opened["hasOpener"], "a _blank link implies noopener")
        self.assertEqual(len(self.x11.wait_windows(3, pid=app.pid)), 3)
        self.assertEqual(self.sandbox.opened_urls(), [])


    def test_plain_window_on_an_isolated_service_page_gets_nothing_of_the_shell(self):
        app = self.launch("channel_isolated_popup")
        self.open_popup_by_click(app)
        probe = self.service.wait_report("plain-probe", 30)
        self.assertTrue(probe["href"].endswith("/run/channel_popup?isolated"), probe)
        self.assertFalse(probe["hasInternals"], "no internal object in a plain window")
        self.assertEqual(probe["shellGlobals"], [])
        self.assertTrue(app.running(), app.stderr())

    def test_object_handed_to_a_plain_window_calls_nothing_once_its_page_is_left(self):
        app = self.launch("channel_handed")
        self.open_popup_by_click(app)
        handed = self.service.wait_report("handed", 40)
        self.assertEqual(handed["before"], VERSION, "while its page is shown, it calls")
        self.assertTrue(handed["openedBefore"]["ok"], handed)
        self.assertTrue(handed["foreign"], "the main window went on to a foreign page")
        for outcome in (handed["after"], handed["afterEmit"]):
            self.assertFalse(outcome["settled"] and outcome["ok"], handed)
        time.sleep(0.5)
        self.assertEqual(self.sandbox.opened_urls(),
                         [[config.service_origin() + "/handed-while-shown"]],
                         "nothing called once the page was left")
        self.assertTrue(app.running(), app.stderr())


class DevelopmentOriginTest(AppTestCase):
    """A local program listening on the development port: granted in a build configured for
    development only."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dev_servers = []
        for server_class, host in ((_Server, "127.0.0.1"), (_Server6, "::1")):
            try:
                server = server_class((host, DEV_PORT), _Handler)
            except OSError as error:
                if cls.dev_servers and error.errno != errno.EADDRINUSE:
                    break  # no IPv6 loopback here: IPv4 serves "localhost"
                cls.tearDownClass()
                raise unittest.SkipTest("port %d is not free on loopback: %s" % (DEV_PORT, error))
            server.service = cls.service
            threading.Thread(target=server.serve_forever, daemon=True).start()
            cls.dev_servers.append(server)

    @classmethod
    def tearDownClass(cls):
        for server in getattr(cls, "dev_servers", []):
            server.shutdown()
            server.server_close()
        super().tearDownClass()

    def dev_probe(self, binary=None):
        app = self.launch("channel_dev_origin", binary=binary)
        self.wait_home(app)
        return self.service.wait_report(
            "probe", where=lambda r: r["origin"] == "http://localhost:%d" % DEV_PORT)

    def test_admitted_in_a_development_build(self):
        probe = self.dev_probe()
        self.assertTrue(probe["hasInternals"])
        self.assertEqual(probe["version"], VERSION)

    def test_no_internal_object_in_the_shipped_build(self):
        if not config.NO_DEV_ORIGINS_APP:
            self.skipTest("no program built without development origins")
        probe = self.dev_probe(config.NO_DEV_ORIGINS_APP)
        self.assertFalse(probe["hasInternals"])
        self.assertEqual(probe["shellGlobals"], [])
        self.assertEqual(probe["planted"], [])
