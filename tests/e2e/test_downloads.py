"""Downloads ask before they write: an attachment that a foreign frame loads without any gesture
opens a save dialog over the main window, in the user's download folder with the suggested name,
and nothing reaches the disk until the user accepts; an existing file is replaced only after the
dialog's own confirmation."""
import os
import subprocess
import time

from harness import config
from harness.case import AppTestCase
from harness.service import attachment_bytes

DIALOG_TITLE = "Enregistrer le fichier"
NAMES = ("rapport.txt", "facture-1.txt", "facture-2.txt")


class DownloadDialogTest(AppTestCase):
    def setUp(self):
        super().setUp()
        self.home = os.path.join(self.sandbox.root, "home")
        self.downloads = os.path.join(self.home, "Downloads")
        os.makedirs(self.downloads, exist_ok=True)
        for folder in (self.home, self.downloads):
            for name in NAMES:
                try:
                    os.remove(os.path.join(folder, name))
                except FileNotFoundError:
                    pass
        self.use_download_folder(True)

    # -- the session ------------------------------------------------------------------------
    def use_download_folder(self, enabled):
        """Names ~/Downloads as the user's download folder (xdg-user-dirs), or no folder."""
        path = os.path.join(self.sandbox.root, "config", "user-dirs.dirs")
        if enabled:
            with open(path, "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        elif os.path.exists(path):
            os.remove(path)

    def written(self):
        """Every file of the sandbox whose name begins with an attachment's name (partial files
        included), relative to the sandbox."""
        found = []
        for folder, _, files in os.walk(self.sandbox.root):
            for name in files:
                if name.startswith(NAMES):
                    found.append(os.path.relpath(os.path.join(folder, name), self.sandbox.root))
        return sorted(found)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def wait_content(self, path, expected, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            content = self.read(path) if os.path.exists(path) else None
            if content == expected or time.monotonic() > deadline:
                return content
            time.sleep(0.1)

    # -- the X display ---------------------------------------------------------------------
    def app_windows(self, app, name=None):
        """Visible top-level windows of the application, named or not, or of exactly that name.
        (--all: without it xdotool takes either the process or the name as a match.)"""
        argv = ["xdotool", "search", "--all", "--onlyvisible", "--maxdepth", "1", "--pid",
                str(app.pid)]
        if name is not None:
            argv += ["--name", "^%s$" % name]
        done = subprocess.run(argv, env=self.x11.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return [int(v) for v in done.stdout.split()] if done.returncode == 0 else []

    def dialogs(self, app):
        return self.app_windows(app, DIALOG_TITLE)

    def wait_dialogs(self, app, count, timeout=20.0):
        """The save dialogs once there are exactly count of them."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.dialogs(app)
            if len(found) == count:
                time.sleep(0.5)  # let the dialog settle into its folder and name before keys
                return found
            if time.monotonic() > deadline:
                self.fail("expected %d save dialog(s), found %d" % (count, len(found)))
            time.sleep(0.1)

    def wait_other_windows(self, app, known, count, timeout=10.0):
        """The application's windows besides the known ones, once there are count of them."""
        deadline = time.monotonic() + timeout
        while True:
            found = [w for w in self.app_windows(app) if w not in known]
            if len(found) == count:
                time.sleep(0.3)
                return found
            if time.monotonic() > deadline:
                self.fail("expected %d other window(s), found %d" % (count, len(found)))
            time.sleep(0.1)

    def stop_programs(self):
        for program in self.programs:
            program.stop()

    def start(self, scenario="downloads_one", names=("rapport.txt",)):
        """Starts the application on a home page whose foreign frame loads the attachments;
        answers the application, its main window and the save dialog, the one shown of those
        the downloads wait for."""
        app = self.launch(scenario)
        self.wait_home(app)
        main = self.main_window(app)
        frame = self.service.wait_report("frame")
        self.assertEqual(frame["origin"], config.foreign_origin())
        for name in names:
            request = self.service.wait_request("/download/" + name)
            self.assertEqual(request["port"], config.PORT + 1, "the foreign origin served it")
        return app, main, self.wait_dialogs(app, 1)

    # -- the cases -------------------------------------------------------------------------
    def test_the_dialog_asks_over_the_main_window_and_refusing_writes_nothing(self):
        refusals = [
            ("Escape", lambda dialog: self.press(dialog, "Escape")),
            ("closed as by its close button", self.x11.close),
        ]
        for name, refuse in refusals:
            with self.subTest(name):
                try:
                    app, main, (dialog,) = self.start()
                    transient = self.xrun("xprop", "-id", str(dialog), "WM_TRANSIENT_FOR")
                    self.assertIn("window id # %#x" % main, transient,
                                  "transient for the main window")
                    state = self.xrun("xprop", "-id", str(dialog), "_NET_WM_STATE")
                    self.assertIn("_NET_WM_STATE_MODAL", state)

                    refuse(dialog)
                    self.wait_dialogs(app, 0)
                    time.sleep(1.5)  # what the engine would write, it would have written by now
                    self.assertEqual(self.written(), [], "nothing written anywhere")
                    self.assertEqual(os.listdir(self.downloads), [])
                    self.assertTrue(app.running(), "the application keeps running")
                finally:
                    self.stop_programs()

    def test_accepting_saves_the_suggested_name_in_the_download_folder(self):
        # The user's download folder when the session names one, else the home folder.
        folders = [("download folder", True, "Downloads"), ("no download folder", False, "")]
        for name, named, folder in folders:
            with self.subTest(name):
                target = os.path.join(self.home, folder, "rapport.txt")
                try:
                    self.use_download_folder(named)
                    app, _, (dialog,) = self.start()
                    self.press(dialog, "Return")
                    self.wait_dialogs(app, 0)
                    self.assertEqual(self.wait_content(target, attachment_bytes("rapport.txt")),
                                     attachment_bytes("rapport.txt"))
                    self.assertEqual(self.written(),
                                     [os.path.relpath(target, self.sandbox.root)])
                finally:
                    self.stop_programs()
                    if os.path.exists(target):
                        os.remove(target)

    def test_an_existing_file_is_replaced_only_after_confirmation(self):
        target = os.path.join(self.downloads, "rapport.txt")
        own = b"the user's own file\n"
        # Return in the chooser finds the name taken and asks. The confirmation's default button
        # replaces the file; Escape goes back to the chooser, which is then cancelled.
        answers = [
            ("declined", "Escape", own),
            ("confirmed", "Return", attachment_bytes("rapport.txt")),
        ]
        for name, answer, expected in answers:
            with self.subTest(name):
                try:
                    with open(target, "wb") as f:
                        f.write(own)
                    app, main, (dialog,) = self.start()
                    self.press(dialog, "Return")
                    (confirmation,) = self.wait_other_windows(app, {main, dialog}, 1)
                    self.assertEqual(self.dialogs(app), [dialog], "the chooser waits for it")
                    self.assertEqual(self.read(target), own)

                    self.press(confirmation, answer)
                    self.wait_other_windows(app, {main, dialog}, 0)
                    if answer == "Escape":
                        self.assertEqual(self.dialogs(app), [dialog], "back in the chooser")
                        self.press(dialog, "Escape")
                    self.wait_dialogs(app, 0)
                    self.assertEqual(self.wait_content(target, expected), expected)
                    time.sleep(1.0)
                    self.assertEqual(self.read(target), expected)
                    self.assertEqual(self.written(), ["home/Downloads/rapport.txt"])
                finally:
                    self.stop_programs()

    def test_downloads_at_once_ask_one_dialog_at_a_time(self):
        names = ("facture-1.txt", "facture-2.txt")
        app, _, (first,) = self.start("downloads_two", names)
        time.sleep(1.0)
        self.assertEqual(self.dialogs(app), [first], "the second waits for the first")
        self.press(first, "Return")
        # One download has its destination; the other's dialog comes next.
        self.service.wait_for(lambda: any(
            os.path.exists(os.path.join(self.downloads, n)) for n in names), 15, "a first file")
        (left,) = self.service.wait_for(
            lambda: [d for d in self.dialogs(app) if d != first], 15, "the next dialog")
        time.sleep(0.5)  # let the dialog settle into its folder and name before keys
        time.sleep(1.0)
        self.assertEqual(len(self.written()), 1, self.written())
        self.press(left, "Return")
        self.wait_dialogs(app, 0)
        for name in names:
            with self.subTest(name):
                path = os.path.join(self.downloads, name)
                self.assertEqual(self.wait_content(path, attachment_bytes(name)),
                                 attachment_bytes(name))
        self.assertEqual(self.written(), ["home/Downloads/" + n for n in names])

    def test_a_flood_of_downloads_asks_one_dialog_at_a_time(self):
        # Forty at once (the engine starts a few at a time per host): each asks in turn, alone.
        app = self.launch("downloads_many")
        self.wait_home(app)
        self.service.wait_report("frame")
        asked = 0
        while True:
            try:
                self.wait_dialogs(app, 1, timeout=6.0)
            except AssertionError:
                break
            shown = self.dialogs(app)
            self.assertEqual(len(shown), 1, "one save dialog at a time")
            asked += 1
            self.assertLessEqual(asked, 40)
            self.press(shown[0], "Escape")
            self.service.wait_for(lambda: shown[0] not in self.dialogs(app), 10,
                                  "the dialog gone")
        self.assertGreaterEqual(asked, 33)
        written = [n for _, _, files in os.walk(self.sandbox.root) for n in files
                   if n.startswith("lot-")]
        self.assertEqual(written, [], "nothing written")
        self.assertTrue(app.running(), app.stderr())
