"""Deep links as the desktop delivers them: the links the application was started with are the
deep-link plug-in's current list and load their page once; a later launch with a link hands it
to the running instance, which emits it once as "deep-link://new-url" and loads its page of the
service origin in place of the current one, and ends with status 0; the installed desktop entry
makes the application the handler of vostrel:// links."""
import os
import shutil
import subprocess
import time

from harness import config
from harness.app import Program, _status_kib
from harness.case import AppTestCase

# "sso-callback" in the address: the main window loads it in place of its current page.
LINK = "vostrel://localhost/run/deeplink_landing?code=x&sso-callback=desktop#frag"
LANDING = "/run/deeplink_landing?code=x&sso-callback=desktop"
START_LINK = "vostrel://localhost/fr/rooms?from=link"
IDENTIFIER = "fr.vostrel.desktop"


class DeepLinkTest(AppTestCase):
    def listening(self, app):
        self.wait_home(app)
        return self.service.wait_report("listening")

    def second_launch(self, argv, name):
        program = Program(self.sandbox, argv, name, self.artifacts)
        self.programs.append(program)
        return program.start()

    def open_links(self, links):
        """Hands the running instance each link in an Open call of its own, as launches with
        one link each do (a link may be longer than a command line)."""
        path = os.path.join(self.sandbox.root, "links.txt")
        with open(path, "w") as f:
            f.write("\n".join(links) + "\n")
        done = subprocess.run([config.XTOOL, "open-links", IDENTIFIER, path],
                              env=self.sandbox.environment(), capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def assert_delivered_once(self, urls):
        delivered = self.service.wait_report("deep-link")
        self.assertEqual(delivered["urls"], urls)
        time.sleep(1.0)
        self.assertEqual(len(self.service.reports("deep-link")), 1, "delivered exactly once")

    def assert_landed(self, listening):
        landing = self.service.wait_report("landing")
        self.assertEqual(landing["href"], config.service_origin() + LANDING)
        self.assertEqual(landing["historyLength"], listening["historyLength"],
                         "the link's page replaced the current one")

    def test_a_start_up_link_is_the_current_list_and_is_handled_once(self):
        app = self.launch("deeplink_listen", args=[START_LINK])
        self.assertTrue(app.running())
        listening = self.service.wait_for(
            lambda: [r for r in self.service.reports("listening") if "from=link" in r["href"]],
            30, "the page loaded by the start-up link")[0]
        self.assertEqual(listening["current"], {"settled": True, "ok": True, "value": [START_LINK]})
        self.assertEqual(listening["href"], config.service_origin() + "/fr/rooms?from=link")
        time.sleep(1.5)
        loads = [r for r in self.service.requests("/fr/rooms") if r["query"] == "from=link"]
        self.assertEqual(len(loads), 1, "handled exactly once")
        self.assertEqual(self.service.reports("deep-link"), [], "nothing emitted for it")

    def test_without_links_the_current_list_is_null(self):
        app = self.launch("deeplink_listen")
        self.assertEqual(self.listening(app)["current"],
                         {"settled": True, "ok": True, "value": None})

    def test_a_second_launch_hands_its_link_to_the_running_instance(self):
        app = self.launch("deeplink_listen")
        listening = self.listening(app)
        second = self.second_launch([config.APP, LINK], "second_launch")
        self.assertEqual(second.wait(30), 0, second.stderr())
        self.assert_delivered_once([LINK])
        self.assert_landed(listening)
        self.assertTrue(app.running())

    def test_a_launch_with_other_arguments_delivers_nothing(self):
        app = self.launch("deeplink_listen")
        self.listening(app)
        second = self.second_launch([config.APP, "https://localhost/not-ours"], "not_ours")
        self.assertEqual(second.wait(30), 0, second.stderr())
        time.sleep(1.0)
        self.assertEqual(self.service.reports("deep-link"), [])

    def test_gio_open_reaches_the_running_instance_through_the_installed_entry(self):
        build_tree = os.path.dirname(os.path.dirname(config.APP))  # <tree>/src/vostrel-desktop
        prefix = os.path.join(self.sandbox.root, "prefix")
        subprocess.run([shutil.which("cmake"), "--install", build_tree, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        entry = os.path.join(prefix, "share", "applications", IDENTIFIER + ".desktop")
        with open(entry) as f:
            text = f.read()
        self.assertIn("MimeType=x-scheme-handler/vostrel;", text)
        self.assertIn("Exec=%s/bin/vostrel-desktop %%u" % prefix, text)
        with open(os.path.join(self.sandbox.root, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/vostrel=%s.desktop\n" % IDENTIFIER)

        app = self.launch("deeplink_listen")
        listening = self.listening(app)
        env = self.sandbox.environment()
        env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":/usr/local/share:/usr/share"
        opened = subprocess.run(["gio", "open", LINK], env=env, capture_output=True, timeout=30)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.assert_delivered_once([LINK])
        self.assert_landed(listening)

    def test_a_link_of_a_megabyte_does_not_make_the_links_after_it_cost_as_much(self):
        # A link of a megabyte, then 3,000 sign-in returns: the UI process grows by what
        # the short links load (a megabyte's page made each later one cost a third of its size),
        # and the last link's page lands.
        app = self.launch("report_home")
        self.wait_home(app)
        time.sleep(1.0)
        before = _status_kib(app.pid, "VmRSS")
        self.open_links(["vostrel://localhost/run/report_home?sso-callback=1&pad=" +
                         "a" * (1 << 20)])
        time.sleep(3.0)  # its page (the service refuses so long an address) is the current one
        self.open_links(["vostrel://localhost/run/report_home?sso-callback=1&n=%d" % i
                         for i in range(3000)])
        self.service.wait_for(lambda: [r for r in self.service.requests("/run/report_home")
                                       if r["query"] == "sso-callback=1&n=2999"],
                              60, "the last link's page")
        grown_mib = (_status_kib(app.pid, "VmRSS") - before) // 1024
        self.assertLess(grown_mib, 256, "the UI process grew by %d MiB" % grown_mib)
        self.assertTrue(app.running(), app.stderr())
