"""A measurement, not a test (ctest runs only test_*.py): one emit from a page to many listeners
of its own document, with the UI process's peak memory for that emit and the time from the call
to the last listener heard.

    run_e2e.py --app BUILD/e2e-app/build --xtool BUILD/tests/e2e/e2e-xtool \\
               --artifacts /tmp/measure --port PORT measure_events

Prints one line per case: listeners, payload size, peak growth of the UI process's resident
memory during the emit (VmHWM after it, less VmRSS when its peak was reset before it), and the
page's time for the emit."""
import time

from harness.case import AppTestCase

CASES = [(128, 8 << 20), (100000, 16)]


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class MeasureEvents(AppTestCase):
    def test_measure(self):
        for listeners, size in CASES:
            self.service.clear_shared()
            self.service.share("measure", {"listeners": listeners, "size": size})
            app = self.launch("events_measure")
            self.service.wait_report("ready", 600)
            with open("/proc/%d/clear_refs" % app.pid, "w") as f:
                f.write("5")  # resets the peak resident size to the current one
            base = status_kib(app.pid, "VmRSS")
            measured = self.service.wait_report("measured", 900)
            time.sleep(0.5)
            peak = status_kib(app.pid, "VmHWM")
            print("listeners %7d  payload %9d B  UI peak +%8.1f MiB  emit %9.1f ms  heard %d%s"
                  % (listeners, size, (peak - base) / 1024.0, measured["ms"], measured["heard"],
                     "" if measured["settled"] else " (not all)"), flush=True)
            app.stop()
