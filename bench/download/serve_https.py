#!/usr/bin/env python3
"""Serves the files of one folder over HTTPS on 127.0.0.1, for the download benchmark:

    serve_https.py --dir DIR [--port N]

Makes a certificate authority and a server certificate for localhost in DIR/tls (as the
updater's test server does), listens, prints one JSON line {"port": ..., "ca": ...} once it
accepts connections and runs until its standard input closes. GET /NAME answers the file
DIR/NAME (read into memory once, then sent in 1 MiB writes) with its Content-Length; anything
else gets 404."""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "unit", "app_updater"))

from update_server import Server, make_certificates  # noqa: E402

CHUNK = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = ""
    cache = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def body(self, name):
        with self.lock:
            if name not in self.cache:
                path = os.path.join(self.folder, name)
                with open(path, "rb") as f:
                    self.cache[name] = f.read()
            return self.cache[name]

    def do_GET(self):
        name = self.path.split("?", 1)[0].lstrip("/")
        if not name or "/" in name or name.startswith(".") or \
                not os.path.isfile(os.path.join(self.folder, name)):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = memoryview(self.body(name))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for start in range(0, len(body), CHUNK):
                self.wfile.write(body[start:start + CHUNK])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    tls = os.path.join(args.dir, "tls")
    os.makedirs(tls, exist_ok=True)
    ca, cert, key = make_certificates(tls, "DNS:localhost,IP:127.0.0.1")
    Handler.folder = args.dir
    server = Server(("127.0.0.1", args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
