"""Install and relaunch, end to end: the application installed with `cmake --install` into a
temporary folder (its program the variant built with updates configured and the test-only key),
started with the arguments a and b, checks the update server, downloads and verifies an update
archive that the test made with tar, gzip and minisign from the same installed folder with one
file added, installs it and restarts. The old process ends with status 0; the new one runs from
the replaced folder, with a and b, and its page calls into it."""
import base64
import http.server
import json
import os
import platform
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from harness import config
from harness.case import AppTestCase
from test_updater import UpdateServer

ADDED = "added-by-the-update.txt"


class ArchiveServer:
    """Plain HTTP on loopback serving one archive: the download is verified by its signature."""

    def __init__(self, body):
        archive = body

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(len(archive)))
                self.end_headers()
                self.wfile.write(archive)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d/vostrel-desktop.tar.gz" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def executables_at(path):
    """The processes whose program is `path` (not a deleted one), with their arguments."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0")[:-1]]
        except OSError:
            continue
        if exe == path:
            found.append((int(entry), argv))
    return found


class RelaunchTest(AppTestCase):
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

    def setUp(self):
        super().setUp()
        self.folder = tempfile.mkdtemp(prefix="vostrel-relaunch-")
        self.relaunched = []

    def tearDown(self):
        for pid in self.relaunched:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        super().tearDown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def e2e_app(self):
        return os.path.dirname(config.SETUP_FAILURE_APP)

    def install(self):
        """The application installed under self.folder, with the updater variant's program."""
        prefix = os.path.join(self.folder, "usr")
        subprocess.run(["cmake", "--install", config.INSTALL_TREE, "--strip", "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        bundle = os.path.join(prefix, "lib", "vostrel-desktop")
        if not os.path.isdir(bundle):  # a multiarch library folder
            found = [os.path.join(root, d) for root, dirs, _ in os.walk(prefix) for d in dirs
                     if d == "vostrel-desktop" and os.path.isdir(os.path.join(root, d, "web-extensions"))]
            self.assertEqual(len(found), 1, found)
            bundle = found[0]
        program = os.path.join(bundle, "vostrel-desktop")
        shutil.copy2(os.path.join(self.e2e_app(), "vostrel-desktop-updater"), program)
        return bundle, program

    def signed_update(self, bundle):
        """The archive of the installed folder with one file added, and its signature text."""
        staging = os.path.join(self.folder, "staging")
        shutil.copytree(bundle, os.path.join(staging, "vostrel-desktop"), symlinks=True)
        with open(os.path.join(staging, "vostrel-desktop", ADDED), "w") as f:
            f.write("0.3.0\n")
        archive = os.path.join(self.folder, "vostrel-desktop.tar.gz")
        subprocess.run(["tar", "-czf", archive, "-C", staging, "vostrel-desktop"], check=True)
        key = os.path.join(self.e2e_app(), "update-key", "key.key")
        subprocess.run(["minisign", "-S", "-s", key, "-m", archive, "-x", archive + ".minisig",
                        "-t", "vostrel-desktop 0.3.0"], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        with open(archive, "rb") as f:
            body = f.read()
        with open(archive + ".minisig", "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        return body, signature

    def test_an_installed_update_replaces_the_folder_and_the_program_starts_anew(self):
        bundle, program = self.install()
        body, signature = self.signed_update(bundle)
        archive = ArchiveServer(body)
        self.addCleanup(archive.stop)
        target = "/desktop/linux/%s/0.2.2" % platform.machine()
        self.updates.answer({target: {"json": {"version": "0.3.0", "url": archive.url(),
                                               "signature": signature}}})

        app = self.launch("relaunch_update", binary=program, args=("a", "b"))
        self.wait_home(app)
        downloaded = self.service.wait_report("relaunch-downloaded", timeout=60)
        # The relaunched program finds nothing newer and its page only reports.
        self.service.scenario = "relaunch_after"
        self.updates.answer({target: {"status": 204}})

        self.assertEqual(downloaded["checked"]["value"]["phase"], "available", downloaded)
        self.assertEqual(downloaded["downloaded"], {"settled": True, "ok": True, "value": None})
        phases = [payload["phase"] for payload in downloaded["heard"]]
        self.assertEqual(phases[-1], "ready", downloaded["heard"])
        self.assertEqual(downloaded["heard"][-1]["progressPercent"], 100.0)

        self.assertEqual(app.wait(60), 0, "the old process ends with status 0")
        self.assertEqual(self.service.reports("relaunch-install"), [], "the call never settles")
        relaunched = self.service.wait_report("relaunched", timeout=60)
        self.assertEqual(relaunched["status"]["value"]["phase"], "idle", relaunched)

        running = executables_at(program)
        self.relaunched = [pid for pid, _ in running]
        self.assertEqual(len(running), 1, running)
        self.assertEqual(running[0][1][1:], ["a", "b"])
        # The replaced folder, under its own name: the added file is there.
        with open(os.path.join(bundle, ADDED)) as f:
            self.assertEqual(f.read(), "0.3.0\n")
        self.assertTrue(os.path.isfile(os.path.join(bundle, "web-extensions",
                                                    "libvostrel-web-extension.so")))
        leftovers = [name for name in os.listdir(tempfile.gettempdir())
                     if name.startswith(("vostrel-previous-app-", "vostrel-new-app-"))]
        self.assertEqual(leftovers, [])

    def test_the_install_mode_checks_the_archive_with_the_key_built_into_the_program(self):
        """What pkexec runs as root when the user may not replace the folder: the installed
        program with the install option, on archive and signature files. It installs a signed
        archive, and refuses one changed after signing with the signature check's own text."""
        bundle, program = self.install()
        body, signature = self.signed_update(bundle)
        files = os.path.join(self.folder, "files")
        os.mkdir(files)
        signature_file = os.path.join(files, "update.tar.gz.minisig")
        with open(signature_file, "w") as f:
            f.write(signature)
        archive_file = os.path.join(files, "update.tar.gz")

        def install_mode(archive):
            with open(archive_file, "wb") as f:
                f.write(archive)
            return subprocess.run([program, "--install-update", archive_file, signature_file,
                                   bundle], stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=60, env={"PATH": os.environ["PATH"]})

        changed = install_mode(body[:-1] + bytes([body[-1] ^ 1]))
        self.assertEqual(changed.returncode, 1, changed)
        self.assertIn("The signature verification failed", changed.stderr)
        self.assertFalse(os.path.exists(os.path.join(bundle, ADDED)))

        signed = install_mode(body)
        self.assertEqual(signed.returncode, 0, signed)
        with open(os.path.join(bundle, ADDED)) as f:
            self.assertEqual(f.read(), "0.3.0\n")
        self.assertEqual(sorted(os.listdir(os.path.dirname(bundle))), ["vostrel-desktop"])
