#!/usr/bin/env python3
"""Start-up of two or more builds of the application beside the bare program, in the same rounds:

    compare_startup.py --port 18461 --rounds 9 BEFORE_DIR AFTER_DIR [MORE_DIR ...]

Each folder holds a build as bench/run makes build/bench-app (its updater/vostrel-desktop, the
variant with updates configured, is started), built for the same port. Every round starts the
bare program and each build once, the one going first turning round by round, with what
bench/run's start-up section measures for each start (time from the process start to the home
page's load event, own pages of the UI and web processes, PSS of the tree). A change is judged by
the per-round ratio of a build to the first one: both met the same machine at the same moment,
which two runs of bench/run at different moments do not give on a loaded machine. Not a test."""
import argparse
import importlib.machinery
import importlib.util
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)

from harness import config  # noqa: E402
from harness.sandbox import Sandbox  # noqa: E402
from harness.service import TestService  # noqa: E402


def bench_run_module():
    """bench/run, whose start-up measure this reuses (it has no .py name to import by)."""
    loader = importlib.machinery.SourceFileLoader("bench_run", os.path.join(ROOT, "bench", "run"))
    spec = importlib.util.spec_from_loader("bench_run", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+", help="folders of application builds, first is the base")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--port", type=int, default=18461,
                        help="the port the builds were made for (the update server takes port + 4)")
    args = parser.parse_args()
    if len(args.builds) < 2 or args.rounds < 3:
        parser.error("give at least two builds and three rounds")

    bench = bench_run_module()
    config.PORT = args.port
    bare = bench.tool(bench.TREE, "bare-webview")
    programs = [("bare", [bare, config.service_origin() + "/fr/rooms"])]
    for folder in args.builds:
        programs.append((folder, [os.path.join(os.path.abspath(folder), "updater",
                                               "vostrel-desktop")]))
    results = {name: [] for name, _ in programs}
    artifacts = tempfile.mkdtemp(prefix="vostrel-bench-compare-")
    before = bench.load()
    with Sandbox(artifacts) as sandbox, \
            bench.NoUpdateServer(os.path.join(artifacts, "updates"), args.port + 4):
        service = TestService(artifacts).start()
        try:
            for _, argv in programs:  # the files into the page cache
                bench.start_once(sandbox, service, argv, artifacts)
            for round_number in range(args.rounds):
                turn = round_number % len(programs)
                for name, argv in programs[turn:] + programs[:turn]:
                    results[name].append(bench.start_once(sandbox, service, argv, artifacts))
        finally:
            service.stop()
    shutil.rmtree(artifacts, ignore_errors=True)

    median = statistics.median
    base = results[args.builds[0]]
    print("%d rounds, interleaved; %s before, %s after" % (args.rounds, before, bench.load()))
    print("%-40s %10s %10s %10s %12s %12s" % ("program", "time ms", "/ bare", "/ first",
                                               "USS two MiB", "PSS MiB"))
    for name, _ in programs:
        runs = results[name]
        to_bare = median(r["seconds"] / b["seconds"] for r, b in zip(runs, results["bare"]))
        to_first = median(r["seconds"] / b["seconds"] for r, b in zip(runs, base))
        print("%-40s %10.0f %10.3f %10.3f %12.1f %12.1f" % (
            name[-40:], 1000 * median(r["seconds"] for r in runs), to_bare, to_first,
            median(r["uss_two"] for r in runs) / 1024, median(r["pss"] for r in runs) / 1024))


if __name__ == "__main__":
    main()
