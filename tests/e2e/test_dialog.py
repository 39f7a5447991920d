"""The dialog plug-in as a page meets it: alert shows a native message box over the main window
and returns at once, confirm is refused by the access table, and the file dialogs that the
plug-in's commands open answer what the user did in them."""
import os
import shutil
import subprocess
import time

import test_tray
from harness import config
from harness.case import AppTestCase


class DialogTestCase(AppTestCase):
    # -- the X display ---------------------------------------------------------------------
    def named_windows(self, app, name):
        """Visible top-level windows of the application with exactly that name. (--all: without
        it xdotool takes either the process or the name as a match.)"""
        done = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--maxdepth", "1",
                               "--pid", str(app.pid), "--name", "^%s$" % name],
                              env=self.x11.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return [int(v) for v in done.stdout.split()] if done.returncode == 0 else []

    def wait_named(self, app, name, count, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            found = self.named_windows(app, name)
            if len(found) == count:
                return found
            if time.monotonic() > deadline:
                self.fail("expected %d window(s) named %r, found %d" % (count, name, len(found)))
            time.sleep(0.1)

    def assert_over(self, dialog, main):
        """The dialog is modal and stands over the main window."""
        transient = self.xrun("xprop", "-id", str(dialog), "WM_TRANSIENT_FOR")
        self.assertIn("window id # %#x" % main, transient, "transient for the main window")
        self.assertIn("_NET_WM_STATE_MODAL", self.xrun("xprop", "-id", str(dialog),
                                                       "_NET_WM_STATE"))


class MessageDialogTest(DialogTestCase):
    def test_alert_returns_at_once_and_the_box_stays_until_closed(self):
        app = self.launch("dialog_alert")
        self.wait_home(app)
        main = self.main_window(app)
        # With no title of its own, the box is named after the application.
        app_name = os.path.basename(config.APP)

        (box,) = self.wait_named(app, app_name, 1)
        alert = self.service.wait_report("alert")
        self.assertTrue(alert["returnedUndefined"])
        self.assertEqual(self.named_windows(app, app_name), [box],
                         "alert returned while its box is still open")
        self.assert_over(box, main)

        confirm = self.service.wait_report("confirm")
        self.assertTrue(confirm["isPromise"], "confirm answers a promise")
        self.assertEqual((confirm["settled"], confirm["ok"], confirm["error"]),
                         (True, False, "Command plugin:dialog|confirm not allowed by ACL"))

        # The message command's box waits for its turn: one dialog at a time over a window.
        time.sleep(1.0)
        self.assertEqual(self.named_windows(app, "Message e2e"), [], "not shown beside the alert")
        self.service.wait_report("message-shown")
        self.assertEqual(self.service.reports("message-closed"), [], "not answered while waiting")

        # Closing the alert's box shows the message box, which waits for the user; so does its
        # call.
        time.sleep(0.3)  # let the box map before keys go to it
        self.press(box, "Return")
        self.wait_named(app, app_name, 0)
        (message,) = self.wait_named(app, "Message e2e", 1)
        self.assert_over(message, main)
        self.assertEqual(self.service.reports("message-closed"), [], "not answered while open")
        time.sleep(0.3)
        self.press(message, "Return")
        self.wait_named(app, "Message e2e", 0)
        closed = self.service.wait_report("message-closed")
        self.assertEqual((closed["settled"], closed["ok"], closed["value"]), (True, True, None))
        self.assertTrue(app.running(), "the application keeps running")
        self.assertEqual(self.x11.windows(pid=app.pid), [main])

    def test_a_flood_of_dialogs_shows_one_at_a_time_and_waits_no_more_than_32(self):
        app = self.launch("dialog_flood")
        self.wait_home(app)
        main = self.main_window(app)
        flooded = self.service.wait_report("flooded", timeout=60)
        # The page's other calls are answered while its dialogs wait.
        self.assertEqual(flooded["version"], {"settled": True, "ok": True, "value": "0.2.2"})
        # 1,042 asked for, one shown, 32 waiting: the boxes past them, the second file dialog
        # and every alert settled at once, as a dismissal does.
        self.assertEqual(sorted(flooded["settled"], key=lambda t: int(t[1:])),
                         ["M%d" % i for i in range(32, 40)])
        self.assertEqual(flooded["last"], {"settled": True, "ok": True, "value": None})
        for report in self.service.reports("message"):
            self.assertEqual(report["outcome"], {"settled": True, "ok": True, "value": None})

        # Those waiting, in the order asked for, each alone over the main window.
        order = ["Ouvrir A"] + ["M%d" % i for i in range(32)]
        for title in order:
            with self.subTest(title):
                (dialog,) = self.wait_named(app, title, 1)
                self.assertEqual(sorted(self.x11.windows(pid=app.pid)), sorted([main, dialog]),
                                 "one dialog at a time")
                time.sleep(0.8 if title.startswith("Ouvrir") else 0.2)
                self.press(dialog, "Escape")
                self.wait_named(app, title, 0)
        outcome = self.service.wait_report("open-a")
        self.assertEqual((outcome["settled"], outcome["ok"], outcome["value"]), (True, True, None))
        self.assertEqual(len(self.service.reports("message")), 40, "every box's call settled")
        time.sleep(0.5)
        self.assertEqual(self.named_windows(app, "Ouvrir B"), [], "never shown")
        self.assertEqual(self.x11.windows(pid=app.pid), [main])
        self.assertTrue(app.running(), "the application keeps running")


class FileDialogTest(DialogTestCase):
    def setUp(self):
        super().setUp()
        self.folder = "/tmp/vostrel-e2e-dialog-%d" % config.PORT
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        for name in ("Photo.PNG", "notes.txt"):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(b"e2e\n")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def answer(self, app, main, step, title, key):
        """Waits for the step's dialog, checks where it stands, answers it with the key and
        returns what the page's call got."""
        self.service.wait_report(step + "-asked")
        (dialog,) = self.wait_named(app, title, 1)
        self.assert_over(dialog, main)
        time.sleep(0.8)  # let the chooser read its folder and select before keys go to it
        self.assertEqual(self.service.reports(step), [], "no answer while the dialog is open")
        self.press(dialog, key)
        self.wait_named(app, title, 0)
        outcome = self.service.wait_report(step)
        self.assertTrue(outcome["settled"] and outcome["ok"], outcome)
        return outcome["value"]

    def test_the_commands_answer_what_the_user_did(self):
        app = self.launch("dialog_files")
        home = self.wait_home(app)
        self.assertEqual(home["folder"], self.folder)
        main = self.main_window(app)
        photo = os.path.join(self.folder, "Photo.PNG")

        self.assertIsNone(self.answer(app, main, "open-cancelled", "Ouvrir e2e", "Escape"))
        # The filter "png" shows Photo.PNG, which the default path selects.
        self.assertEqual(self.answer(app, main, "open-chosen", "Ouvrir e2e fichier", "Return"),
                         photo)
        self.assertEqual(self.answer(app, main, "open-several", "Ouvrir e2e plusieurs",
                                     "Return"), [photo])
        # Saving proposes the name in its folder; the dialog answers the path, writes nothing.
        self.assertEqual(self.answer(app, main, "save-proposed", "Enregistrer e2e", "Return"),
                         os.path.join(self.folder, "export.csv"))
        self.assertEqual(sorted(os.listdir(self.folder)), ["Photo.PNG", "notes.txt"])
        self.assertTrue(app.running(), "the application keeps running")


class QuitWithDialogTest(DialogTestCase):
    """A dialog on screen, a queue behind it: every way to close the main window or quit still
    ends the application, with status 0."""
    class_helpers = {"watcher": test_tray.sni_watcher}
    # The tray's side as a panel drives it, taken from its own tests.
    gdbus = test_tray.TrayTest.gdbus
    registered_item = test_tray.TrayTest.registered_item
    item_properties = test_tray.TrayTest.item_properties
    menu_layout = test_tray.TrayTest.menu_layout
    choose = test_tray.TrayTest.choose

    def menu_quit(self, app, main, dialog):
        # The menu bar's item as a desktop's global menu activates it, over the session bus.
        self.gdbus("fr.vostrel.desktop", "/fr/vostrel/desktop", "org.gtk.Actions.Activate",
                   "'quit'", "[]", "{}")

    def tray_quit(self, app, main, dialog):
        item = self.registered_item(app)
        self.choose(item, self.item_properties(item)["Menu"], "Quit Vostrel")

    def test_every_way_to_quit_ends_the_application_over_a_dialog(self):
        ways = [("the close button", lambda app, main, dialog: self.x11.close(main)),
                ("Ctrl+Q", lambda app, main, dialog: self.press(dialog, "ctrl+q")),
                ("the menu's Quit", self.menu_quit),
                ("the tray's quit", self.tray_quit)]
        shown = [("message", "Boîte Q"), ("file", "Ouvrir Q")]
        for kind, title in shown:
            for way, quit in ways:
                with self.subTest(dialog=kind, way=way):
                    self.service.share("first", kind)
                    self.watcher.clear()
                    app = self.launch("dialog_quit")
                    try:
                        self.wait_home(app)
                        main = self.main_window(app)
                        self.service.wait_report("asked")
                        (dialog,) = self.wait_named(app, title, 1)
                        time.sleep(0.8)  # let the dialog map and take the keyboard
                        quit(app, main, dialog)
                        self.assertEqual(app.wait(15), 0, app.stderr())
                    finally:
                        app.stop()
