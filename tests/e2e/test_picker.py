"""The ad-image picker as a page meets it in the real engine: the system's file dialog with its
title, the chosen file's record, a FIFO refused at once without being read, a large image's
answer whole through the page channel, and a cancel answering null."""
import base64
import os
import shutil
import time

from harness import config
from test_dialog import DialogTestCase

TITLE = "Choisir une image publicitaire"
LARGE = 24 << 20  # bytes: an answer of about 64 MiB through the channel


def pattern(size):
    block = bytes((i * 131 + 7) & 0xFF for i in range(1 << 16))
    return (block * (size // len(block) + 1))[:size]


class PickerTest(DialogTestCase):
    def setUp(self):
        super().setUp()
        self.folder = "/tmp/vostrel-e2e-picker-%d" % config.PORT
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "Photo.PNG"), "wb") as f:
            f.write(b"e2e\n")
        with open(os.path.join(self.folder, "large.webp"), "wb") as f:
            f.write(pattern(LARGE))
        os.mkfifo(os.path.join(self.folder, "pipe.png"))

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def choose(self, app, step, name):
        """Waits for the step's dialog, then answers it: a file typed into its location bar, or
        Escape for no name. Returns what the page's call got."""
        self.service.wait_report(step + "-asked")
        (dialog,) = self.wait_named(app, TITLE, 1)
        time.sleep(0.8)  # let the chooser read its folder before keys go to it
        self.assertEqual(self.service.reports(step), [], "no answer while the dialog is open")
        if name is None:
            self.press(dialog, "Escape")
        else:
            self.press(dialog, "ctrl+l")
            self.xrun("xdotool", "type", "--delay", "15", os.path.join(self.folder, name))
            time.sleep(0.3)
            self.press(dialog, "Return")
        # This dialog goes; the page may ask for the next one at once, so another window of the
        # same title can already stand in its place.
        deadline = time.monotonic() + 20.0
        while dialog in self.named_windows(app, TITLE):
            self.assertLess(time.monotonic(), deadline, "the answered dialog stayed open")
            time.sleep(0.1)
        return self.service.wait_report(step, 60.0)

    def test_the_picker_answers_what_the_user_chose(self):
        app = self.launch("picker_files")
        self.assertEqual(self.wait_home(app)["folder"], self.folder)
        self.main_window(app)

        chosen = self.choose(app, "chosen", "Photo.PNG")
        self.assertTrue(chosen["settled"] and chosen["ok"], chosen)
        self.assertEqual(chosen["keys"], ["name", "mime", "base64", "dataUrl"])
        self.assertEqual(chosen["value"], {"name": "Photo.PNG", "mime": "image/png",
                                           "base64": "ZTJlCg==",
                                           "dataUrl": "data:image/png;base64,ZTJlCg=="})

        # A FIFO would hold the read for ever: it is refused without being opened for reading.
        fifo = self.choose(app, "fifo", "pipe.png")
        self.assertEqual((fifo["settled"], fifo["ok"], fifo.get("error")),
                         (True, False, "Invalid argument (os error 22)"), fifo)

        large = self.choose(app, "large", "large.webp")
        encoded = base64.b64encode(pattern(LARGE)).decode()
        self.assertTrue(large["settled"] and large["ok"], large)
        self.assertEqual(large["keys"], ["name", "mime", "base64", "dataUrl"])
        self.assertEqual((large["name"], large["mime"], large["base64Length"]),
                         ("large.webp", "image/webp", len(encoded)))
        self.assertEqual((large["base64Head"], large["base64Tail"]),
                         (encoded[:64], encoded[-64:]))
        self.assertTrue(large["dataUrlIsWhole"])

        cancelled = self.choose(app, "cancelled", None)
        self.assertEqual((cancelled["settled"], cancelled["ok"], cancelled["value"]),
                         (True, True, None))
        self.assertTrue(app.running(), "the application keeps running")
