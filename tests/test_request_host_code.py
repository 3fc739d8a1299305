# -*- coding: utf-8 -*-
"""The host's own code running while a request of the add-on runs is left
alone: a signal handler (a function, a functools.partial, an object with
__call__, one installed during the request) that connects a socket of its
own (and starts a profiler), makes a request of its own through the
interpreter's HTTP connection, or calls the add-on's functions itself; a
profiler the host stops or starts during the request takes none of the
request's bounds away; and an interrupt that is pending when a function is
called comes out of it (but for postCreacionActuacionCae, which swallows
whatever its sending raises)."""
# memcheck: skip
import socket
import time
import unittest

from support.faultyserver import (FaultyServer, FaultyServerCase, RawServer, _whole, drip_ftp_greeting, redirect_to,
                                  run_calls)
from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1


def pong(conn, stop):
    """Answers "pong" to what the host sends (once it has read it)."""
    conn.sendall("pong")


def answer_later(conn, stop):
    """A good reply, 0.6 s after the request."""
    stop.wait(0.6)
    conn.sendall(_whole('{"sub": "usuario", "active": true}', ["Content-Type: application/json"]))
    conn.shutdown(socket.SHUT_WR)


def answer_soon(conn, stop):
    """A good reply, 0.1 s after the request: the outer request's watchdog
    looks at the thread's profile function meanwhile."""
    stop.wait(0.1)
    answer_now(conn, stop)


def answer_now(conn, stop):
    conn.sendall(_whole('{"access_token": "abc", "esVersionActual": true, "urlVersionActual": "u"}',
                        ["Content-Type: application/json"]))
    conn.shutdown(socket.SHUT_WR)


SOCKET_IN_A_HANDLER = r"""
import signal, socket
held = []
def profiler(*args):
    pass
def beat(*args):
    held.append(socket.create_connection(("127.0.0.1", %(echo)d)))  # no time-out
    if %(profile)r:
        sys.setprofile(profiler)
signal.signal(signal.SIGALRM, beat)
signal.setitimer(signal.ITIMER_REAL, 0.3)
got = outcome(lambda: CALLS[%(call)r](%(base)r))
sys.setprofile(None)
hb = held[0]
timeout = hb.gettimeout()
hb.settimeout(5)
hb.sendall("ping\r\n\r\n")
report({"outcome": got, "timeout": timeout, "echo": hb.recv(4)})
"""

REQUEST_IN_A_HANDLER = r"""
import httplib, signal
host = httplib.HTTPConnection("127.0.0.1", %(port)d, timeout=5)
seen = []
def beat(*args):
    host.request("GET", "/latido")
    seen.append(host.getresponse().read())
    # The host's handler also calls the add-on itself.
    seen.append(outcome(lambda: CALLS["download"]("http://127.0.0.1:%(port)d")))
    sl.server = "http://127.0.0.1:%(port)d/"
    seen.append(outcome(lambda: sl.compruebaToken("t0k")))
    sl.server = %(base)r + "/"
signal.signal(signal.SIGALRM, beat)
signal.setitimer(signal.ITIMER_REAL, 0.2)
sl.server = %(base)r + "/"
sl.tokenIntrospeccion = "introspeccion"
got = outcome(lambda: sl.getUserInfo("t0k"))
report({"outcome": got, "handler": seen, "profile": repr(sys.getprofile())})
"""

PENDING_INTERRUPT = r"""
import os, signal
import Quillmar.serverLink as root
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
import wx
base = %(base)r
host = base[len("http://"):]
sl.server = base + "/"
sl.serverCaes = base + "/g/"
sl.tokenIntrospeccion = "introspeccion"
sl.usuarioConsulta, sl.passwordConsulta = "consulta", "clave"
cases = [("getToken", sl.getToken, ("usuario", "clave")), ("compruebaToken", sl.compruebaToken, ("t0k",)),
         ("getUserInfo", sl.getUserInfo, ("t0k",)), ("conexion", sl.conexion, ({"a": "1"}, base + "/x", {}, None)),
         ("kit update", kit.comprobarVersionActualComplemento, (u"1", u"Q", host)),
         ("root update", root.comprobarVersionActualComplemento, (u"1", u"Q", host)),
         ("kit version", kit.OnComprobarVersionActual, (base, "f", "1")),
         ("store version", store.OnComprobarVersionBDActual, (base, "v", "f", "1")),
         ("kit download", kit.descargaDatosEnJSONDelServidor, (base, "datos")),
         ("store download", store.descargaDatosDelServidor, (base, "f", "datos"))]
lost = []
for name, f, args in cases:
    try:
        # The signal comes just before the call, with no instruction between
        # them that would handle it.
        map(apply, [os.kill, f], [(os.getpid(), signal.SIGINT), args])
        try:
            time.sleep(0.05)
            lost.append(name)
        except KeyboardInterrupt:
            pass  # came late, but came
    except KeyboardInterrupt:
        pass
    wx.reset()
report({"lost": lost})
"""


def keep_alive(conn, stop):
    """Answers "ok" to each request of a kept-alive connection."""
    conn.sendall("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
    while not stop.is_set():
        data = ""
        while "\r\n\r\n" not in data:
            more = conn.recv(4096)
            if not more:
                return
            data += more
        conn.sendall("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")


# The host's handler in other shapes: a functools.partial, an object with
# __call__, and one that another handler installs during the request.
HANDLER_SHAPES = r"""
import functools, httplib, os, signal
host = httplib.HTTPConnection("127.0.0.1", %(port)d)
host.request("GET", "/")
host.getresponse().read()
log = []
def beat(tag, *args):
    host.request("GET", "/")
    log.append(host.getresponse().read())
class Beat(object):
    def __call__(self, *args):
        beat("object")
def arm(shape):
    if shape == "partial":
        signal.signal(signal.SIGALRM, functools.partial(beat, "partial"))
    elif shape == "object":
        signal.signal(signal.SIGALRM, Beat())
    else:
        def install(*args):
            signal.signal(signal.SIGUSR1, lambda *a: beat("late"))
            signal.signal(signal.SIGALRM, lambda *a: os.kill(os.getpid(), signal.SIGUSR1))
            signal.setitimer(signal.ITIMER_REAL, 0.2)
        signal.signal(signal.SIGALRM, install)
    signal.setitimer(signal.ITIMER_REAL, 0.1 if shape == "late" else 0.3)
results = []
for shape in ("partial", "object", "late"):
    for call in ("download", "token"):
        arm(shape)
        got = outcome(lambda: CALLS[call](%(base)r))
        timeout = host.sock.gettimeout()
        host.request("GET", "/")
        results.append([shape, call, got, log[:], timeout, host.getresponse().read()])
        del log[:]
report(results)
"""

# The CAE client on the faulty server at `base`, the data kit, and how a
# token function's result reads (the connection-failure dictionary or its
# repr).
CAE_AND_KIT = r"""
import sys
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
import Quillmar.librerias.recordKit_v124.serverLink as kit
base = %(base)r
sl.server = base + "/"
sl.client_id, sl.client_secret = "id", "secreto"
def token(v):
    return "connection failure" if v == {"error_description": "Problema con la conexi\xf3n con el servidor"} else repr(v)
"""


# A handler of the host that stops its profiler, or starts one, during the
# request.
PROFILER_TOGGLED = CAE_AND_KIT + r"""
import cProfile, signal
profilers = []
def stop_profiling(*args):
    sys.setprofile(None)
def start_profiling(*args):
    profilers.append(cProfile.Profile())
    profilers[-1].enable()
def toggled(what, call):
    signal.signal(signal.SIGALRM, stop_profiling if what == "stop" else start_profiling)
    signal.setitimer(signal.ITIMER_REAL, 0.15)
    try:
        return call()
    finally:
        sys.setprofile(None)
"""


# A host whose profiler, or tracer, keeps putting itself in front of ours
# (or keeps removing ours): the request cannot be bounded and is cut.
PROFILER_FIGHTING = CAE_AND_KIT + r"""
def prof(frame, event, arg):
    if sys.getprofile() is not prof:
        sys.setprofile(prof)
def remover(frame, event, arg):
    sys.setprofile(None)
    return remover
def fighting(how, call):
    if how == "profiler":
        sys.setprofile(prof)
    else:
        sys.settrace(remover)
    try:
        return call()
    finally:
        sys.settrace(None)
        sys.setprofile(None)
"""


# Ctrl+C just as a request ends at its deadline, while the host's last
# handled error holds an object with a finalizer (the first Python code that
# runs after the call, when the caller handles the call's error).
INTERRUPT_AT_THE_DEADLINE = r"""
import os, signal, threading
class Held(object):
    def __del__(self):
        pass
def holder():
    held = Held()
    raise ValueError("held")
def interrupt(start, delta):
    while time.time() < start + %(timeout)r + delta:
        time.sleep(0.0002)
    os.kill(os.getpid(), signal.SIGINT)
lost = []
for i in range(16):
    delta = i * 0.001 - 0.002
    try:
        holder()
    except ValueError:
        pass
    got = "returned"
    sender = threading.Thread(target=interrupt, args=(time.time(), delta))
    sender.start()
    try:
        try:
            CALLS[%(call)r](%(base)r)
        except KeyboardInterrupt:
            got = "interrupted"
        except Exception:
            got = "raised"
        sender.join()
        time.sleep(0.1)
    except KeyboardInterrupt:
        got = "interrupted"
    if got != "interrupted":
        lost.append([delta, got])
report({"lost": lost})
"""


def stall(conn, stop):
    """The head of a reply and one byte of its body, then nothing."""
    conn.sendall("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: application/json\r\n\r\n ")
    stop.wait(60)


def flood(conn, stop):
    """A reply without a length whose body has no end."""
    conn.sendall("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
    piece = "A" * (1 << 20)
    while not stop.is_set():
        conn.sendall(piece)


def flood_after_a_while(conn, stop):
    """A 302 whose body has no end, 0.3 s after the request."""
    stop.wait(0.3)
    conn.sendall("HTTP/1.1 302 Found\r\nLocation: /otra\r\nConnection: close\r\n\r\n")
    piece = "A" * 65536
    while not stop.is_set():
        conn.sendall(piece)


# The host stops its profiler (which removes ours too) as the reply's head
# has come, just before the body is read: what the request does until the
# watchdog puts ours back (a connection made, a reply begun) is caught up.
PROFILER_STOPPED_AS_THE_BODY_COMES = r"""
stopped = []
def tracer(frame, event, arg):
    if frame.f_code.co_name == "getresponse":
        return local
    return None
def local(frame, event, arg):
    if event == "return" and not stopped:
        stopped.append(True)
        sys.setprofile(None)
    return local
sys.settrace(tracer)
try:
    got = outcome(lambda: CALLS[%(call)r](%(base)r))
finally:
    sys.settrace(None)
report({"outcome": got, "stopped": len(stopped), "profile": repr(sys.getprofile())})
"""


# The host stops its profiler (which removes ours too) as urllib2 begins to
# open the ftp:// address a redirect names (the tracer sees the call before
# the profile function would): the catch-up finds the FTP opening under
# way, and the request's next event refuses it.
PROFILER_STOPPED_AS_FTP_OPENS = r"""
stopped = []
def tracer(frame, event, arg):
    if frame.f_code.co_name == "ftp_open" and not stopped:
        stopped.append(True)
        sys.setprofile(None)
    return None
sys.settrace(tracer)
try:
    got = outcome(lambda: CALLS["download"](%(base)r))
finally:
    sys.settrace(None)
report({"outcome": got, "stopped": len(stopped), "profile": repr(sys.getprofile())})
"""


class HostCodeDuringARequest(FaultyServerCase):
    def env(self):
        return self.client_env("drips the body", TIMEOUT)[0]

    def test_a_socket_the_handler_connects_is_the_hosts(self):
        failed = {"download": ["raised", "timeout"], "token": CONNECTION_FAILURE}
        for call in ("download", "token"):
            for profile in (False, True):
                with FaultyServer("drips the body") as srv, FaultyServer(pong) as host:
                    got = run_child(self, SOCKET_IN_A_HANDLER % {"echo": host.port, "profile": profile,
                                                                 "call": call, "base": srv.base},
                                    self.env(), limit=30)
                case = (call, profile, got)
                self.assertEqual(got["outcome"][0], failed[call][0], case)
                self.assertIsNone(got["timeout"], case)
                self.assertEqual(got["echo"], "pong", case)

    def test_the_handlers_own_requests_are_its_own(self):
        with FaultyServer(answer_later) as srv, FaultyServer(answer_soon) as host:
            got = run_child(self, REQUEST_IN_A_HANDLER % {"port": host.port, "base": srv.base}, self.env(),
                            limit=30)
        self.assertEqual(got["profile"], "None", got)
        self.assertEqual(got["outcome"], ["returned", "{u'active': True, u'sub': u'usuario'}"], got)
        body, download, token = got["handler"]
        self.assertIn("access_token", body)
        self.assertEqual(download[0], "returned", got)
        self.assertEqual(token[0], "returned", got)
        self.assertNotEqual(token, CONNECTION_FAILURE, got)

    def test_a_pending_interrupt_comes_out(self):
        with FaultyServer(answer_now) as srv:
            got = run_child(self, PENDING_INTERRUPT % {"base": srv.base}, self.env(), limit=60)
        self.assertEqual(got["lost"], [])


    def test_handlers_of_other_shapes(self):
        failed = {"download": ["raised", "timeout"], "token": CONNECTION_FAILURE}
        with FaultyServer("drips the body") as srv, FaultyServer(keep_alive) as host:
            got = run_child(self, HANDLER_SHAPES % {"port": host.port, "base": srv.base}, self.env(), limit=60)
        for shape, call, outcome, log, timeout, after in got:
            case = (shape, call, outcome, log, timeout, after)
            self.assertEqual(outcome[0], failed[call][0], case)
            self.assertEqual(log, ["ok"], case)
            self.assertIsNone(timeout, case)
            self.assertEqual(after, "ok", case)

    def test_a_profiler_stopped_just_before_the_body(self):
        failed = {"download": "raised", "token": "returned"}
        for call in ("download", "token"):
            with FaultyServer("drips the body") as srv:
                started = time.time()
                got = run_child(self, PROFILER_STOPPED_AS_THE_BODY_COMES % {"call": call, "base": srv.base},
                                self.env(), limit=20)
                seconds = time.time() - started
            case = (call, got, seconds)
            self.assertEqual(got["outcome"][0], failed[call], case)
            if call == "token":
                self.assertEqual(got["outcome"], CONNECTION_FAILURE, case)
            self.assertEqual(got["stopped"], 1, case)
            self.assertEqual(got["profile"], "None", case)
            # The interpreter's start included.
            self.assertLess(seconds, TIMEOUT + 3, case)

    def test_a_profiler_that_keeps_putting_itself_in_front(self):
        MB = 1 << 20
        calls = [("token, profiler", 'token(fighting("profiler", lambda: sl.getToken("usuario", "clave")))'),
                 ("token, tracer", 'token(fighting("tracer", lambda: sl.getToken("usuario", "clave")))')]
        with FaultyServer(flood) as srv:
            results, output = run_calls(PROFILER_FIGHTING % {"base": srv.base}, calls, self.env(), limit=10)
        self.assertIsNotNone(results, output[-2000:])
        for label, outcome, seconds, growth in results:
            case = (label, outcome, seconds, growth)
            self.assertEqual(outcome, ["returned", "connection failure"], case)
            self.assertLess(seconds, TIMEOUT + 1, case)
            self.assertLess(growth, 1 * MB + 16 * MB, case)

    def test_an_interrupt_at_the_deadline_comes_out(self):
        # The download raises its failure: the caller's handling of it is the
        # first Python code after the call.  (The token functions return a
        # dictionary; the client's own handling of the time-out inside them
        # lets the finalizer run there, as without the add-on.)
        for call in ("download",):
            with FaultyServer(stall) as srv:
                got = run_child(self, INTERRUPT_AT_THE_DEADLINE % {"timeout": TIMEOUT, "call": call,
                                                                   "base": srv.base}, self.env(), limit=60)
            self.assertEqual(got["lost"], [], call)

    def test_a_profiler_toggled_during_a_request(self):
        MB = 1 << 20
        calls = [("version, profiler stopped", 'toggled("stop", lambda: kit.OnComprobarVersionActual(base))'),
                 ("version, profiler started", 'toggled("start", lambda: kit.OnComprobarVersionActual(base))'),
                 ("token, profiler stopped", 'token(toggled("stop", lambda: sl.getToken("usuario", "clave")))')]
        with FaultyServer(flood_after_a_while) as srv:
            results, output = run_calls(PROFILER_TOGGLED % {"base": srv.base}, calls, self.env(), limit=10)
        self.assertIsNotNone(results, output[-2000:])
        for label, outcome, seconds, growth in results:
            case = (label, outcome, seconds, growth)
            self.assertEqual(outcome[0], "returned", case)
            self.assertLess(seconds, TIMEOUT + 1, case)
            self.assertLess(growth, 2 * MB + 16 * MB, case)

    def test_a_profiler_stopped_lets_no_redirect_take_the_credentials(self):
        with RawServer(lambda req: None) as other:
            def redirect(conn, stop):
                stop.wait(0.3)
                conn.sendall("HTTP/1.1 307 Temporary\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n"
                             % other.url("/recoge"))
            with FaultyServer(redirect) as srv:
                results, output = run_calls(PROFILER_TOGGLED % {"base": srv.base},
                                            [("token", 'token(toggled("stop", lambda: sl.getToken("usuario", "clave")))')],
                                            self.env(), limit=10)
            time.sleep(0.2)
        self.assertIsNotNone(results, output[-2000:])
        self.assertEqual(results[0][1], ["returned", "connection failure"], results)
        self.assertEqual(other.seen, [])


    def test_a_profiler_stopped_as_a_redirect_to_ftp_is_followed(self):
        seen = []

        def greet(conn, stop):
            seen.append(True)
            drip_ftp_greeting(conn, stop)
        greet.speaks_first = True
        with FaultyServer(greet) as ftp:
            with FaultyServer(redirect_to("ftp://%s/datos.json" % ftp.host)) as srv:
                started = time.time()
                got = run_child(self, PROFILER_STOPPED_AS_FTP_OPENS % {"base": srv.base}, self.env(), limit=20)
                seconds = time.time() - started
        case = (got, seconds, seen)
        self.assertEqual(got["outcome"], ["raised", "URLError"], case)
        self.assertEqual(got["stopped"], 1, case)
        self.assertEqual(got["profile"], "None", case)
        # The interpreter's start included.
        self.assertLess(seconds, TIMEOUT + 3, case)


if __name__ == "__main__":
    unittest.main()
