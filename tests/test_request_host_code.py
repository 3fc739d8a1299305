# -*- coding: utf-8 -*-
"""The host's own code running while a request of the add-on runs is left
alone: a signal handler that connects a socket of its own (and starts a
profiler), makes a request of its own through the interpreter's HTTP
connection, or calls the add-on's functions itself; and an interrupt that is
pending when a function is called comes out of it (but for
postCreacionActuacionCae, which swallows whatever its sending raises)."""
# memcheck: skip
import socket
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole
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
report({"outcome": got, "handler": seen})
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
        with FaultyServer(answer_later) as srv, FaultyServer(answer_now) as host:
            got = run_child(self, REQUEST_IN_A_HANDLER % {"port": host.port, "base": srv.base}, self.env(),
                            limit=30)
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


if __name__ == "__main__":
    unittest.main()
