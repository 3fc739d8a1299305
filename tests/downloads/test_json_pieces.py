# -*- coding: utf-8 -*-
"""What the parser holds or spends beyond the values it makes, counted before
it parses: the pieces of a text cut by escapes (one for each run of plain
characters and for each escaped character from U+0100 on, listed until they
are joined; parsed, the first body holds about 470 MB), the (key, value)
pairs an object is made from (a million keys: 240 MB), and the time the
conversion of long integers takes (quadratic in their digits).  Each such
download is refused before it is parsed, quickly, and never holds more than
its bound plus 16 MB."""
# memcheck: skip
import socket
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole, run_calls

MB = 1 << 20
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def short_key(i):
    """The i-th of the shortest distinct keys."""
    key = ""
    while True:
        key += LETTERS[i % 62]
        i //= 62
        if not i:
            return key


BODIES = [
    ("escapes", '["' + "ab\\u0100" * 3000000 + '"]'),
    ("a million keys", "{" + ",".join('"%s":1' % short_key(i) for i in range(1000000)) + "}"),
    ("long integers", "[" + ",".join(["9" * 4300] * 9000) + "]"),
]

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
base = %r
"""

CALLS = [("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")'),
         ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")')]


def answer_with(body):
    def answer(conn, stop):
        conn.sendall(_whole(body))
        conn.shutdown(socket.SHUT_WR)
    return answer


class JsonPiecesTest(FaultyServerCase):
    def test_what_the_parser_holds_and_spends_is_counted(self):
        env = self.client_env("drips the body", 1)[0]
        for name, body in BODIES:
            with FaultyServer(answer_with(body)) as srv:
                results, output = run_calls(SETUP % srv.base, CALLS, env, limit=30)
            self.assertIsNotNone(results, output[-2000:])
            for label, outcome, seconds, growth in results:
                case = (name, label, outcome, seconds, growth)
                self.assertEqual(outcome, ["raised", "URLError"], case)
                self.assertLess(seconds, 2, case)
                self.assertLess(growth, 128 * MB + 16 * MB, case)


if __name__ == "__main__":
    unittest.main()
