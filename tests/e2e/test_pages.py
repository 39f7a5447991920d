"""What the main web view loads and what its pages see: the start page on the local origin,
which leads on to the home page, and the user agent that replaces the engine's own."""
from harness import config
from harness.case import AppTestCase

USER_AGENT = "VostrelDesktop/2.0 (macOS; WebView)"


class StartPageTest(AppTestCase):
    def test_start_page_comes_from_the_local_origin_and_leads_home(self):
        app = self.launch("report_home", hold_home=True)
        held = self.service.wait_request("/fr/rooms", timeout=30)
        # The service never served the start page: its first request is the home page itself,
        # asked for by a page of another site (the engine says "none" when the shell loads a
        # URL itself), while the window already shows.
        self.assertEqual([r["target"] for r in self.service.requests()], ["/fr/rooms"])
        self.assertEqual(held["headers"].get("sec-fetch-site"), "cross-site")
        self.main_window(app)
        self.service.release_home()

        home = self.wait_home(app)
        self.assertEqual(home["href"], config.service_origin() + "/fr/rooms")
        self.assertEqual(home["historyLength"], 1, "the start page leaves no history entry")
        self.assertTrue(home["hasInternals"], "the shell's page script runs in the home page")


class UserAgentTest(AppTestCase):
    def test_pages_and_requests_see_exactly_the_shells_user_agent(self):
        app = self.launch("report_home")
        home = self.wait_home(app)
        self.assertEqual(home["userAgent"], USER_AGENT)
        self.assertEqual(len(home["userAgent"]), 35)
        requests = self.service.requests()
        self.assertGreaterEqual(len(requests), 3, "home page, its scripts and the report")
        for request in requests:
            with self.subTest(request["target"]):
                self.assertEqual(request["headers"].get("user-agent"), USER_AGENT)
