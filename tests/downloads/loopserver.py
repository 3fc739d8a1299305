# -*- coding: utf-8 -*-
"""A loopback HTTP server for the network tests.

It listens on 127.0.0.1 only, on a free port, answers GETs from a table of
paths, records every path it was asked for, and stops by itself after
`max_requests` requests or `seconds` seconds, whichever comes first.  Use it
as a context manager so that it is always stopped:

    with LoopServer({"/datos": (200, "[]")}) as srv:
        modulo.descargaDatosEnJSONDelServidor(srv.base, "datos")
        srv.paths  ->  ["/datos"]

An answer is (status, body) or the word TRUNCATED: a 200 whose announced
length is longer than the part of the body sent before the connection is
reset.
"""
import BaseHTTPServer
import os
import socket
import struct
import threading
import time

# The tests talk to the loopback server directly, never through a proxy.
for _var in ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy",
             "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"):
    os.environ.pop(_var, None)

TRUNCATED = "truncated"


class _Handler(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        srv = self.server.owner
        srv.paths.append(self.path)
        answer = srv.routes.get(self.path, srv.default)
        if answer == TRUNCATED:
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write('[1, 2')
            self.wfile.flush()
            # Reset, not closed: the client's read fails instead of ending.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection._sock.close()
            return
        status, body = answer
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class _Server(BaseHTTPServer.HTTPServer):
    def handle_error(self, request, client_address):
        pass  # a reset connection, on purpose


class LoopServer(object):
    def __init__(self, routes=None, default=(404, "no encontrado"), max_requests=2000, seconds=120):
        self.routes = dict(routes or {})
        self.default = default
        self.paths = []
        self.max_requests = max_requests
        self.seconds = seconds
        self._stop = threading.Event()
        self._httpd = _Server(("127.0.0.1", 0), _Handler)
        self._httpd.owner = self
        self._httpd.timeout = 0.1
        self.port = self._httpd.server_address[1]
        self.host = "127.0.0.1:%d" % self.port
        self.base = "http://" + self.host
        self._thread = threading.Thread(target=self._serve)
        self._thread.daemon = True

    def _serve(self):
        deadline = time.time() + self.seconds
        handled = 0
        while not self._stop.is_set() and handled < self.max_requests and time.time() < deadline:
            before = len(self.paths)
            self._httpd.handle_request()
            handled += len(self.paths) - before

    def answer(self, path, status, body=""):
        self.routes[path] = TRUNCATED if status == TRUNCATED else (status, body)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)
        self._httpd.server_close()
        return False


def closed_port_address():
    """http://127.0.0.1:<port> where nothing listens (connection refused)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "http://127.0.0.1:%d" % port


class FakeUrllib2(object):
    """Stands for the modules' `urllib2` where no socket is wanted: each
    urlopen(url, timeout) records the address and the time-out and answers
    from `reply(url)`, which returns a body or raises."""

    def __init__(self, reply, real):
        self.reply = reply
        self.urls = []
        self.timeouts = []
        self.URLError = real.URLError
        self.HTTPError = real.HTTPError

    def urlopen(self, url, timeout=None):
        self.urls.append(url)
        self.timeouts.append(timeout)
        body = self.reply(url)
        return _Reply(body)


class _Reply(object):
    def __init__(self, body):
        self._body = body

    def read(self):
        return self._body
