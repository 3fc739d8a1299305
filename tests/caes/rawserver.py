# -*- coding: utf-8 -*-
"""A loopback server that keeps the raw bytes of every request it gets.

It listens on 127.0.0.1 only, on a free port.  `answer(request)` gives the
raw reply bytes for a parsed request (a `Seen`), or None to keep the
connection open without ever answering (until the server stops).  Use it as
a context manager so that it always stops:

    with RawServer(lambda req: reply_bytes(200, "{}")) as srv:
        requests.post(srv.url("/x"), ...)
        srv.seen[0].body
"""
import socket
import threading

import quietnet  # noqa: F401  (no proxy, no .netrc)


class Seen(object):
    """One request as it arrived: request line, headers (a list of pairs, in
    order, names as sent), body."""

    def __init__(self, raw):
        head, _, self.body = raw.partition("\r\n\r\n")
        lines = head.split("\r\n")
        self.method, self.target, self.version = lines[0].split(" ", 2)
        self.header_list = [tuple(l.split(": ", 1)) for l in lines[1:]]
        self.headers = dict((k.lower(), v) for k, v in self.header_list)
        self.raw = raw


def reply_bytes(status, body, headers=()):
    lines = ["HTTP/1.1 %d X" % status, "Content-Length: %d" % len(body), "Connection: close"]
    lines += ["%s: %s" % h for h in headers]
    return "\r\n".join(lines) + "\r\n\r\n" + body


class RawServer(object):
    def __init__(self, answer, seconds=20):
        self.answer = answer
        self.seen = []
        self.held = []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.stop = threading.Event()
        self.seconds = seconds
        self.thread = threading.Thread(target=self._serve)
        self.thread.daemon = True

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def _read(self, conn):
        data = ""
        while "\r\n\r\n" not in data:
            chunk = conn.recv(65536)
            if not chunk:
                return data
            data += chunk
        head = data.split("\r\n\r\n", 1)[0].lower()
        length = 0
        for line in head.split("\r\n"):
            if line.startswith("content-length:"):
                length = int(line.split(":", 1)[1])
        while len(data.split("\r\n\r\n", 1)[1]) < length:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
        return data

    def _serve(self):
        import time
        end = time.time() + self.seconds
        while not self.stop.is_set() and time.time() < end:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            conn.settimeout(5)
            try:
                req = Seen(self._read(conn))
            except Exception:
                conn.close()
                continue
            self.seen.append(req)
            out = self.answer(req)
            if out is None:
                self.held.append(conn)      # accepted, never answered
                continue
            conn.sendall(out)
            conn.close()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(5)
        for conn in self.held:
            conn.close()
        self.sock.close()
        return False
