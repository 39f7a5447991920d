"""What scripts/run leaves on a user's desktop, through the install step it runs
(scripts/install_for_user): the program and its link, the desktop entry, the icon at each size
of the hicolor theme with the theme's cache brought up to date, the vostrel:// handler as the
desktop's MIME lookups see it, and a program that starts from where it was installed. The
build tree installed is the end-to-end tests' own, into a prefix inside the sandbox; before it
starts, the installed program is swapped for the tests' variant of it, which knows the test
service's origin, beside what the install laid out."""
import os
import shutil
import struct
import subprocess

from harness import config
from harness.case import AppTestCase

IDENTIFIER = "fr.vostrel.desktop"  # the build setting's default, which the test build keeps
ENTRY = IDENTIFIER + ".desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
INSTALL = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "scripts", "install_for_user")

# What the applications folder and the icon theme hold before the install, as other programs'
# installs leave them: a handler cache that knows nothing of this entry, and a theme index.
STALE_HANDLER_CACHE = "[MIME Cache]\ntext/plain=other-editor.desktop;\n"
THEME_INDEX = "[Icon Theme]\nName=Hicolor\nComment=Fallback icon theme\nDirectories=\n"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class InstallTest(AppTestCase):
    def test_the_install_leaves_the_program_its_entry_icons_and_handler(self):
        prefix = os.path.join(self.sandbox.root, "local")
        share = os.path.join(prefix, "share")
        env = self.sandbox.environment()
        env["XDG_DATA_HOME"] = share  # the prefix's data folder is the user's, as ~/.local's is
        os.makedirs(os.path.join(share, "applications"))
        os.makedirs(os.path.join(share, "icons", "hicolor"))
        with open(os.path.join(share, "applications", "mimeinfo.cache"), "w") as f:
            f.write(STALE_HANDLER_CACHE)
        with open(os.path.join(share, "icons", "hicolor", "index.theme"), "w") as f:
            f.write(THEME_INDEX)

        done = subprocess.run([INSTALL, config.INSTALL_TREE, prefix], env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

        program = os.path.join(prefix, "bin", "vostrel-desktop")
        self.assertEqual(os.path.realpath(program),
                         os.path.join(prefix, "lib", "vostrel-desktop", "vostrel-desktop"))
        self.assertTrue(os.path.isfile(os.path.join(share, "applications", ENTRY)))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                    IDENTIFIER + ".png")
                self.assertEqual(png_size(icon), (size, size))
        with open(os.path.join(share, "icons", "hicolor", "icon-theme.cache"), "rb") as f:
            self.assertIn(IDENTIFIER.encode(), f.read(), "the theme's cache knows the icon")

        # The desktop's own lookup: the default handler, and one the desktop knows of.
        lookup = subprocess.run(["gio", "mime", "x-scheme-handler/vostrel"], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=20).stdout.decode()
        default, _, registered = lookup.partition("Registered applications:")
        self.assertIn(ENTRY, default, lookup)
        self.assertIn(ENTRY, registered, lookup)

        # The installed program finds its web extension where the install put it.
        shutil.copy2(config.APP, os.path.realpath(program))
        app = self.launch("report_home", binary=program)
        self.wait_home(app)
        self.main_window(app)
