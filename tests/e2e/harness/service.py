"""The local test service: it stands in for the service origin on loopback, serves the test
pages, and records every request it gets and every report that a page posts back to it.

Pages tell the suite what they see by posting JSON to /e2e/report (see pages/common.js). Every
other page is a plain test page that reports "page" once loaded; the home page, /fr/rooms, also
runs the scenario script that the test chose, and /run/NAME runs pages/NAME.js; /download/NAME
answers with an attachment named NAME (attachment_bytes(NAME)); /shared/NAME answers the JSON value
that the test put there (share(NAME, value)); /e2e/redirect?to=URL redirects there. A page's
query may ask for a Referrer-Policy header (referrer-policy=POLICY) or a CSP sandbox
(csp-sandbox). A second server on the next
port serves the same pages under an origin that no grant names; both record into one log."""
import errno
import html
import http.server
import json
import os
import re
import socket
import threading
import time
import urllib.parse

from . import config

_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8"}

_PAGE = """<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>%(title)s</title>
<script src="%(origin)s/e2e/common.js"></script>
<script>whenLoaded(() => report('page', {path: location.pathname}));</script>
%(scenario)s
</head>
<body style="font-family:sans-serif;background:#f4f6fa">
<h1 style="margin:24px;font-weight:normal">Test service: %(path)s</h1>
</body>
</html>
"""


class Timeout(AssertionError):
    pass


# /download/NAME answers as an attachment named NAME (letters, digits, ".", "_", "-").
_ATTACHMENT_NAME = re.compile(r"^[A-Za-z0-9._-]+$")


def attachment_bytes(name):
    """The body that /download/NAME serves: text naming the file, then every byte value."""
    return ("Vostrel test attachment %s\n" % name).encode() + bytes(range(256))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        self.server.service.log("%d %s" % (self.server.server_port, fmt % args))

    def _record(self, body=None):
        url = urllib.parse.urlsplit(self.path)
        self.server.service.record_request({
            "port": self.server.server_port,
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "target": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
        })
        return url

    def _send(self, status, body=b"", content_type=None, extra=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        url = self._record()
        service = self.server.service
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if url.path == "/e2e/redirect":
            return self._redirect(url)
        if url.path.startswith("/e2e/"):
            name = url.path[len("/e2e/"):]
            path = os.path.join(config.PAGES, name)
            if "/" in name or not os.path.isfile(path):
                return self._send(404, b"not found", "text/plain")
            with open(path, "rb") as f:
                data = f.read()
            ext = os.path.splitext(name)[1]
            return self._send(200, data, _TYPES.get(ext, "application/octet-stream"))
        if url.path == "/favicon.ico":
            return self._send(404, b"", "text/plain")
        if url.path.startswith("/shared/"):
            value = service.shared(url.path[len("/shared/"):])
            if value is None:
                return self._send(404, b"not found", "text/plain")
            return self._send(200, json.dumps(value).encode(), "application/json",
                              [("Access-Control-Allow-Origin", "*")])
        if url.path.startswith("/download/"):
            name = url.path[len("/download/"):]
            if not _ATTACHMENT_NAME.match(name):
                return self._send(404, b"not found", "text/plain")
            return self._send(200, attachment_bytes(name), "application/octet-stream",
                              [("Content-Disposition", 'attachment; filename="%s"' % name)])
        script = None
        if url.path == "/fr/rooms" and self.server.server_port == config.PORT:
            service.wait_until_home_released()
            script = service.scenario
        elif url.path.startswith("/run/"):
            script = url.path[len("/run/"):]
            if "/" in script or not os.path.isfile(os.path.join(config.PAGES, script + ".js")):
                return self._send(404, b"not found", "text/plain")
        scenario = ""
        if script:
            scenario = '<script src="%s/e2e/%s.js"></script>' % (config.service_origin(), script)
        page = _PAGE % {"title": "Vostrel test page", "origin": config.service_origin(),
                        "scenario": scenario, "path": html.escape(url.path)}
        extra = []
        if "isolated" in query:
            # Cross-origin isolated: the engine moves such a page to a process of its own.
            extra = [("Cross-Origin-Opener-Policy", "same-origin"),
                     ("Cross-Origin-Embedder-Policy", "require-corp")]
        if query.get("referrer-policy"):
            extra.append(("Referrer-Policy", query["referrer-policy"][0]))
        if "csp-sandbox" in query:
            # An opaque origin for the page, whatever its address.
            extra.append(("Content-Security-Policy",
                          "sandbox allow-scripts allow-forms allow-popups allow-top-navigation"))
        return self._send(200, page.encode(), _TYPES[".html"], extra)

    do_HEAD = do_GET

    def _redirect(self, url):
        """A redirect on the service origin to ?to=URL whose policy drops the Referer of the next
        request when it goes to another origin than the one that started it."""
        to = urllib.parse.parse_qs(url.query).get("to")
        if not to:
            return self._send(404, b"not found", "text/plain")
        return self._send(302, b"", "text/plain", [("Location", to[0]),
                                                   ("Referrer-Policy", "same-origin")])

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = self._record(body)
        if url.path == "/e2e/redirect":
            return self._redirect(url)
        if url.path != "/e2e/report":
            return self._send(404, b"", "text/plain")
        try:
            report = json.loads(body.decode("utf-8"))
        except ValueError:
            return self._send(400, b"", "text/plain")
        report["_port"] = self.server.server_port
        self.server.service.record_report(report)
        return self._send(204, extra=[("Access-Control-Allow-Origin", "*")])


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class _Server6(_Server):
    address_family = socket.AF_INET6


class TestService:
    def __init__(self, artifacts):
        self._lock = threading.Condition()
        self._requests = []
        self._reports = []
        self._home_released = threading.Event()
        self._home_released.set()
        self._log = open(os.path.join(artifacts, "service.log"), "a")
        self._servers = []
        self._threads = []
        self._shared = {}
        self.scenario = None

    # -- life cycle ------------------------------------------------------------------------
    def start(self):
        try:
            for port in (config.PORT, config.PORT + 1):
                self._serve(_Server, "127.0.0.1", port)
                # "localhost" may resolve to ::1 first; answer there too where IPv6 is up.
                try:
                    self._serve(_Server6, "::1", port)
                except OSError as error:
                    if error.errno == errno.EADDRINUSE:
                        raise
        except BaseException:
            self.stop()
            raise
        return self

    def _serve(self, server_class, host, port, wait=180.0):
        # The port is built into the application under test, so it cannot move; when another
        # run of the suite on this machine holds it, wait for that run to let it go.
        deadline = time.monotonic() + wait
        while True:
            try:
                server = server_class((host, port), _Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        server.service = self
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                  daemon=True)
        thread.start()
        self._servers.append(server)
        self._threads.append(thread)

    def stop(self):
        self._home_released.set()
        for server in self._servers:
            server.shutdown()
            server.server_close()
        for thread in self._threads:
            thread.join(5)
        self._servers, self._threads = [], []
        self._log.close()

    def reset(self, scenario=None):
        """Forgets what was recorded and sets the script that the next home page runs."""
        with self._lock:
            self._requests.clear()
            self._reports.clear()
        self.scenario = scenario
        self._home_released.set()

    # -- values for the pages ---------------------------------------------------------------
    def share(self, name, value):
        """Serves the JSON value at /shared/NAME until clear_shared()."""
        with self._lock:
            self._shared[name] = value

    def clear_shared(self):
        with self._lock:
            self._shared.clear()

    def shared(self, name):
        with self._lock:
            return self._shared.get(name)

    # -- holding the home page back --------------------------------------------------------
    def hold_home(self):
        self._home_released.clear()

    def release_home(self):
        self._home_released.set()

    def wait_until_home_released(self):
        self._home_released.wait(60)

    # -- records ---------------------------------------------------------------------------
    def log(self, line):
        with self._lock:
            if not self._log.closed:
                self._log.write("%.3f %s\n" % (time.time(), line))
                self._log.flush()

    def record_request(self, request):
        with self._lock:
            self._requests.append(request)
            self._lock.notify_all()

    def record_report(self, report):
        self.log("report " + json.dumps(report))
        with self._lock:
            self._reports.append(report)
            self._lock.notify_all()

    def requests(self, path=None):
        with self._lock:
            return [r for r in self._requests if path is None or r["path"] == path]

    def reports(self, kind=None):
        with self._lock:
            return [r for r in self._reports if kind is None or r.get("kind") == kind]

    def wait_for(self, what, timeout=20.0, description="a report"):
        """Waits until what() gives a true value and answers that value."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                value = what()
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Timeout("timed out after %.0f s waiting for %s; reports so far: %s" % (
                        timeout, description, json.dumps(self._reports)))
                self._lock.wait(min(left, 0.5))

    def wait_report(self, kind, timeout=20.0, where=lambda r: True):
        def find():
            for r in self._reports:
                if r.get("kind") == kind and where(r):
                    return r
            return None
        return self.wait_for(find, timeout, 'the report "%s"' % kind)

    def wait_request(self, path, timeout=20.0):
        return self.wait_for(lambda: [r for r in self._requests if r["path"] == path], timeout,
                             "a request for %s" % path)[0]
