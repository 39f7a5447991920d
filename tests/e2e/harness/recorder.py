"""The suite's recording helper programs (built beside e2e-xtool): each owns a name on the
sandbox's bus, says "ready" once it does, and appends what it is told as JSON lines to a file."""
import os
import select
import subprocess

from . import config
from .records import read_records, remove_file
from .sandbox import kill_group, start_process


class RecordingService:
    """One helper program on the sandbox's bus, from start until stop."""

    def __init__(self, sandbox, artifacts, program, record, what, options=()):
        self.sandbox = sandbox
        self.program = os.path.join(os.path.dirname(config.XTOOL), program)
        self.options = list(options)
        self.record = os.path.join(artifacts, record)
        self.log = os.path.join(artifacts, program + ".log")
        self.what = what
        self.process = None

    def start(self):
        with open(self.log, "ab") as log:
            self.process = start_process([self.program] + self.options + [self.record],
                                         env=self.sandbox.environment(),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=log)
        if not select.select([self.process.stdout], [], [], 20)[0]:
            self.stop()
            raise AssertionError("the %s did not start" % self.what)
        line = self.process.stdout.readline().decode().strip()
        if line != "ready":
            self.stop()
            raise AssertionError("the %s did not own its name: %r" % (self.what, line))
        return self

    def stop(self):
        kill_group(self.process)
        if self.process is not None and self.process.stdout is not None:
            self.process.stdout.close()
        self.process = None

    def clear(self):
        remove_file(self.record)

    def records(self):
        return read_records(self.record)
