# -*- coding: utf-8 -*-
"""A request of the add-on leaves alone the sockets the host uses while it
runs: a heartbeat that a signal handler sends on a socket pair the host
opened before (time-out None), and a SysLogHandler (UDP to a loopback port)
of the root logger, at DEBUG, that a signal handler logs through.  The
handler runs every 0.1 s during the request.  After each request the host's
socket still has no time-out and still carries data both ways, and the
request still ends within its time-out (plus a second) on its failure road,
over a server that drips its reply over plain HTTP and over TLS.  Both HTTP
clients are tried: urllib2 (a JSON download) and the host's `requests` (the
CAE client's getToken)."""
# memcheck: skip
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase
from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1

CHILD = r"""
import logging, logging.handlers, signal, socket

def heartbeat():
    mine, peer = [socket.socket(_sock=s) for s in socket.socketpair()]
    def use():
        mine.send("h")
    def usable():
        # What the heartbeats left in the pair is taken first.
        peer.setblocking(0)
        try:
            while peer.recv(65536):
                pass
        except socket.error:
            pass
        peer.settimeout(5)
        mine.sendall("x")
        there = peer.recv(1) == "x"
        peer.sendall("y")
        back = mine.recv(1) == "y"
        return there and back
    return mine, use, usable

def syslog():
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind(("127.0.0.1", 0))
    handler = logging.handlers.SysLogHandler(address=listener.getsockname())
    root = logging.getLogger()
    root.handlers[:] = [handler]
    root.setLevel(logging.DEBUG)
    def use():
        logging.debug("latido")
    def usable():
        listener.setblocking(0)
        try:
            while listener.recv(65536):
                pass
        except socket.error:
            pass
        listener.settimeout(5)
        logging.debug("after the request")
        return "after the request" in listener.recv(65536)
    return handler.socket, use, usable

results = []
for name, call in sorted(CALLS.items()):
    mine, use, usable = %(socket)s()
    before = mine.gettimeout()
    uses = [0]
    def on_alarm(*args):
        use()
        uses[0] += 1
    signal.signal(signal.SIGALRM, on_alarm)
    signal.setitimer(signal.ITIMER_REAL, 0.1, 0.1)
    start = time.time()
    got = outcome(lambda: call(%(base)r))
    seconds = time.time() - start
    signal.setitimer(signal.ITIMER_REAL, 0)
    try:
        still = usable()
    except socket.error as e:
        still = "broken: %%s" %% e
    results.append([name, got, seconds, uses[0], before, mine.gettimeout(), still])
report(results)
"""

SERVERS = ["drips the body", "speaks TLS one byte at a time in its reply"]


class HostSocketTest(FaultyServerCase):
    def check(self, host_socket, kind):
        env, certificate = self.client_env(kind, TIMEOUT)
        with FaultyServer(kind, certificate=certificate) as srv:
            results = run_child(self, CHILD % {"socket": host_socket, "base": srv.base}, env, limit=30)
        self.assertEqual(sorted(r[0] for r in results), ["download", "token"])
        for name, got, seconds, uses, before, after, still in results:
            where = (host_socket, kind, name)
            if name == "token":
                self.assertEqual(got, CONNECTION_FAILURE, where)
            else:
                self.assertEqual(got[0], "raised", (where, got))
            self.assertLess(seconds, TIMEOUT + 1, (where, seconds))
            self.assertGreater(seconds, TIMEOUT - 0.25, (where, seconds))
            self.assertGreaterEqual(uses, 5, (where, "the host's socket was not used during the request"))
            self.assertIsNone(before, where)
            self.assertIsNone(after, (where, "the host's socket has a time-out now", after))
            self.assertIs(still, True, (where, "the host's socket no longer carries data", still))


for _socket in ("heartbeat", "syslog"):
    for _kind in SERVERS:
        setattr(HostSocketTest, "test_%s_socket_with_a_server_that_%s" % (_socket, _kind.replace(" ", "_")),
                lambda self, s=_socket, k=_kind: self.check(s, k))


if __name__ == "__main__":
    unittest.main()
