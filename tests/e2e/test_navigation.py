"""Sign-in hand-off from the main window: navigations and new windows of the sign-in flow go to
the default browser (the recording xdg-open) while the web view stays where it is; other new
windows open as plain windows of their own."""
import time
import urllib.parse

from harness import config
from harness.case import AppTestCase


class SignInNavigationTest(AppTestCase):
    def test_sign_in_navigations_go_to_the_default_browser_and_the_view_stays(self):
        origin = config.service_origin()
        app = self.launch("signin_navigation")
        self.wait_home(app)
        still = self.service.wait_report("still-here")
        self.assertEqual(still["href"], origin + "/fr/rooms")

        # One start of xdg-open per navigation, with the URL as its only argument, normalised.
        self.service.wait_for(lambda: len(self.sandbox.opened_urls()) >= 3, 10,
                              "three starts of xdg-open")
        self.assertEqual(self.sandbox.opened_urls(), [
            [origin + "/fr/sign-in?system_oauth=1"],
            ["http://localhost/Fr/OAuth-Browser/google"],
            [origin + "/fr/sign-up?safari_oauth=1"],
        ])
        for path in ("/fr/sign-in", "/fr/sign-up"):
            with self.subTest(path):
                self.assertEqual([r for r in self.service.requests(path) if r["query"]], [],
                                 "the view never loaded a page of the sign-in flow")

        # A sign-in page without a marker is an ordinary page: the view loads it.
        page = self.service.wait_report("page", where=lambda r: r["path"] == "/fr/sign-in")
        self.assertEqual(page["href"], origin + "/fr/sign-in")
        self.assertEqual(len(self.sandbox.opened_urls()), 3)


class SignInFramesTest(AppTestCase):
    def test_only_the_services_own_frames_send_the_user_to_the_browser(self):
        origin = config.service_origin()
        app = self.launch("signin_frames")
        self.wait_home(app)
        self.service.wait_for(lambda: len(self.service.reports("foreign-frame")) >= 7,
                              20, "seven foreign frames")
        self.service.wait_report("own-frame")
        self.service.wait_report("still-here", timeout=30)
        time.sleep(0.5)
        # The service's own frame goes to the browser; the foreign frames' navigations, by
        # script, with no Referer, by a form and by a child frame, plain http, another port,
        # user information or the www host, are cancelled and open nothing.
        self.assertEqual(self.sandbox.opened_urls(), [[origin + "/fr/oauth-browser/google?f=own"]])
        for path in ("/fr/oauth-browser/google", "/fr/oauth-browser", "/fr/sign-in"):
            with self.subTest(path):
                self.assertEqual(self.service.requests(path), [], "no frame loaded the page")
        self.assertTrue(app.running())


class NewWindowTest(AppTestCase):
    def test_window_open_sends_sign_in_away_and_opens_other_pages_in_plain_windows(self):
        origin = config.service_origin()
        app = self.launch("window_open")
        self.wait_home(app)
        main = self.main_window(app)
        main_geometry = self.x11.geometry(main)
        centre = (main_geometry[2] // 2, main_geometry[3] // 2)
        time.sleep(0.5)  # let the page paint its button before it is clicked

        # A sign-in URL: the default browser gets it, no window opens, the page gets null.
        self.x11.click(main, *centre)
        opened = self.service.wait_report("opened-sign-in")
        self.assertTrue(opened["isNull"], "no window opens for a sign-in URL")
        self.service.wait_for(lambda: self.sandbox.opened_urls(), 10, "a start of xdg-open")
        self.assertEqual(self.sandbox.opened_urls(),
                         [[origin + "/fr/oauth-browser/google?from=window-open"]])
        self.assertEqual(self.service.requests("/fr/oauth-browser/google"), [])
        self.assertEqual(self.x11.windows(pid=app.pid), [main])

        # Any other URL opens in a plain window of its own, related to the main web view and
        # placed and sized as the page asked.
        self.x11.click(main, *centre)
        self.assertFalse(self.service.wait_report("opened-sized")["isNull"])
        sized = self.service.wait_report("popup", where=lambda r: r["href"].endswith("?sized"))
        self.assertTrue(sized["hasOpener"], "the new window is related to the main web view")
        windows = self.x11.wait_windows(2, pid=app.pid)
        self.assertEqual(len(windows), 2)
        sized_window = (set(windows) - {main}).pop()
        self.assertEqual(self.x11.geometry(sized_window), (100, 50, 640, 480))

        # Without window features the new window stands over the main window, with its size.
        self.x11.click(main, *centre)
        self.assertFalse(self.service.wait_report("opened-plain")["isNull"])
        plain = self.service.wait_report("popup", where=lambda r: r["href"].endswith("/popup"))
        self.assertEqual(plain["href"], origin + "/run/popup")
        windows = self.x11.wait_windows(3, pid=app.pid)
        self.assertEqual(len(windows), 3)
        plain_window = (set(windows) - {main, sized_window}).pop()
        self.assertEqual(self.x11.geometry(plain_window), main_geometry)

        still = self.service.wait_report("still-here")
        self.assertEqual(still["href"], origin + "/fr/rooms", "the main view stays on its page")
        self.assertEqual(self.x11.geometry(main), main_geometry)
        self.assertEqual(len(self.sandbox.opened_urls()), 1, "only the sign-in URL went out")


# Every way a starting document has to the hand-off: by itself (location.href, or a link with
# rel=noreferrer), location.replace, its top window, a meta refresh, a form POST, then
# window.open on a real click and a real click on a link with a blank target.
WAYS = ("navigation", "replace", "top", "refresh", "form", "open", "blank")
SERVICE_STARTS = list(WAYS)

# (row, where the home page puts the starter, launches expected). The service's own documents
# start the hand-off every way, Referer or not; any other document no way.
STARTER_ROWS = [
    ("service page", {"place": "top"}, SERVICE_STARTS),
    ("service page, Referrer-Policy no-referrer",
     {"place": "top", "settings": {"referrer-policy": "no-referrer"}}, SERVICE_STARTS),
    ("service page, noreferrer attributes", {"place": "top", "settings": {"mode": "attribute"}},
     SERVICE_STARTS),
    ("foreign top page reached from the service", {"place": "top", "foreign": True}, []),
    ("foreign top page, Referrer-Policy no-referrer",
     {"place": "top", "foreign": True, "settings": {"referrer-policy": "no-referrer"}}, []),
    ("foreign iframe", {"place": "frame", "foreign": True}, []),
    ("foreign iframe, noreferrer attributes",
     {"place": "frame", "foreign": True, "settings": {"mode": "attribute"}}, []),
    ("about:blank made by a foreign frame", {"place": "nest", "kind": "blank"}, []),
    ("srcdoc made by a foreign frame", {"place": "nest", "kind": "srcdoc"}, []),
    ("blob: made by a foreign frame", {"place": "nest", "kind": "blob"}, []),
    ("data: made by a foreign frame", {"place": "nest", "kind": "data"}, []),
    ("CSP-sandboxed service page in a foreign frame", {"place": "nest", "kind": "csp"}, []),
    ("foreign frame through a service redirect dropping the Referer",
     {"place": "frame", "foreign": True, "settings": {"via": "redirect"}}, []),
    ("sandboxed iframe of a service page", {"place": "sandboxed"}, []),
    ("sandboxed srcdoc in the service page", {"place": "sandboxed", "kind": "srcdoc"}, []),
    ("CSP-sandboxed service page in the service page",
     {"place": "frame", "settings": {"csp-sandbox": ""}}, []),
]


class SignInStartersTest(AppTestCase):
    def run_row(self, app, row, redirect):
        mine = lambda r: r.get("row") == row  # noqa: E731
        self.service.wait_report("starter-clicks", timeout=30, where=mine)
        main = self.main_window(app)
        width, height = self.x11.geometry(main)[2:]
        time.sleep(0.5)  # let the starter paint its button
        self.x11.click(main, width // 2, height // 2)
        time.sleep(0.7)
        if redirect:
            # A window.open whose first address is no sign-in page (a redirect's) may show a
            # plain window over the main one before its load is cancelled; it goes before the
            # second click.
            time.sleep(1.5)
            for window in set(self.x11.windows(pid=app.pid)) - {main}:
                self.x11.close(window)
            deadline = time.monotonic() + 10
            while self.x11.windows(pid=app.pid) != [main] and time.monotonic() < deadline:
                time.sleep(0.2)
            time.sleep(0.3)
        self.x11.click(main, width // 2, height // 2)
        if redirect:
            # The plain window that the redirect's window.open made, its load cancelled, may
            # still take the second click: the row holds without it.
            time.sleep(2)
        else:
            self.service.wait_report("starter-done", where=mine)
        time.sleep(0.8)

    def test_only_the_services_own_documents_start_the_hand_off_on_every_path(self):
        outcomes = []
        for row, place, expected in STARTER_ROWS:
            with self.subTest(row):
                self.sandbox.clear_opened_urls()
                settings = dict(place.get("settings", {}), row=row)
                self.service.share("row", dict(place, settings=settings))
                app = self.launch("signin_starters")
                launched = []
                try:
                    self.wait_home(app)
                    self.run_row(app, row, place.get("settings", {}).get("via") == "redirect")
                    self.assertTrue(app.running(), app.stderr())
                finally:
                    # A second start would only hand its URLs to the one still running.
                    app.stop()
                    for argv in self.sandbox.opened_urls():
                        query = urllib.parse.parse_qs(urllib.parse.urlsplit(argv[-1]).query)
                        launched.append((query.get("row", ["?"])[0], query.get("way", ["?"])[0]))
                    outcomes.append((row, len(launched)))
                self.assertEqual(sorted(launched), sorted((row, way) for way in expected))
                self.assertEqual(self.service.requests("/fr/oauth-browser/google"), [],
                                 "no sign-in page loads in the view")
        print("\nlaunches per starting document:")
        for row, count in outcomes:
            print("  %-62s %d" % (row, count))
