"""What the suite does on the X display: find windows, read and change their geometry, click,
take screenshots and ask windows to close. Every command has a time limit."""
import subprocess
import time

from . import config


class X11:
    def __init__(self, sandbox):
        self.env = sandbox.environment()

    def _run(self, argv, timeout=10):
        done = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def _xdotool(self, *args):
        code, out, err = self._run(["xdotool"] + list(args))
        if code != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(args), err.strip()))
        return out

    def windows(self, name=None, pid=None):
        """Ids of the visible, named top-level windows, optionally by exact name or by owning
        process. (Unnamed ones are the root and GTK's helper windows.)"""
        # --all: a window must fit every condition given (xdotool's default is any of them).
        argv = ["xdotool", "search", "--all", "--onlyvisible", "--maxdepth", "1"]
        if pid is not None:
            argv += ["--pid", str(pid)]
        argv += ["--name", "^%s$" % name if name is not None else "."]
        code, out, _ = self._run(argv)
        # xdotool search exits 1 when it finds nothing.
        return [int(line) for line in out.split()] if code == 0 else []

    def wait_windows(self, count, timeout=20.0, **where):
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows(**where)
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                raise AssertionError("expected %d window(s) %s, found %d" % (count, where,
                                                                            len(found)))
            time.sleep(0.2)

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, relative to the screen."""
        values = {}
        for line in self._xdotool("getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def settled_geometry(self, window, expected, timeout=10.0):
        """The window's geometry once it equals expected or the time is up."""
        deadline = time.monotonic() + timeout
        geometry = self.geometry(window)
        while geometry != expected and time.monotonic() < deadline:
            time.sleep(0.1)
            geometry = self.geometry(window)
        return geometry

    def resize(self, window, width, height):
        self._xdotool("windowsize", str(window), str(width), str(height))

    def click(self, window, x, y):
        """A real click (XTEST input, as a user's), so the page sees a user gesture."""
        self._xdotool("mousemove", "--window", str(window), str(x), str(y))
        self._xdotool("click", "1")

    def close(self, window):
        code, _, err = self._run([config.XTOOL, "close", str(window)])
        if code != 0:
            raise AssertionError("cannot close the window: " + err.strip())

    def screenshot(self, window, path):
        code, _, err = self._run([config.XTOOL, "screenshot", str(window), path], timeout=30)
        if code != 0:
            raise AssertionError("cannot take a screenshot: " + err.strip())
        return path

    def icon_sizes(self, window):
        """[(width, height)] of the pictures in the window's _NET_WM_ICON, in its order; empty
        when it has none."""
        code, out, _ = self._run([config.XTOOL, "icon-sizes", str(window)])
        if code != 0:
            return []
        return [tuple(int(v) for v in line.split("x")) for line in out.split()]

    def panel_screenshot(self, window, path):
        """The whole screen with a task bar along its bottom edge showing the window's entry."""
        code, _, err = self._run([config.XTOOL, "panel", str(window), path], timeout=30)
        if code != 0:
            raise AssertionError("cannot take the screenshot: " + err.strip())
        return path

    def focused(self):
        """The top-level window that holds the input focus, 0 when none does."""
        code, out, err = self._run([config.XTOOL, "focus"])
        if code != 0:
            raise AssertionError("cannot read the focus: " + err.strip())
        return int(out)

    def unfocus(self):
        """The input focus to the root window, away from every application."""
        code, _, err = self._run([config.XTOOL, "unfocus"])
        if code != 0:
            raise AssertionError("cannot move the focus: " + err.strip())

    def pixel(self, window, x, y):
        """(red, green, blue) of one pixel of the window."""
        code, out, err = self._run([config.XTOOL, "pixel", str(window), str(x), str(y)])
        if code != 0:
            raise AssertionError("cannot read a pixel: " + err.strip())
        return tuple(int(v) for v in out.split())
