"""The test case base: each test class gets its own sealed session and test service, and each
test starts the application afresh and ends it with everything it started."""
import os
import re
import subprocess
import unittest

from . import config
from .app import Program
from .sandbox import Sandbox
from .service import TestService
from .x11 import X11

MAIN_TITLE = "Vostrel"


class AppTestCase(unittest.TestCase):
    sandbox = None
    service = None
    x11 = None
    # What a class runs beside its session, {attribute: make(cls)}: each made object has start()
    # (answering itself) and stop(), and is there as cls.<attribute> for the class's tests.
    class_helpers = {}

    @classmethod
    def setUpClass(cls):
        cls.artifacts = os.path.join(config.ARTIFACTS, cls.__module__ + "." + cls.__name__)
        os.makedirs(cls.artifacts, exist_ok=True)
        cls.sandbox = Sandbox(cls.artifacts).start()
        try:
            cls.service = TestService(cls.artifacts).start()
        except BaseException:
            cls.sandbox.stop()
            raise
        cls.x11 = X11(cls.sandbox)
        started = []
        try:
            for attribute, make in cls.class_helpers.items():
                started.append(make(cls).start())
                setattr(cls, attribute, started[-1])
        except BaseException:
            for helper in reversed(started):
                helper.stop()
            cls.service.stop()
            cls.sandbox.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        for attribute in reversed(list(cls.class_helpers)):
            getattr(cls, attribute).stop()
        cls.service.stop()
        cls.sandbox.stop()

    def setUp(self):
        self.service.reset()
        self.service.clear_shared()
        self.sandbox.clear_opened_urls()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    # -- starting programs -----------------------------------------------------------------
    def _program_name(self):
        return re.sub(r"[^A-Za-z0-9_.-]", "_", self.id().split(".")[-1])

    def launch(self, scenario=None, binary=None, hold_home=False, extra_env=None, args=()):
        """Starts the application with the home page running the given scenario script."""
        self.service.reset(scenario)
        if hold_home:
            self.service.hold_home()
        program = Program(self.sandbox, [binary or config.APP] + list(args), self._program_name(),
                          self.artifacts)
        self.programs.append(program)
        return program.start(extra_env)

    def wait_home(self, program, timeout=30.0):
        """Waits until the home page has loaded and reported; answers its report."""
        try:
            return self.service.wait_report("home", timeout)
        except AssertionError:
            if not program.running():
                self.fail("the application ended with status %s before the home page loaded:\n%s"
                          % (program.process.returncode, program.stderr()))
            raise

    def main_window(self, program, timeout=20.0):
        found = self.x11.wait_windows(1, timeout, name=MAIN_TITLE, pid=program.pid)
        self.assertEqual(len(found), 1, "exactly one window named %s" % MAIN_TITLE)
        return found[0]

    # -- the X display ---------------------------------------------------------------------
    def xrun(self, *argv):
        """Runs a command on the session's display; it must succeed. Answers its output."""
        done = subprocess.run(argv, env=self.x11.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
        self.assertEqual(done.returncode, 0, "%s failed: %s" % (argv[0], done.stderr.decode()))
        return done.stdout.decode()

    def press(self, window, key):
        """Gives the window the keyboard focus and presses the key for real (XTEST)."""
        self.xrun("xdotool", "windowfocus", "--sync", str(window))
        self.xrun("xdotool", "key", "--clearmodifiers", key)

    def artifact(self, name):
        return os.path.join(self.artifacts, name)
