"""One run of a program under test inside a sandbox: started in a process group of its own,
its output kept under the artifacts folder, and ended with all of its children."""
import os
import signal
import subprocess
import time

from .sandbox import kill_group, start_process


def _children(pid):
    """Every descendant of pid, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks; the parent id follows it.
        fields = stat[stat.rfind(")") + 2:].split()
        parents.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# The settings of a sanitizer build that the caller gives pass on to the program under test.
_SANITIZER_SETTINGS = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


_RUNTIMES = {}  # program: its sanitizer runtime, or None


def _sanitizer_runtime(program):
    """The AddressSanitizer runtime that program links, or None. The web engine's processes,
    which the program starts, are not instrumented, and the shell's web-process extension is: the
    runtime must come first in them, preloaded, for the extension to load."""
    if program not in _RUNTIMES:
        try:
            listing = subprocess.run(["ldd", program], capture_output=True, text=True,
                                     timeout=30).stdout
        except (OSError, subprocess.SubprocessError):
            listing = ""
        _RUNTIMES[program] = next((line.split("=>")[1].split()[0] for line in listing.splitlines()
                               if "libasan.so" in line and "=>" in line), None)
    return _RUNTIMES[program]


class Program:
    def __init__(self, sandbox, argv, name, artifacts):
        self.sandbox = sandbox
        self.argv = argv
        self.name = name
        self.artifacts = artifacts
        self.process = None
        self.started_at = None
        self.stdout_path = os.path.join(artifacts, name + ".stdout.log")
        self.stderr_path = os.path.join(artifacts, name + ".stderr.log")

    def start(self, extra_env=None):
        env = self.sandbox.environment()
        env.update({name: os.environ[name] for name in _SANITIZER_SETTINGS if name in os.environ})
        runtime = _sanitizer_runtime(self.argv[0])
        if runtime:
            env["LD_PRELOAD"] = runtime
        env.update(extra_env or {})
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.started_at = time.monotonic()
            self.process = start_process(self.argv, env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, cwd=env["HOME"])
        return self

    def stop(self):
        if self.process is None:
            return
        for pid in _children(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        kill_group(self.process)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """The exit status (negative for a signal), or a failure after timeout seconds."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still runs after %.0f s" % (self.name, timeout))

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def tree(self):
        return [self.process.pid] + _children(self.process.pid)

    def memory(self):
        """Resident memory of the whole process tree now: (sum of RSS, sum of PSS), in KiB."""
        pids = self.tree()
        return (sum(_status_kib(p, "VmRSS") for p in pids), sum(_pss_kib(p) for p in pids))
