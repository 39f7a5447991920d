"""A sealed desktop session for one test class: its own X server, its own D-Bus session, its
own home and XDG folders, and recording stand-ins for xdg-open and the settings program
(gnome-control-center) first on PATH. Nothing of the
developer's desktop leaks in, and everything it starts is stopped again."""
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from .records import read_records, remove_file

SCREEN_WIDTH = 1920
SCREEN_HEIGHT = 1080

# Stand-in for xdg-open: records its arguments, one JSON array a line, and opens nothing.
_OPENER = """#!%s
import json, os, sys
with open(os.environ["E2E_OPENER_LOG"], "a") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
""" % sys.executable

# Stand-in for the desktop's settings program, the same way into its own log.
_SETTINGS = _OPENER.replace("E2E_OPENER_LOG", "E2E_SETTINGS_LOG")


class SandboxError(Exception):
    pass


def _die_with_parent():
    """Run in a child before exec: the kernel ends it when the harness goes, however it goes
    (a time limit's SIGKILL included), so no X server or application outlives a test run."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


_PR_SET_PDEATHSIG = 1


def _stop(process, timeout=5.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


class Sandbox:
    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.root = None
        self.display = None
        self.bus_address = None
        self._xvfb = None
        self._bus = None

    # -- life cycle ------------------------------------------------------------------------
    def start(self):
        self.root = tempfile.mkdtemp(prefix="vostrel-e2e-")
        for sub in ("home", "config", "data", "cache", "state", "bin"):
            os.makedirs(os.path.join(self.root, sub))
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.chmod(runtime, 0o700)
        opener = os.path.join(self.root, "bin", "xdg-open")
        with open(opener, "w") as f:
            f.write(_OPENER)
        os.chmod(opener, 0o755)
        settings = os.path.join(self.root, "bin", "gnome-control-center")
        with open(settings, "w") as f:
            f.write(_SETTINGS)
        os.chmod(settings, 0o755)
        try:
            self._start_xvfb()
            self._start_bus()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        _stop(self._bus)
        _stop(self._xvfb)
        self._bus = self._xvfb = None
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.artifacts, "xvfb.log"), "ab")
        try:
            self._xvfb = start_process(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        finally:
            os.close(write_end)
            log.close()
        try:
            text = b""
            deadline = time.monotonic() + 20
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise SandboxError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise SandboxError("Xvfb ended before it reported its display")
                text += chunk
        finally:
            os.close(read_end)
        self.display = ":" + text.decode().strip()

    def _start_bus(self):
        self._bus = start_process(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            env=self.environment(with_bus=False))
        if not select.select([self._bus.stdout], [], [], 20)[0]:
            raise SandboxError("dbus-daemon did not report its address")
        self.bus_address = self._bus.stdout.readline().decode().strip()
        if not self.bus_address:
            raise SandboxError("dbus-daemon ended before it reported its address")

    # -- what processes of the session see -------------------------------------------------
    @property
    def opener_log(self):
        return os.path.join(self.root, "opener.log")

    @property
    def settings_log(self):
        return os.path.join(self.root, "settings.log")

    def environment(self, with_bus=True):
        """A sealed environment: nothing of the caller's is passed on but PATH."""
        join = lambda name: os.path.join(self.root, name)
        env = {
            "PATH": join("bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": join("home"),
            "XDG_CONFIG_HOME": join("config"),
            "XDG_DATA_HOME": join("data"),
            "XDG_CACHE_HOME": join("cache"),
            "XDG_STATE_HOME": join("state"),
            "XDG_RUNTIME_DIR": join("runtime"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display or "",
            "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory",
            "GTK_IM_MODULE": "none",
            "NO_AT_BRIDGE": "1",
            "E2E_OPENER_LOG": self.opener_log,
            "E2E_SETTINGS_LOG": self.settings_log,
        }
        if with_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def opened_urls(self):
        """The argument lists that xdg-open was started with, in order."""
        return read_records(self.opener_log)

    def clear_opened_urls(self):
        remove_file(self.opener_log)

    def settings_starts(self):
        """The argument lists that the settings program was started with, in order."""
        return read_records(self.settings_log)

    def clear_settings_starts(self):
        remove_file(self.settings_log)


def start_process(argv, **options):
    """Popen in a process group of its own that ends when the harness ends."""
    return subprocess.Popen(argv, start_new_session=True, preexec_fn=_die_with_parent, **options)


def kill_group(process, grace=5.0):
    """Ends a process started with start_new_session=True and everything in its group."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
