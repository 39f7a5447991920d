#!/usr/bin/env python3
"""Start-up figures of the application beside a bare GTK + WebKitGTK program, in one run:

    run_startup.py --app BUILD/bench-startup-app --bare BUILD/bare-webview [--rounds 7]

For each program: the time from starting the process to the home page's load event (as the
page reports it to the local test service), and the resident memory of the whole process tree
(the program and the engine's helper processes) at that moment and two seconds later. The two
programs take turns, round after round, in one sealed session (Xvfb, private D-Bus session,
fresh XDG folders for every start), so both meet the same machine state. The application must
be built for the test service (service origin http://127.0.0.1:PORT); the bare program is given
the home page's URL itself."""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import config  # noqa: E402
from harness.app import Program  # noqa: E402
from harness.sandbox import Sandbox  # noqa: E402
from harness.service import TestService  # noqa: E402
from run_e2e import find_program  # noqa: E402


def fresh_folders(sandbox):
    for sub in ("home", "config", "data", "cache", "state"):
        path = os.path.join(sandbox.root, sub)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)


def measure(sandbox, service, name, argv, artifacts):
    fresh_folders(sandbox)
    service.reset("report_home")
    program = Program(sandbox, argv, name, artifacts).start()
    try:
        service.wait_report("home", timeout=60)
        loaded = time.monotonic() - program.started_at
        at_load = program.memory()
        processes = len(program.tree())
        time.sleep(2)
        settled = program.memory()
    finally:
        program.stop()
    return {"seconds": loaded, "rss": at_load[0], "pss": at_load[1],
            "rss_settled": settled[0], "pss_settled": settled[1], "processes": processes}


def mib(kib):
    return kib / 1024.0


ROW = "%-20s %16s %13s %13s %15s %10s"


def summary(name, runs):
    times = [r["seconds"] * 1000 for r in runs]
    med = lambda key: statistics.median(r[key] for r in runs)
    return ROW % (name, "%.0f (%.0f-%.0f)" % (statistics.median(times), min(times), max(times)),
                  "%.1f" % mib(med("rss")), "%.1f" % mib(med("pss")),
                  "%.1f" % mib(med("rss_settled")), max(r["processes"] for r in runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, help="the application or its build tree")
    parser.add_argument("--bare", required=True, help="the bare-webview program")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--port", type=int, default=config.PORT)
    args = parser.parse_args()

    config.PORT = args.port
    artifacts = tempfile.mkdtemp(prefix="vostrel-bench-startup-")
    programs = [
        ("bare GTK+WebKitGTK", [find_program(args.bare, "bare-webview"),
                                config.service_origin() + "/fr/rooms"]),
        ("vostrel-desktop", [find_program(args.app)]),
    ]
    results = {name: [] for name, _ in programs}
    with Sandbox(artifacts) as sandbox:
        service = TestService(artifacts).start()
        try:
            # One start of each before measuring, so that both find the files in the page cache.
            for name, argv in programs:
                measure(sandbox, service, "warm-up", argv, artifacts)
            for round_number in range(args.rounds):
                order = programs if round_number % 2 == 0 else list(reversed(programs))
                for name, argv in order:
                    results[name].append(measure(sandbox, service, "run", argv, artifacts))
        finally:
            service.stop()

    print("Process start to the home page's load event, %d rounds; medians, time range in "
          "parentheses; memory of the whole process tree in MiB." % args.rounds)
    print(ROW % ("program", "time ms", "RSS at load", "PSS at load", "RSS load+2 s",
                 "processes"))
    for name, _ in programs:
        print(summary(name, results[name]))
    shutil.rmtree(artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
