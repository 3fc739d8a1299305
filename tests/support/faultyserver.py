# -*- coding: utf-8 -*-
"""The loopback servers of the network tests, and a runner that makes calls
against them in a fresh interpreter, timing each call and measuring the
memory it takes.

Every server listens on 127.0.0.1 only, on a free port, and stops when its
context ends (or after `seconds`); `srv.port`, `srv.host` ("127.0.0.1:port"),
`srv.base` (its address) and `srv.url(path)` name it.  Importing this module
clears the proxy variables (support.quietnet), so that the requests of this
process and of the interpreters it starts go to the servers direct.  Three
shapes:

  * `FaultyServer(kind)` reads each request whole and answers it the way
    KINDS[kind] says (dripping, flooding, cutting short); every connection
    has its own thread.  A `kind` function whose `speaks_first` is true
    reads no request: it is called as soon as a client connects (an FTP
    server's greeting).  The kinds that speak TLS (`srv.base` is then an
    https address) need `certificate=(certificate file, key file)`, made for
    the run by `make_certificate(folder)`; the client is told to trust it
    through `trust_env(certificate)`.
  * `RawServer(answer)` keeps every request as it arrived (a `Seen`, in
    `srv.seen`) and sends the raw bytes `answer(request)` gives
    (`reply_bytes`, `json_reply`; after a `Reset` the connection is reset,
    not closed), or keeps the connection open without ever answering when it
    gives None.  It answers one connection at a time.
  * `LoopServer(routes)` answers from a table of paths, {path: (status,
    body)} (or TRUNCATED: a 200 whose announced length is longer than the
    part of the body sent before the connection is reset), and records every
    path it was asked for in `srv.paths`.

`closed_port_address()` is an address where nothing listens.

`run_calls(setup, calls, env)` runs, in a new interpreter, the code `setup`
and then each `(label, expression)` of `calls`, and gives back for each call
[label, outcome, seconds, peak memory growth in bytes]: the outcome is
["returned", a short form of the value], ["raised", the error's class name]
or ["overran"] when the call was stopped after `limit` seconds.  The memory
growth is the rise of the process's resident peak over its resident size
before the call (the peak is reset before each call; Linux only).
`CAE_SETUP` starts such a setup for the CAE client.
"""
import httplib
import itertools
import json
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from support import quietnet  # noqa: F401  (no proxy, no .netrc)

MB = 1 << 20

# Seconds between two bytes of a dripping server: each wait of the client is
# far shorter than its time-out.
DRIP = 0.3

# The request time-out the tests set ([red] timeout), and how long one call
# may run before the runner stops it.
TIMEOUT = 1
LIMIT = TIMEOUT + 4
# Kinds whose whole reply must be read to be judged: a time-out that leaves
# a loaded machine time to read tens of megabytes.
LONG_TIMEOUT = 5
READ_WHOLE = ("sends a 50 MB JSON text", "sends 3.3 million empty objects", "sends a number of a million digits")


def timeout_for(kind):
    return LONG_TIMEOUT if kind in READ_WHOLE else TIMEOUT


def _read_request(conn):
    """Reads one request (its head, and as much body as its Content-Length
    says) and gives back what came, less where the client ended first."""
    data = ""
    while "\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition("\r\n\r\n")
    length = 0
    for line in head.lower().split("\r\n"):
        if line.startswith("content-length:"):
            length = int(line.split(":", 1)[1])
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + "\r\n\r\n" + body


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


def reply_bytes(status, body, headers=(), reason="X"):
    lines = ["HTTP/1.1 %d %s" % (status, reason), "Content-Length: %d" % len(body), "Connection: close"]
    lines += ["%s: %s" % h for h in headers]
    return "\r\n".join(lines) + "\r\n\r\n" + body


def json_reply(obj, status=200):
    return reply_bytes(status, json.dumps(obj), [("Content-Type", "application/json")])


class Reset(str):
    """Raw reply bytes after which a RawServer resets the connection instead
    of closing it: the client's read fails instead of ending."""


def _drip(conn, stop, data):
    for ch in data:
        if stop.wait(DRIP):
            return
        conn.sendall(ch)


def _flood(conn, stop, head, piece):
    conn.sendall(head)
    while not stop.is_set():
        conn.sendall(piece)


def _repeat(conn, stop, head, line):
    conn.sendall(head)
    while not stop.wait(0.05):
        conn.sendall(line)


_bombs = {}


def drip_ftp_greeting(conn, stop):
    """An FTP server's greeting of continuation lines, one byte every DRIP
    seconds, for ever."""
    for ch in itertools.cycle("220-x\r\n"):
        if stop.is_set():
            return
        conn.sendall(ch)
        stop.wait(DRIP)


drip_ftp_greeting.speaks_first = True


def redirect_to(address):
    """A 302 to `address`, with an empty body."""
    def answer(conn, stop):
        conn.sendall("HTTP/1.0 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % address)
        conn.shutdown(socket.SHUT_WR)
    return answer


def bomb(kind, size=256 << 20):
    """`size` zero bytes compressed as gzip or as deflate (zlib format)."""
    if kind not in _bombs:
        wbits = 16 + zlib.MAX_WBITS if kind == "gzip" else zlib.MAX_WBITS
        z = zlib.compressobj(9, zlib.DEFLATED, wbits)
        block = "\0" * (1 << 20)
        _bombs[kind] = "".join([z.compress(block) for _ in range(size >> 20)] + [z.flush()])
    return _bombs[kind]


def gzipped(data):
    """`data` compressed once more as gzip."""
    z = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    return z.compress(data) + z.flush()


def _whole(body, headers=()):
    """A 200 reply of `body`, with header lines `headers` ("Name: value")."""
    return reply_bytes(200, body, [tuple(h.split(": ", 1)) for h in headers], "OK")


class _Whole(object):
    """A reply sent at once, then the sending side closed; made once, before
    the server listens."""

    def __init__(self, make):
        self.make = make
        self.data = None
        self.lock = threading.Lock()

    def __call__(self, conn, stop):
        with self.lock:
            if self.data is None:
                self.data = self.make()
        conn.sendall(self.data)
        conn.shutdown(socket.SHUT_WR)


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and its key, made now under
    `folder` (a temporary folder of the test); returns their two paths."""
    cert, key = os.path.join(folder, "servidor.pem"), os.path.join(folder, "servidor.key")
    with open(os.devnull, "wb") as quiet:
        subprocess.check_call(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                               "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-keyout", key, "-out", cert], stdout=quiet, stderr=quiet)
    return cert, key


def trust_env(certificate):
    """The environment that makes the interpreter's TLS (urllib2) and the
    requests stand-in trust `certificate` for the run, as each allows."""
    return {"SSL_CERT_FILE": certificate[0], "REQUESTS_CA_BUNDLE": certificate[0]}


def _pump(src, dst):
    """Copies what `src` receives to `dst` until either side ends."""
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except (socket.error, IOError):
        pass


class _TlsDrip(object):
    """A TLS server (TLS 1.2, so that its handshake and its application data
    go in records of their own types) whose bytes reach the client through a
    relay that sends them one at a time, DRIP seconds apart: from the first
    byte of the handshake on (`handshake`), or only the records of
    application data, that is the HTTP replies (`reply`), once the first
    `passed` of those have gone at once.  What the server says over TLS is
    `exchange(tls, stop)`: by default it reads a request and answers True."""
    tls = True
    APPLICATION_DATA = 23

    def __init__(self, what, passed=0):
        self.what = what
        self.passed = passed

    def exchange(self, tls, stop):
        _read_request(tls)
        tls.sendall(_whole("True"))
        stop.wait(10)

    def _serve(self, sock, stop, certificate):
        try:
            sock.settimeout(10)
            context = ssl.SSLContext(ssl.PROTOCOL_TLSv1_2)
            context.load_cert_chain(*certificate)
            self.exchange(context.wrap_socket(sock, server_side=True), stop)
        except (socket.error, IOError):
            pass
        finally:
            sock.close()

    def _relay(self, src, conn, stop):
        pending = ""
        passed = 0
        while not stop.is_set():
            data = src.recv(65536)
            if not data:
                return
            if self.what == "handshake":
                _drip(conn, stop, data)
                continue
            pending += data
            while len(pending) >= 5:
                end = 5 + struct.unpack(">H", pending[3:5])[0]
                if len(pending) < end:
                    break
                record, pending = pending[:end], pending[end:]
                if ord(record[0]) != self.APPLICATION_DATA:
                    conn.sendall(record)
                elif passed < self.passed:
                    passed += 1
                    conn.sendall(record)
                else:
                    _drip(conn, stop, record)

    def __call__(self, conn, stop, certificate):
        inner, outer = [socket.socket(_sock=end) for end in socket.socketpair()]
        helpers = [threading.Thread(target=self._serve, args=(inner, stop, certificate)),
                   threading.Thread(target=_pump, args=(conn, outer))]
        for t in helpers:
            t.daemon = True
            t.start()
        try:
            outer.settimeout(10)
            self._relay(outer, conn, stop)
        except (socket.error, IOError):
            pass
        finally:
            # The client's connection ends with the server's, so that a
            # server that failed never looks like one still dripping.
            for sock in (outer, conn):
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except socket.error:
                    pass
            outer.close()
            for t in helpers:
                t.join(5)


CHUNKED = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"

#: How each kind of server answers: a function (connection, stop event).
KINDS = {
    "drips the status line": lambda c, s: _drip(c, s, _whole("True")),
    "drips the headers": lambda c, s: (c.sendall("HTTP/1.1 200 OK\r\n"), _drip(c, s, "X-Relleno: " + "a" * 100)),
    "drips the body": lambda c, s: (c.sendall("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"),
                                    _drip(c, s, "[" + "1," * 40 + "1]")),
    "answers 100 Continue for ever": lambda c, s: _repeat(c, s, "", "HTTP/1.1 100 Continue\r\n\r\n"),
    "sends trailers for ever": lambda c, s: _repeat(c, s, CHUNKED + "4\r\nTrue\r\n0\r\n", "X-Cola: 1\r\n"),
    "sends a body without end": lambda c, s: _flood(c, s, "HTTP/1.0 200 OK\r\n\r\n[", "0," * 32768),
    "sends chunks without end": lambda c, s: _flood(c, s, CHUNKED + "1\r\n[\r\n", "10000\r\n" + "0," * 32768 + "\r\n"),
    "declares a huge length": lambda c, s: _flood(c, s, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n[",
                                                  "0," * 32768),
    "sends a gzip bomb": lambda: _Whole(lambda: _whole(bomb("gzip"), ["Content-Encoding: gzip"])),
    "sends a deflate bomb": lambda: _Whole(lambda: _whole(bomb("deflate"), ["Content-Encoding: deflate"])),
    "sends a 50 MB JSON text": lambda: _Whole(lambda: _whole('["' + "a" * (50 << 20) + '"]')),
    "sends 3.3 million empty objects": lambda: _Whole(lambda: _whole("[" + "{}," * 3300000 + "{}]")),
    "sends a number of a million digits": lambda: _Whole(lambda: _whole("[" + "7" * 1000000 + "]")),
    "cuts the body short of its length": lambda: _Whole(
        lambda: "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n[1, 2, 3]"),
    "ends a chunked body without its last chunk": lambda: _Whole(lambda: CHUNKED + "9\r\n[1, 2, 3]\r\n"),
    "redirects with a body without end": lambda c, s: _flood(
        c, s, "HTTP/1.1 302 Found\r\nLocation: /otra\r\nConnection: close\r\n\r\n", "0," * 32768),
    "redirects with a body that says gzip, is not, and has no end": lambda c, s: _flood(
        c, s, "HTTP/1.1 302 Found\r\nLocation: /otra\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n",
        "0," * 32768),
    "sends a bomb under two gzip codings": lambda: _Whole(
        lambda: _whole(gzipped(bomb("gzip")), ["Content-Encoding: gzip, gzip"])),
    "sends a bomb under deflate then gzip": lambda: _Whole(
        lambda: _whole(gzipped(bomb("deflate")), ["Content-Encoding: deflate, gzip"])),
    "cuts the body short, its transfer coding xchunked": lambda: _Whole(
        lambda: "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: xchunked\r\n"
                "Connection: close\r\n\r\n[1, 2, 3]"),
    "cuts the body short, its transfer codings gzip, chunked": lambda: _Whole(
        lambda: "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: gzip, chunked\r\n"
                "Connection: close\r\n\r\n[1, 2, 3]"),
    "cuts the body short, its transfer coding chunked on a folded line": lambda: _Whole(
        lambda: "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nTransfer-Encoding: chunked\r\n \r\n"
                "Connection: close\r\n\r\n[1, 2]"),
    "cuts its status line short": lambda: _Whole(lambda: "HTTP/1.1 200 OK"),
    "cuts its headers short": lambda: _Whole(lambda: "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"),
    "sends a body in a coding other than gzip and deflate": lambda: _Whole(
        lambda: _whole("\x1b\x07\x00\xf8" * 256, ["Content-Encoding: br"])),
    "sends a chunk-size line without end": lambda c, s: _flood(c, s, CHUNKED, "1" * 65536),
    "sends a trailer line without end": lambda c, s: _flood(c, s, CHUNKED + "4\r\nTrue\r\n0\r\n", "X" * 65536),
    "speaks TLS one byte at a time in its handshake": _TlsDrip("handshake"),
    "speaks TLS one byte at a time in its reply": _TlsDrip("reply"),
}


def speaks_tls(kind):
    return getattr(KINDS.get(kind), "tls", False)


class _Loopback(object):
    """What the servers share: the listening socket, a thread that accepts
    connections until the context ends (or `seconds` pass) and hands each to
    `respond(conn)` (in a thread of its own where `threaded`), and the
    connections left open (`conns`), ended when the server stops."""
    threaded = False

    def __init__(self, seconds, tls=False):
        self.stop = threading.Event()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.host = "127.0.0.1:%d" % self.port
        self.base = ("https://" if tls else "http://") + self.host
        self.seconds = seconds
        self.conns = []
        self.threads = []
        self.thread = threading.Thread(target=self._serve)
        self.thread.daemon = True

    def url(self, path="/"):
        return self.base + path

    def _respond(self, conn):
        try:
            conn.settimeout(10)
            self.respond(conn)
        except (socket.error, IOError):
            pass

    def _serve(self):
        end = time.time() + self.seconds
        while not self.stop.is_set() and time.time() < end:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            if not self.threaded:
                self._respond(conn)
                continue
            self.conns.append(conn)
            t = threading.Thread(target=self._respond, args=(conn,))
            t.daemon = True
            t.start()
            self.threads.append(t)
        self.stop.set()

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(5)
        for conn in self.conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except socket.error:
                pass
            conn.close()
        for t in self.threads:
            t.join(5)
        self.sock.close()
        return False


class FaultyServer(_Loopback):
    threaded = True

    def __init__(self, kind, seconds=120, certificate=None):
        """`kind`: a name of KINDS, or a function (connection, stop event);
        `certificate`: see the module's text."""
        self.answer = KINDS[kind] if kind in KINDS else kind
        self.tls = getattr(self.answer, "tls", False)
        if self.tls and not certificate:
            raise ValueError("a server that speaks TLS needs a certificate")
        self.certificate = certificate
        if getattr(self.answer, "__code__", None) and self.answer.__code__.co_argcount == 0:
            self.answer = self.answer()
            self.answer.data = self.answer.make()
        _Loopback.__init__(self, seconds, self.tls)

    def respond(self, conn):
        if self.tls:
            self.answer(conn, self.stop, self.certificate)
            return
        if not getattr(self.answer, "speaks_first", False):
            _read_request(conn)  # a server that speaks first (FTP) reads no request
        self.answer(conn, self.stop)
        self.stop.wait(self.seconds)  # the client ends the connection


class RawServer(_Loopback):
    """Answers one connection at a time: `answer(request)` gives the raw
    reply bytes for a request (a `Seen`, kept in `seen`), or None to keep
    the connection open without ever answering (until the server stops)."""

    def __init__(self, answer, seconds=20):
        self.answer = answer
        self.seen = []
        _Loopback.__init__(self, seconds)

    def reply(self, request):
        self.seen.append(request)
        return self.answer(request)

    def respond(self, conn):
        try:
            request = Seen(_read_request(conn))
        except ValueError:  # not an HTTP request
            conn.close()
            return
        out = self.reply(request)
        if out is None:
            self.conns.append(conn)
            return
        try:
            conn.sendall(out)
            if isinstance(out, Reset):
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        finally:
            conn.close()


TRUNCATED = "truncated"


class LoopServer(RawServer):
    """Answers from `routes` ({path: (status, body) or TRUNCATED}, `default`
    for any other path) with a JSON reply, and keeps only the paths asked
    for, in `paths`."""

    def __init__(self, routes=None, default=(404, "no encontrado"), seconds=120):
        self.routes = dict(routes or {})
        self.default = default
        self.paths = []
        _Loopback.__init__(self, seconds)

    def reply(self, request):
        self.paths.append(request.target)
        answer = self.routes.get(request.target, self.default)
        if answer == TRUNCATED:
            return Reset("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[1, 2")
        status, body = answer
        return reply_bytes(status, body, [("Content-Type", "application/json")], httplib.responses.get(status, "X"))


def closed_port_address():
    """http://127.0.0.1:<port> where nothing listens (connection refused)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return "http://127.0.0.1:%d" % port


class FaultyServerCase(unittest.TestCase):
    """A temporary folder for a settings file and, for the TLS kinds, a
    certificate that the client is told to trust."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def client_env(self, kind, timeout):
        """The environment of the calling interpreter (its settings with
        `timeout`) and the certificate the server of `kind` speaks with."""
        path = os.path.join(self.tmp, "ajustes.ini")
        with open(path, "wb") as f:
            f.write("[red]\ntimeout = %d\n" % timeout)
        env = {"QUILLMAR_SETTINGS": path}
        certificate = make_certificate(self.tmp) if speaks_tls(kind) else None
        if certificate:
            env.update(trust_env(certificate))
        return env, certificate

    def calls_against(self, kind, setup, calls):
        """Runs `calls` (run_calls) against a server of `kind`, the request
        time-out set to timeout_for(kind); `setup` is formatted with the
        server's `base` and `host`.  Gives back the results and the time-out."""
        timeout = timeout_for(kind)
        env, certificate = self.client_env(kind, timeout)
        with FaultyServer(kind, certificate=certificate) as srv:
            results, output = run_calls(setup % {"base": srv.base, "host": srv.host}, calls, env,
                                        limit=timeout + 4)
        self.assertIsNotNone(results, "%s: the calls did not end:\n%s" % (kind, output[-2000:]))
        return results, timeout

    def assert_bounded(self, where, seconds, growth, timeout, bound, held=False):
        """A call ended within `timeout` plus a second (and, where `held`, not
        before it: the certificate was trusted and the server reached its
        dripping), its memory growing by less than `bound` plus 16 MB."""
        self.assertLess(seconds, timeout + 1, (where, seconds))
        if held:
            self.assertGreater(seconds, timeout - 0.25, (where, seconds))
        self.assertLess(growth, bound + 16 * MB, (where, growth))


def add_kind_tests(case, failed, others=None, without=()):
    """Adds to the class `case` one test per kind of server of KINDS but
    those of `without`, test_server_that_<kind>, which calls
    case.check_kind(kind, what the calls give): others[kind], or `failed`."""
    for kind in KINDS:
        if kind not in without:
            expected = (others or {}).get(kind, failed)
            setattr(case, "test_server_that_" + kind.replace(" ", "_").replace(".", ""),
                    lambda self, kind=kind, expected=expected: self.check_kind(kind, expected))


# The start of a run_calls setup for the CAE client, its servers at
# %(base)s: `sl` is the client, `token(value)` a token function's result,
# its connection-failure dictionary as "connection failure".
CAE_SETUP = """
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
base = "%(base)s/"
sl.server = base
sl.serverCaes = base + "gestion/"
sl.client_id, sl.client_secret, sl.tokenIntrospeccion = "id", "secreto", "introspeccion"

def token(v):
    if v == {"error_description": "Problema con la conexi\\xf3n con el servidor"}:
        return "connection failure"
    return repr(v)[:200]
"""


RUNNER = r"""
import json, logging, resource, signal, sys, time
logging.disable(logging.CRITICAL)
resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))

class Overrun(BaseException):
    pass

def on_alarm(*args):
    raise Overrun()

signal.signal(signal.SIGALRM, on_alarm)

def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

def short(v):
    if isinstance(v, (list, dict)) and len(v) > 20:
        return "<%%s of %%d items>" %% (type(v).__name__, len(v))
    if isinstance(v, basestring) and len(v) > 200:
        return "<text of %%d characters>" %% len(v)
    return v

%(setup)s

results = []
for label, expression in %(calls)r:
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = status("VmRSS")
    start = time.time()
    signal.setitimer(signal.ITIMER_REAL, %(limit)r)
    try:
        outcome = ["returned", short(eval(expression))]
    except Overrun:
        outcome = ["overran"]
    except Exception as e:
        outcome = ["raised", type(e).__name__]
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    seconds = time.time() - start
    if sys.getprofile() is not None:
        outcome = ["left a profile function behind"]
    results.append([label, outcome, seconds, status("VmHWM") - before])
sys.stdout.write("\n" + json.dumps(results) + "\n")
"""


def run_python(code, env, limit):
    """Runs `code` in a new interpreter, with this process's environment and
    module path and `env` added; one still running after `limit` seconds is
    killed.  Gives back (standard output, standard error, whether it was
    killed, its exit status)."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    full_env.update(env)
    proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=full_env)
    killed = []
    killer = threading.Timer(limit, lambda: (killed.append(True), proc.kill()))
    killer.start()
    try:
        out, err = proc.communicate()
    finally:
        killer.cancel()
        killer.join()
    return out, err, bool(killed), proc.returncode


def run_calls(setup, calls, env, hard_limit=None, limit=LIMIT):
    """Runs the calls in a fresh interpreter (see the module's text); returns
    (results or None, the child's output).  A child still running after
    `hard_limit` seconds is killed."""
    # Blocks of 1 MiB and more are mapped on their own, so that the peak
    # counts what the calls hold, not the copies glibc makes when it moves a
    # grown block within its heap.
    env = dict({"MALLOC_MMAP_THRESHOLD_": str(1 << 20)}, **env)
    code = RUNNER % {"setup": setup, "calls": list(calls), "limit": float(limit)}
    out, err, _, _ = run_python(code, env, hard_limit or (limit + 2) * len(calls) + 10)
    lines = out.strip().splitlines()
    try:
        return json.loads(lines[-1]), out + err
    except (IndexError, ValueError):
        return None, out + err
