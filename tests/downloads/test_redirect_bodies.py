# -*- coding: utf-8 -*-
"""The body of a redirect, which urllib2 reads whole (through its file over
the reply) before it follows, counts against the call's bound: a 127 MiB
body under a 302 is refused, and the call never holds more than its bound
plus 16 MB (the file's buffer and the bytes under it included)."""
# memcheck: skip
import itertools
import socket
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole, run_calls

MB = 1 << 20
SIZE = 127 * MB

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
base = %r
"""

# label, call, the call's bound, what it gives
CALLS = [
    ("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")', 128 * MB, "raised"),
    ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")', 128 * MB, "raised"),
    ("version current (kit)", 'kit.OnComprobarVersionActual(base, "f", "1")', 1 * MB, ["returned", True]),
]


def redirect_once(chunked):
    """A 302 with a body of SIZE bytes (declared or chunked), then [1] at the
    address it names."""
    count = itertools.count()
    piece = "0" * MB

    def answer(conn, stop):
        if next(count) == 0:
            if chunked:
                conn.sendall("HTTP/1.1 302 Found\r\nLocation: /otra\r\nTransfer-Encoding: chunked\r\n"
                             "Connection: close\r\n\r\n")
                for _ in range(SIZE // MB):
                    conn.sendall("%x\r\n%s\r\n" % (MB, piece))
                conn.sendall("0\r\n\r\n")
            else:
                conn.sendall("HTTP/1.1 302 Found\r\nLocation: /otra\r\nContent-Length: %d\r\n"
                             "Connection: close\r\n\r\n" % SIZE)
                for _ in range(SIZE // MB):
                    conn.sendall(piece)
        else:
            conn.sendall(_whole("[1]"))
        conn.shutdown(socket.SHUT_WR)
    return answer


class RedirectBodyTest(FaultyServerCase):
    def test_a_large_redirect_body_is_counted_once(self):
        env = self.client_env("drips the body", 5)[0]
        for chunked in (False, True):
            for label, expr, bound, want in CALLS:
                with FaultyServer(redirect_once(chunked)) as srv:
                    results, output = run_calls(SETUP % srv.base, [(label, expr)], env, limit=20)
                self.assertIsNotNone(results, output[-2000:])
                (_, outcome, seconds, growth), = results
                case = (label, chunked, outcome, seconds, growth)
                if want == "raised":
                    self.assertEqual(outcome[0], "raised", case)
                else:
                    self.assertEqual(outcome, want, case)
                self.assertLess(growth, bound + 16 * MB, case)


if __name__ == "__main__":
    unittest.main()
