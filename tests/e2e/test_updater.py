"""The update manager as the service's page meets it: with the built-in configuration the status
says updates are off and a check asks nobody; with updates configured (the program variant built
with a key and one endpoint on a loopback HTTPS update server, a certificate made for the run),
the start-up check asks the server three seconds after start, and a check the page runs finds
0.3.0 while its listener hears "checking" then "available"."""
import json
import os
import platform
import subprocess
import sys
import time

from harness import config
from harness.case import AppTestCase
from harness.sandbox import kill_group, start_process

SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "unit", "app_updater", "update_server.py")
NOTES = "Corrections et nouveautés"


def status(enabled, phase, new_version=None, notes=None, progress=None, error=None):
    return {"enabled": enabled, "phase": phase, "currentVersion": "0.2.2",
            "newVersion": new_version, "notes": notes, "progressPercent": progress,
            "error": error}


# The order in which pages receive the status record's keys, as answer and as event.
STATUS_KEYS = ["enabled", "phase", "currentVersion", "newVersion", "notes", "progressPercent",
               "error"]


def resolved(value):
    return {"settled": True, "ok": True, "value": value}


class UpdateServer:
    """update_server.py on 127.0.0.1, port PORT + 4, the one the updater variant names."""

    def __init__(self, folder):
        self.folder = folder
        self.process = None

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        self.process = start_process(
            [sys.executable, SERVER, "--dir", self.folder, "--port", str(config.PORT + 4)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline()
        if not line:
            self.stop()
            raise AssertionError("the update server did not start")
        return self

    def stop(self):
        kill_group(self.process)
        self.process = None

    def answer(self, routes):
        with open(os.path.join(self.folder, "routes.json.next"), "w") as f:
            json.dump(routes, f)
        os.replace(os.path.join(self.folder, "routes.json.next"),
                   os.path.join(self.folder, "routes.json"))
        try:
            os.remove(os.path.join(self.folder, "requests.jsonl"))
        except FileNotFoundError:
            pass

    def requests(self):
        try:
            with open(os.path.join(self.folder, "requests.jsonl")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []


class UpdaterTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.updates = UpdateServer(os.path.join(cls.artifacts, "update-server")).start()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.updates.stop()
        super().tearDownClass()

    def updater_program(self):
        return os.path.join(os.path.dirname(config.SETUP_FAILURE_APP), "vostrel-desktop-updater")

    def test_built_in_configuration_reports_updates_off_and_asks_nobody(self):
        self.updates.answer({})
        app = self.launch("updater_status")
        self.wait_home(app)
        report = self.service.wait_report("updater-status")
        off = resolved(status(False, "idle"))
        self.assertEqual(report["status"], off)
        self.assertEqual(report["checked"], off)
        self.assertEqual(report["after"], off)
        self.assertEqual(report["bridge"], off, "the bridge's updaterGetStatus()")
        self.assertEqual(report["heard"], [])
        self.assertEqual(list(report["status"]["value"]), STATUS_KEYS)
        self.assertEqual([r for r in self.service.requests() if "/desktop/" in r["path"]], [])
        self.assertEqual(self.updates.requests(), [])

    def test_configured_updates_check_at_start_and_on_request(self):
        target = "/desktop/linux/%s/0.2.2" % platform.machine()
        manifest = {"version": "v0.3.0", "notes": NOTES, "pub_date": "2026-11-30T08:15:00Z",
                    "url": "https://localhost/vostrel.tar.gz", "signature": "c2ln"}
        self.updates.answer({target: {"json": manifest}})
        started = time.time()
        app = self.launch("updater_check", binary=self.updater_program())
        self.wait_home(app)
        report = self.service.wait_report("updater-check", timeout=40)

        available = status(True, "available", "0.3.0", NOTES)
        # The start-up check: three seconds after start, then the store shows its outcome.
        self.assertIn(report["first"]["value"]["phase"], ("idle", "checking", "available"))
        self.assertEqual(report["afterStartup"], resolved(available))
        if report["startup"]:  # heard, unless the page subscribed after it was over
            self.assertEqual(report["startup"][-1], available)
        requests = self.updates.requests()
        self.assertEqual(len(requests), 2, requests)
        self.assertGreaterEqual(requests[0]["time"] - started, 3.0)
        for request in requests:
            self.assertEqual(request["target"], target)
            self.assertEqual(request["headers"]["accept"], "application/json")
            self.assertEqual(request["headers"]["user-agent"], "vostrel-updater/0.2.2")

        # The page's own check.
        self.assertEqual(report["checked"], resolved(available))
        self.assertEqual(report["heard"],
                         [status(True, "checking", "0.3.0", NOTES), available])
        self.assertEqual(list(report["checked"]["value"]), STATUS_KEYS)
        self.assertEqual([list(heard) for heard in report["heard"]], [STATUS_KEYS] * 2)
        self.assertEqual(report["bridgeHeard"], report["heard"],
                         "the bridge's onUpdaterStateChange hears the same")
        self.assertTrue(app.running(), "the application keeps running")
