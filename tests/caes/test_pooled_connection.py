# -*- coding: utf-8 -*-
"""The CAE client when the host's `requests` sends every request on one
connection that it keeps open (as the real client's session pool does): the
connection, plain HTTP or TLS, was made by an earlier request, before the
call.  The server answers that first request at once and drips the body of
the next reply (over TLS, the bytes of the record that carries it, so that
one wait of the client's TLS read spans the whole time-out): getToken ends
within the time-out (plus a second) with the connection-failure dictionary,
not with the body that came in the end."""
# memcheck: skip
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _TlsDrip, _drip, _read_request
from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1

FIRST = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"
SECOND_HEAD = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"
SECOND_BODY = '{"access_token": "' + "t" * 80 + '"}'


def answers_then_drips(conn, stop):
    """A plain connection kept alive: its first request (read by the server
    already) is answered at once, the body of the reply to the next one
    comes a byte every DRIP seconds."""
    conn.sendall(FIRST)
    _read_request(conn)
    conn.sendall(SECOND_HEAD)
    _drip(conn, stop, SECOND_BODY)


class TlsAnswersThenDrips(_TlsDrip):
    """The same over TLS: the record that carries the second reply's body
    (after the records of the first reply and of the second one's head)
    reaches the client a byte every DRIP seconds, so that one wait of the
    client's TLS read lasts until the whole record is there."""

    def __init__(self):
        _TlsDrip.__init__(self, "reply", passed=2)

    def exchange(self, tls, stop):
        _read_request(tls)
        tls.sendall(FIRST)
        _read_request(tls)
        tls.sendall(SECOND_HEAD)
        tls.sendall(SECOND_BODY)
        stop.wait(60)


# The host's client: requests.post and requests.get send on one connection,
# opened by the first request and kept for the next ones, its socket's
# time-out set for each request, as the real client's pool does.
CHILD = r"""
import httplib, socket, urlparse
requests = sl.requests
kept = {}

def send(method, url, data=None, headers=None, timeout=None, **options):
    parts = urlparse.urlsplit(url)
    try:
        conn = kept.get(parts.netloc)
        if conn is None:
            cls = httplib.HTTPSConnection if parts.scheme == "https" else httplib.HTTPConnection
            conn = kept[parts.netloc] = cls(parts.netloc, timeout=timeout)
            conn.connect()
        conn.sock.settimeout(timeout)
        conn.request(method, parts.path or "/", data, dict(headers or {}))
        reply = conn.getresponse()
        body = reply.read()
    except (socket.error, httplib.HTTPException) as e:
        raise requests.exceptions.ConnectionError(e)
    return requests.Response(body, reply.status, dict(reply.getheaders()), url=url)

requests.post = lambda url, data=None, **kw: send("POST", url, data, **kw)
requests.get = lambda url, **kw: send("GET", url, **kw)

base = %(base)r
first = requests.get(base + "/primera", timeout=5)
connected = kept.values()[0].sock
start = time.time()
got = outcome(lambda: token(base))
seconds = time.time() - start
report([first.content, kept.values()[0].sock is connected, got, seconds])
"""


class PooledConnectionTest(FaultyServerCase):
    def check(self, tls):
        env, certificate = self.client_env("speaks TLS one byte at a time in its reply" if tls else "drips the body",
                                           TIMEOUT)
        with FaultyServer(TlsAnswersThenDrips() if tls else answers_then_drips, certificate=certificate) as srv:
            first, same, got, seconds = run_child(self, CHILD % {"base": srv.base}, env, limit=90)
        self.assertEqual(first, "{}")
        self.assertTrue(same, "the request did not go on the kept connection")
        self.assertEqual(got, CONNECTION_FAILURE)
        self.assertLess(seconds, TIMEOUT + 1)
        self.assertGreater(seconds, TIMEOUT - 0.25)

    def test_a_kept_plain_connection(self):
        self.check(tls=False)

    def test_a_kept_TLS_connection(self):
        self.check(tls=True)


if __name__ == "__main__":
    unittest.main()
