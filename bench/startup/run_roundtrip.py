#!/usr/bin/env python3
"""Page-to-native round trips of the application beside a bare GTK + WebKitGTK echo, in one run:

    run_roundtrip.py --app BUILD/bench-roundtrip-app --bare BUILD/bare-webview --port 18451

--app may be given more than once, as LABEL=PATH, to set builds of the application side by side
(say, before and after a change of transport); each must be built for the same port.

Every program loads the same page, roundtrip.js, from http://localhost:PORT/fr/rooms (the
application's home page; the application must be built for that service origin). In the
application the page calls __VOSTREL_INTERNALS__.invoke(--command, by default
'plugin:app|version'; --concurrent-command for the calls made at once), in the bare
program webkit.messageHandlers.echo.postMessage, which it answers with the text it got. The page
times 2,000 sequential calls after 50 of warm-up, then makes 10,000 calls at once and checks that
every promise settles exactly once, and posts the figures here. The programs take turns, round
after round, each going first in turn, in one sealed session (Xvfb, private D-Bus session,
fresh XDG folders for each start). The page is served cross-origin isolated (COOP same-origin,
COEP require-corp) so that performance.now() has 20 µs steps instead of 1 ms; a run whose page
is not isolated is refused.

The table gives medians over the rounds, and the ratios as medians of per-round ratios (the
programs of a round run back to back); the targets are the application's p50 within 1.3x and
its p99 within 1.5x the bare program's. Exit status 0 when every run reported (whether or not
the targets hold), 1 when a run failed."""
import argparse
import errno
import http.server
import json
import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness.app import Program  # noqa: E402
from harness.sandbox import Sandbox  # noqa: E402
from run_e2e import find_program  # noqa: E402

SCRIPT = os.path.join(HERE, "roundtrip.js")
HOME_PATH = "/fr/rooms"
TARGET_P50 = 1.3
TARGET_P99 = 1.5
WARM_UP = 50  # as in roundtrip.js

_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Round trips</title>
<script>window.__ROUNDTRIP__ = %s;</script>
<script src="/bench/roundtrip.js"></script>
</head>
<body style="font-family:sans-serif"><h1 style="font-weight:normal">Round trips</h1></body>
</html>
"""


def page(commands):
    """The round-trip page, naming the commands the application's calls make."""
    return (_PAGE % json.dumps(commands)).encode("utf-8")


class _Handler(http.server.BaseHTTPRequestHandler):
    """Serves the round-trip page as the home page and takes its report. Every answer carries
    the cross-origin isolation headers."""
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        self.server.service.log(fmt % args)

    def _send(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == HOME_PATH:
            return self._send(200, page(self.server.service.commands), "text/html; charset=utf-8")
        if path == "/bench/roundtrip.js":
            with open(SCRIPT, "rb") as f:
                return self._send(200, f.read(), "text/javascript; charset=utf-8")
        return self._send(404, b"not found")

    do_HEAD = do_GET

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path != "/bench/report":
            return self._send(404)
        try:
            report = json.loads(body.decode("utf-8"))
        except ValueError:
            return self._send(400)
        self.server.service.record(report)
        return self._send(204)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A program ended while its connection was open; the next run does not care.
        self.service.log("connection from %s failed: %s" % (client_address[0], sys.exc_info()[1]))


class _Server6(_Server):
    address_family = socket.AF_INET6


class RoundTripService:
    """The service origin on loopback (127.0.0.1 and, where IPv6 is up, ::1, as "localhost" may
    resolve to either), holding the last report a page posted."""

    def __init__(self, port, artifacts, commands=None):
        self.port = port
        self.commands = commands or {}
        self._lock = threading.Condition()
        self._report = None
        self._log = open(os.path.join(artifacts, "service.log"), "a")
        self._servers = []

    def origin(self):
        return "http://localhost:%d" % self.port

    def start(self):
        try:
            self._serve(_Server, "127.0.0.1")
            try:
                self._serve(_Server6, "::1")
            except OSError as error:
                if error.errno == errno.EADDRINUSE:
                    raise
        except BaseException:
            self.stop()
            raise
        return self

    def _serve(self, server_class, host):
        server = server_class((host, self.port), _Handler)
        server.service = self
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                  daemon=True)
        thread.start()
        self._servers.append((server, thread))

    def stop(self):
        for server, thread in self._servers:
            server.shutdown()
            server.server_close()
            thread.join(5)
        self._servers = []
        self._log.close()

    def log(self, line):
        with self._lock:
            if not self._log.closed:
                self._log.write("%.3f %s\n" % (time.time(), line))
                self._log.flush()

    def record(self, report):
        self.log("report " + json.dumps({k: v for k, v in report.items()
                                         if k not in ("sequential", "also")}))
        with self._lock:
            self._report = report
            self._lock.notify_all()

    def forget_report(self):
        with self._lock:
            self._report = None

    def take_report(self, timeout, program):
        """The report of the page that the program shows, or an error after timeout seconds
        or when the program ends first."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while self._report is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no report within %.0f s" % timeout)
                if not program.running():
                    raise RuntimeError("the program ended with status %s:\n%s" % (
                        program.process.returncode, program.stderr()[-2000:]))
                self._lock.wait(min(left, 0.5))
            report, self._report = self._report, None
            return report


def fresh_folders(sandbox):
    for sub in ("home", "config", "data", "cache", "state"):
        path = os.path.join(sandbox.root, sub)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)


def measure(sandbox, service, name, argv, transport, artifacts, timeout):
    fresh_folders(sandbox)
    service.forget_report()
    program = Program(sandbox, argv, name, artifacts).start()
    try:
        report = service.take_report(timeout, program)
    finally:
        program.stop()
    if report.get("transport") is None and transport == "invoke":
        raise RuntimeError("the application gave the page no __VOSTREL_INTERNALS__ (a page "
                           "served with COOP same-origin and COEP require-corp)")
    if report.get("error"):
        raise RuntimeError("the page failed: %s" % report["error"])
    if report.get("transport") != transport:
        raise RuntimeError("the page called through %r, expected %r" % (
            report.get("transport"), transport))
    if not report.get("crossOriginIsolated"):
        raise RuntimeError("the page is not cross-origin isolated (timer step %s ms)" %
                           report.get("timer_step_ms"))
    return report


def us(ms):
    return ms * 1000.0


def settled_once(runs):
    """"yes" when every promise of every round settled exactly once; else what went wrong."""
    problems = []
    for run in runs:
        c = run["concurrent"]
        if not c["exactly_once"]:
            problems.append("%d/%d settled, %d pending, %d again, %d threw" % (
                c["settled"], c["count"], c["pending"], c["settled_again"], c["threw"]))
    rejected = sum(run["concurrent"]["rejected"] for run in runs)
    wrong = sum(run["concurrent"]["wrong_answers"] for run in runs)
    text = "yes" if not problems else "no (" + "; ".join(problems) + ")"
    if rejected or wrong:
        text += ", %d rejected, %d wrong answers" % (rejected, wrong)
    return text


COLUMNS = "%17s %19s %10s %10s %8s %14s %9s  %s"


def figures(runs):
    """Medians over the rounds of one program's figures, with the per-round values."""
    p50s = [us(r["sequential"]["p50_ms"]) for r in runs]
    p99s = [us(r["sequential"]["p99_ms"]) for r in runs]
    walls = [r["concurrent"]["wall_ms"] for r in runs if r["concurrent"]["wall_ms"] is not None]
    rates = [r["concurrent"]["calls_per_second"] for r in runs
             if r["concurrent"]["calls_per_second"] is not None]
    return {
        "p50": statistics.median(p50s), "p50s": p50s,
        "p99": statistics.median(p99s), "p99s": p99s,
        "mean": statistics.median(us(r["sequential"]["mean_ms"]) for r in runs),
        "wall": statistics.median(walls) if walls else None,
        "rate": statistics.median(rates) if rates else None,
        "once": settled_once(runs),
    }


def paired_ratio(values, bare_values):
    """The median over the rounds of a program's figure over the bare program's figure of the
    same round: the two ran back to back, so each ratio compares like machine states."""
    return statistics.median(v / b for v, b in zip(values, bare_values))


def spread(median, values):
    return "%.0f (%.0f-%.0f)" % (median, min(values), max(values))


def optional(value):
    return "-" if value is None else "%.0f" % value


def print_table(results, names, rounds, load_before):
    """The table, the targets and the per-round figures. names[0] is the bare program."""
    runs = [run for name in names for run in results[name]]
    first = runs[0]
    print("Page-to-native round trips, %d rounds per program, interleaved; medians over the "
          "rounds, range in parentheses; ratios are medians of per-round ratios." % rounds)
    print("Sequential: %d calls after %d of warm-up, timer step %.0f us (cross-origin "
          "isolated). Concurrent: %d calls at once." % (
              first["sequential"]["count"], WARM_UP,
              us(max(run["timer_step_ms"] for run in runs)), first["concurrent"]["count"]))
    print("Load average (1 min) %.1f before, %.1f after, on %d processors: a busy machine widens "
          "the figures." % (load_before, os.getloadavg()[0], os.cpu_count()))
    width = max(len(name) for name in names)
    row = "%%-%ds " % width + COLUMNS
    print(row % ("program", "p50 us", "p99 us", "ratio p50", "ratio p99", "mean us",
                 "concurrent ms", "calls/s", "all-settled-once"))
    bare = figures(results[names[0]])
    ratios = {}
    for name in names:
        f = figures(results[name])
        ratios[name] = (paired_ratio(f["p50s"], bare["p50s"]),
                        paired_ratio(f["p99s"], bare["p99s"]))
        print(row % (name, spread(f["p50"], f["p50s"]), spread(f["p99"], f["p99s"]),
                     "%.2fx" % ratios[name][0], "%.2fx" % ratios[name][1], "%.0f" % f["mean"],
                     optional(f["wall"]), optional(f["rate"]), f["once"]))
    for name in names[1:]:
        for label, ratio, limit in (("p50", ratios[name][0], TARGET_P50),
                                    ("p99", ratios[name][1], TARGET_P99)):
            print("target: %s %s within %.1fx the bare program's: %.2fx, %s" % (
                name, label, limit, ratio, "holds" if ratio <= limit else "MISSED"))
    print("Per round, p50/p99 us and concurrent ms:")
    for name in names:
        print("  %-*s %s" % (width, name, "  ".join(
            "%.0f/%.0f/%s" % (us(r["sequential"]["p50_ms"]), us(r["sequential"]["p99_ms"]),
                              optional(r["concurrent"]["wall_ms"])) for r in results[name])))


def collect(apps, bare, port, rounds, timeout=180.0, commands=None):
    """Runs the rounds; answers (results by program name, program names with the bare program
    first, load average before). apps: (label, path) pairs. Raises RuntimeError when a run
    fails, with the folder of its logs in the text."""
    artifacts = tempfile.mkdtemp(prefix="vostrel-bench-roundtrip-")
    service = RoundTripService(port, artifacts, commands)
    programs = [
        ("bare GTK+WebKitGTK", "echo",
         [find_program(bare, "bare-webview"), service.origin() + HOME_PATH]),
    ]
    for name, path in apps:
        programs.append((name, "invoke", [find_program(path)]))
    results = {name: [] for name, _, _ in programs}
    failure = None
    load_before = os.getloadavg()[0]
    with Sandbox(artifacts) as sandbox:
        try:
            service.start()
        except OSError as error:
            raise RuntimeError("cannot serve on port %d: %s" % (port, error))
        try:
            for round_number in range(rounds):
                # Each program goes first in turn, so none always meets the machine warmer.
                for turn in range(len(programs)):
                    index = (round_number + turn) % len(programs)
                    name, transport, argv = programs[index]
                    log_name = "program%d-round%d" % (index, round_number + 1)
                    try:
                        results[name].append(measure(sandbox, service, log_name, argv, transport,
                                                     artifacts, timeout))
                    except RuntimeError as error:
                        failure = "%s, round %d: %s" % (name, round_number + 1, error)
                        break
                if failure:
                    break
        finally:
            service.stop()
    if failure:
        raise RuntimeError(failure + "\nlogs kept in " + artifacts)
    shutil.rmtree(artifacts, ignore_errors=True)
    return results, [name for name, _, _ in programs], load_before


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True, action="append",
                        help="[LABEL=]the application or its build tree; may be repeated")
    parser.add_argument("--bare", required=True, help="the bare-webview program")
    parser.add_argument("--rounds", type=int, default=7, help="runs of each program (at least 3)")
    parser.add_argument("--port", type=int, required=True,
                        help="the port of the service origin the application was built for")
    parser.add_argument("--timeout", type=float, default=180.0, help="seconds a run may take")
    parser.add_argument("--command", default="plugin:app|version",
                        help="the command of the application's sequential calls")
    parser.add_argument("--concurrent-command",
                        help="the command of its concurrent calls (default: --command)")
    args = parser.parse_args()
    if args.rounds < 3:
        parser.error("--rounds must be at least 3")
    apps = []
    for app in args.app:
        name, _, path = app.partition("=") if "=" in app else ("vostrel-desktop", "", app)
        apps.append((name, path))
    if len({name for name, _ in apps} | {"bare GTK+WebKitGTK"}) != len(apps) + 1:
        parser.error("give each --app a label of its own (LABEL=PATH)")
    commands = {"sequential": args.command,
                "concurrent": args.concurrent_command or args.command}
    try:
        results, names, load_before = collect(apps, args.bare, args.port, args.rounds,
                                              args.timeout, commands)
    except RuntimeError as error:
        print("run_roundtrip: %s" % error, file=sys.stderr)
        return 1
    print_table(results, names, args.rounds, load_before)
    return 0


if __name__ == "__main__":
    sys.exit(main())
