#!/usr/bin/env python3
"""The update server of update_server.py, with the answers a download needs besides: the same
command line, certificates, routes and request record, and these further keys of an answer:
    "file" (a path: its bytes are the body),
    "chunks" (sizes: the body is sent in pieces of these sizes, the rest in one last piece),
    "pause" (seconds to wait after each piece, so that each arrives on its own),
    "length" (the Content-Length header to send, as text; null sends none, and the connection
        then closes after the body),
    "cut" (the number of body bytes after which the connection is closed).
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import update_server  # noqa: E402

DOWNLOAD_KEYS = ("file", "chunks", "pause", "length", "cut")
BaseHandler = update_server.Handler


class DownloadHandler(BaseHandler):
    def do_GET(self):
        self.record()
        answer = self.answer_for()
        if not any(key in answer for key in DOWNLOAD_KEYS):
            return self.send_plain(answer)
        if "file" in answer:
            with open(answer["file"], "rb") as f:
                body = f.read()
        else:
            body = self.body_of(answer)
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        length = answer.get("length", str(len(body)))
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", length)
        self.end_headers()
        if "cut" in answer:
            body = body[: answer["cut"]]
        pieces, start = [], 0
        for size in answer.get("chunks", []):
            pieces.append(body[start:start + size])
            start += size
        if start < len(body):
            pieces.append(body[start:])
        try:
            self.wfile.flush()
            for piece in pieces:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(answer.get("pause", 0))
            if "cut" in answer:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass

    @staticmethod
    def body_of(answer):
        if "size" in answer:
            return b"x" * answer["size"]
        return answer.get("body", "").encode()

    def send_plain(self, answer):
        # The plain server's answer, without a second record or a second turn of the list. The
        # handler serves every request of a kept-alive connection, so its own steps come back
        # for the next one.
        self.record = lambda: None
        self.answer_for = lambda: answer
        try:
            BaseHandler.do_GET(self)
        finally:
            del self.record
            del self.answer_for


if __name__ == "__main__":
    update_server.Handler = DownloadHandler
    update_server.main()
