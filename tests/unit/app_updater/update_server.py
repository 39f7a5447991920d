#!/usr/bin/env python3
"""An update server on loopback for the updater's tests: HTTPS with a certificate made for the
run, answers scripted per request path, and a record of every request it received.

    update_server.py --dir DIR [--port N] [--names DNS:localhost,IP:127.0.0.1] [--plain]

Makes, in DIR, a certificate authority (ca.pem) and a server certificate for the given names
signed by it (with openssl), listens on 127.0.0.1 (port N, or any free one), and prints one JSON
line {"port": ..., "ca": ...} once it accepts connections. It then runs until its standard input
closes.

Answers come from DIR/routes.json, read at every request: an object from the request target
(path and query, exactly as sent) to one answer or a list of answers used one after the other
(the last one repeats). An answer is an object with any of
    "status" (default 200), "body" (text), "json" (any value, sent as the body),
    "headers" (object), "stall" (seconds to wait before answering),
    "size" (a body of that many bytes of "x").
A target without a route gets 404. Every request is appended to DIR/requests.jsonl as
{"method", "target", "time" (seconds since the epoch), "headers": {lower-case name: value},
"header_names": [...]} before it is answered.
"""
import argparse
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time


def make_certificates(folder, names):
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, "server." + ext) for ext in ("key", "csr", "pem"))
    ext = os.path.join(folder, "server.ext")
    if os.path.exists(pem):
        return ca_pem, pem, key
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca_pem, "-days", "2",
                    "-subj", "/CN=Vostrel updater test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", *ec, "-keyout", key, "-out", csr,
                    "-subj", "/CN=updater test server"], **quiet)
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                "subjectAltName=%s\n" % names)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                    "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", ext], **quiet)
    return ca_pem, pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = ""
    lock = threading.Lock()
    served = {}  # target -> how many answers it has given

    def log_message(self, *args):
        pass

    def record(self):
        entry = {"method": self.command, "target": self.path, "time": time.time(),
                 "headers": {k.lower(): v for k, v in self.headers.items()},
                 "header_names": [k.lower() for k in self.headers.keys()]}
        with self.lock, open(os.path.join(self.folder, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    def answer_for(self):
        try:
            with open(os.path.join(self.folder, "routes.json")) as f:
                routes = json.load(f)
        except FileNotFoundError:
            routes = {}
        answers = routes.get(self.path)
        if answers is None:
            return {"status": 404, "body": "no route"}
        if isinstance(answers, dict):
            return answers
        with self.lock:
            index = self.served.get(self.path, 0)
            self.served[self.path] = index + 1
        return answers[min(index, len(answers) - 1)]

    def do_GET(self):
        self.record()
        answer = self.answer_for()
        if answer.get("stall"):
            time.sleep(answer["stall"])
        if "json" in answer:
            body = json.dumps(answer["json"]).encode()
        elif "size" in answer:
            body = b"x" * answer["size"]
        else:
            body = answer.get("body", "").encode()
        status = answer.get("status", 200)
        self.send_response(status)
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up, or refuse the certificate, are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--names", default="DNS:localhost")
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    ca, cert, key = make_certificates(args.dir, args.names)
    Handler.folder = args.dir
    server = Server(("127.0.0.1", args.port), Handler)
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake happens in the request's own thread, so a client that stalls it holds
        # up nobody else.
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    sys.stdin.read()  # until the test closes its end
    server.shutdown()


if __name__ == "__main__":
    main()
