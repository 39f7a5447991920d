#!/usr/bin/env python3
"""Lists the program's functions that a start runs, for the linker to place side by side:

    startup_order.py [--program build/bench-app/updater/vostrel-desktop] [--port 18461]
                     [--out src/startup_functions.txt]

The program must be built for the loopback test service, as bench/run builds build/bench-app.
It starts under callgrind in the end-to-end sandbox (Xvfb, private D-Bus session, fresh folders)
and runs until the home page reports its load (and --settle seconds more); the UI process's functions that ran, as the
linker names them, are written one per line, sorted. Under callgrind a start takes some twenty
seconds, so the updater's first check, due three seconds after a start, is among them.

The kernel maps a program's code in 64 KiB windows around each page a process touches: the
few hundred functions of a start, scattered over the whole of the code, made a start map
nearly all of it. Run this after changes that move the start's work to other functions; a stale
list only gathers less (names it lists that the program lacks are skipped by the linker).
"""

import argparse
import os
import re
import signal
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


def functions_of(callgrind_out, program_name):
    """The mangled names of the functions callgrind charged to the object named program_name."""
    objects, names, found = {}, {}, set()
    current = None
    line_pattern = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
    with open(callgrind_out, errors="replace") as f:
        for line in f:
            match = line_pattern.match(line.rstrip("\n"))
            if not match:
                continue
            kind, key, name = match.groups()
            if kind in ("ob", "cob"):
                if name is not None:
                    objects[key] = name
                if kind == "ob":
                    current = objects[key]
            else:
                # A name is given at its first mention, as a caller or as a callee.
                if name is not None:
                    names[key] = name
                if kind == "fn" and current and os.path.basename(current) == program_name:
                    found.add(names[key])
    # Addresses without a symbol and the loader's pseudo-functions are not names to order.
    return sorted(n for n in found if n.startswith("_") or re.fullmatch(r"[A-Za-z]\w*", n))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program",
                        default=os.path.join(ROOT, "build", "bench-app", "updater",
                                             "vostrel-desktop"))
    parser.add_argument("--port", type=int, default=18461,
                        help="the port the program was built for (bench/run's default)")
    parser.add_argument("--out", default=os.path.join(ROOT, "src", "startup_functions.txt"))
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--settle", type=float, default=2,
                        help="seconds to go on after the load, for the work that follows it")
    args = parser.parse_args()

    config.PORT = args.port
    artifacts = tempfile.mkdtemp(prefix="vostrel-startup-order-")
    profile = os.path.join(artifacts, "callgrind.out")
    argv = ["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile,
            os.path.abspath(args.program)]
    with Sandbox(artifacts) as sandbox:
        service = TestService(artifacts).start()
        try:
            service.reset("report_home")
            program = Program(sandbox, argv, "startup-order", artifacts).start()
            try:
                service.wait_report("home", timeout=args.timeout)
                time.sleep(args.settle)
                # callgrind writes its profile when the program ends on a signal.
                os.kill(program.pid, signal.SIGTERM)
                deadline = time.monotonic() + 60
                while program.running() and time.monotonic() < deadline:
                    time.sleep(0.2)
            finally:
                program.stop()
        finally:
            service.stop()
    if not os.path.exists(profile):
        sys.exit("startup_order.py: callgrind wrote no profile (see %s)" % artifacts)
    names = functions_of(profile, os.path.basename(args.program))
    if not names:
        sys.exit("startup_order.py: no function of %s in the profile" % args.program)
    with open(args.out, "w") as f:
        f.write(HEADER)
        f.writelines(name + "\n" for name in names)
    print("startup_order.py: %d functions in %s" % (len(names), args.out))


if __name__ == "__main__":
    main()
