# -*- coding: utf-8 -*-
"""A JSON text whose strings are cut into pieces by escapes: the parser holds
a piece for each run of plain characters and for each escaped character from
U+0100 on, listed, until it joins them; the estimate counts them, so such a
download is refused before it is parsed and never holds more than its bound
plus 16 MB (parsed, this one would hold about 470 MB)."""
# memcheck: skip
import socket
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole, run_calls

MB = 1 << 20
BODY = '["' + "ab\\u0100" * 3000000 + '"]'

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
base = %r
"""

CALLS = [("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")'),
         ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")')]


def answer(conn, stop):
    conn.sendall(_whole(BODY))
    conn.shutdown(socket.SHUT_WR)


class JsonPiecesTest(FaultyServerCase):
    def test_escaped_pieces_are_counted(self):
        env = self.client_env("drips the body", 5)[0]
        with FaultyServer(answer) as srv:
            results, output = run_calls(SETUP % srv.base, CALLS, env, limit=30)
        self.assertIsNotNone(results, output[-2000:])
        for label, outcome, seconds, growth in results:
            case = (label, outcome, seconds, growth)
            self.assertEqual(outcome, ["raised", "URLError"], case)
            self.assertLess(growth, 128 * MB + 16 * MB, case)


if __name__ == "__main__":
    unittest.main()
