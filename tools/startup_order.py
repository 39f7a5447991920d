#!/usr/bin/env python3
"""Lists the program's functions that a start runs, for the linker to place side by side:

    startup_order.py [--program build/bench-app/updater/vostrel-desktop] [--port 18461]
                     [--out src/startup_functions.txt]

The program must be built for the loopback test service, as bench/run builds build/bench-app.
It starts under gdb (Debian's gdb package) in the end-to-end sandbox (Xvfb, private D-Bus session, fresh folders) with
a breakpoint at every function of its code and at every place where a jump enters a function's
split-off cold part, and runs until the home page reports its load and --settle seconds more;
each breakpoint notes its function at its first hit and is then disabled. The functions that
ran, as the linker names them, are written one per line: the hot ones sorted, then the cold
parts that ran. gdb sees every entry, those reached through a signal's generic marshaller
(libffi) too, which a profile of calls charges to the marshaller.

The kernel maps a program's code in 64 KiB windows around each page a process touches: the
few hundred functions of a start, scattered over the whole of the code, made a start map
nearly all of it, and one cold part that a start runs maps a window of its own. Run this after
changes that move the start's work to other functions; a stale list only gathers less (names
it lists that the program lacks are skipped by the linker).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import config  # noqa: E402
from harness.app import Program  # noqa: E402
from harness.sandbox import Sandbox  # noqa: E402
from harness.service import TestService  # noqa: E402

HEADER = "# Functions a start of the program runs, gathered by the linker: tools/startup_order.py\n"


# Runs inside gdb: the program's load address from its first mapping, a breakpoint per place
# listed in the breakpoints file (offset and linker name per line), each writing its name to the
# hits file at its first hit, then the program to its end.
GDB_SCRIPT = r"""
import gdb

PROGRAM, PLACES, HITS = %r, %r, %r


class Entry(gdb.Breakpoint):
    def __init__(self, address, name, hits):
        super().__init__("*0x%%x" %% address, internal=True)
        self.silent = True
        self.function, self.hits = name, hits

    def stop(self):
        self.hits.write(self.function + "\n")
        self.hits.flush()
        self.enabled = False
        return False


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("starti")
pid = gdb.selected_inferior().pid
with open("/proc/%%d/maps" %% pid) as maps:
    base = next(int(line.split("-")[0], 16) for line in maps
                if line.split()[-1] == PROGRAM and int(line.split()[2], 16) == 0)
hits = open(HITS, "w")
with open(PLACES) as places:
    breakpoints = [Entry(base + int(offset, 16), name, hits)
                   for offset, name in (line.split() for line in places)]
gdb.execute("continue")
"""


def text_symbols(program):
    """(address, linker name) of every function of the program's code."""
    out = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True,
                         check=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            symbols.append((int(parts[0], 16), parts[2]))
    return symbols


def cold_entries(program):
    """(address, cold part's name) of every place where a jump lands in a split-off cold part,
    besides the part's first byte: code shared with the hot part (a common return) is entered
    in its middle."""
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", program], capture_output=True,
                         text=True, check=True).stdout
    jump = re.compile(r"\sj[a-z]+\s+([0-9a-f]+) <([^>+]+\.cold)(?:\+0x[0-9a-f]+)?>")
    entries = set()
    for line in out.splitlines():
        match = jump.search(line)
        if match:
            entries.add((int(match.group(1), 16), match.group(2)))
    return entries


def in_order(names):
    """The hot functions sorted, then the cold parts, sorted: a start's cold code at the end of
    the gathered block, beside the rest of it."""
    hot = sorted(n for n in names if ".cold" not in n)
    cold = sorted(n for n in names if ".cold" in n)
    return hot + cold


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program",
                        default=os.path.join(ROOT, "build", "bench-app", "updater",
                                             "vostrel-desktop"))
    parser.add_argument("--port", type=int, default=18461,
                        help="the port the program was built for (bench/run's default)")
    parser.add_argument("--out", default=os.path.join(ROOT, "src", "startup_functions.txt"))
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--settle", type=float, default=4,
                        help="seconds to go on after the load, for the work that follows it "
                             "(the update check, three seconds after the start)")
    args = parser.parse_args()

    config.PORT = args.port
    program = os.path.realpath(args.program)
    artifacts = tempfile.mkdtemp(prefix="vostrel-startup-order-")
    places = os.path.join(artifacts, "places.txt")
    hits = os.path.join(artifacts, "hits.txt")
    script = os.path.join(artifacts, "breakpoints.py")
    with open(places, "w") as f:
        for address, name in sorted(set(text_symbols(program)) | cold_entries(program)):
            f.write("%x %s\n" % (address, name))
    with open(script, "w") as f:
        f.write(GDB_SCRIPT % (program, places, hits))
    argv = ["gdb", "-batch", "-nx", "-x", script, program]
    with Sandbox(artifacts) as sandbox:
        service = TestService(artifacts).start()
        try:
            service.reset("report_home")
            started = Program(sandbox, argv, "startup-order", artifacts).start()
            try:
                service.wait_report("home", timeout=args.timeout)
                time.sleep(args.settle)
            finally:
                started.stop()
        finally:
            service.stop()
    if not os.path.exists(hits):
        sys.exit("startup_order.py: gdb noted no function (see %s)" % artifacts)
    with open(hits) as f:
        names = in_order(set(line.strip() for line in f if line.strip()))
    if not names:
        sys.exit("startup_order.py: no function of %s ran (see %s)" % (args.program, artifacts))
    with open(args.out, "w") as f:
        f.write(HEADER)
        f.writelines(name + "\n" for name in names)
    print("startup_order.py: %d functions in %s" % (len(names), args.out))


if __name__ == "__main__":
    main()
