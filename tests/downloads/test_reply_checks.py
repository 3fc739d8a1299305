# -*- coding: utf-8 -*-
"""What the version checks and downloads accept of a reply: JSON numbers up
to 4,300 digits (longer ones are malformed data), JSON texts whose parsing
stays within the reply bound (a download of ten megabytes of records still
loads), and declared lengths that can be read."""
import json
import logging
import socket
import unittest
import urllib2

from loopserver import FakeUrllib2
from support.faultyserver import FaultyServer

import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store

DOWNLOADS = [
    ("kit", lambda base: kit.descargaDatosEnJSONDelServidor(base, "datos")),
    ("store", lambda base: store.descargaDatosDelServidor(base, "f", "datos")),
]

RECORD = {"codigo": "MAT-000123", "nombre": u"Ladrillo perforado para revestir 1/2 pie",
          "conductividad": 0.35, "densidad": 1200, "calorEspecifico": 1000, "grupo": u"Fábricas de ladrillo"}


def records(size):
    one = json.dumps(RECORD)
    n = size // (len(one) + 2)
    return "[" + ", ".join([one] * n) + "]", n


class JsonReplyTest(unittest.TestCase):
    def setUp(self):
        self.saved = kit.urllib2, store.urllib2

    def tearDown(self):
        kit.urllib2, store.urllib2 = self.saved

    def answer(self, body):
        kit.urllib2 = store.urllib2 = FakeUrllib2(lambda url: body, urllib2)

    def test_downloads(self):
        big, n = records(10 << 20)
        cases = [
            ("4,300 digits", "[" + "7" * 4300 + "]", [int("7" * 4300)]),
            ("4,301 digits", "[" + "7" * 4301 + "]", []),
            ("4,301 digits, negative", '{"a": -' + "7" * 4301 + "}", []),
            ("4,301 digits with a fraction", "[0." + "7" * 4301 + "]", []),
            ("4,301 digits after other numbers", "[1, 2.5, " + "7" * 4301 + "]", []),
            ("digits inside a text", '["' + "7" * 5000 + '"]', [u"7" * 5000]),
            ("digits inside a text after an escaped quote", '["\\"' + "7" * 5000 + '"]', [u'"' + u"7" * 5000]),
            ("a million empty objects", "[" + "{}," * 1000000 + "{}]", []),
            ("ten megabytes of records", big, None),
        ]
        for label, body, expected in cases:
            self.answer(body)
            for name, download in DOWNLOADS:
                got = download("http://servidor.test")
                if expected is None:
                    self.assertEqual((len(got), got[0], got[-1]), (n, RECORD, RECORD), (label, name))
                else:
                    self.assertEqual(got, expected, (label, name))

    def test_update_check_with_a_long_number(self):
        logging.disable(logging.CRITICAL)   # the warning of the refused reply
        self.addCleanup(logging.disable, logging.NOTSET)
        for digits, expected in [(4300, (False, u"u")), (4301, (True, u""))]:
            self.answer('{"esVersionActual": false, "urlVersionActual": "u", "n": %s}' % ("7" * digits))
            self.assertEqual(kit.comprobarVersionActualComplemento(u"1", u"Q", "servidor.test"), expected)


def sends(raw):
    def answer(conn, stop):
        conn.sendall(raw)
        conn.shutdown(socket.SHUT_WR)
    return answer


class DeclaredLengthTest(unittest.TestCase):
    def test_declared_lengths(self):
        cases = [
            ("the length", "3", [1]),
            ("the same length twice", "3, 3", [1]),
            ("two lengths", "3, 4", urllib2.URLError),
            ("no number", "tres", urllib2.URLError),
            ("negative", "-3", urllib2.URLError),
            ("over the bound", str(200 << 20), urllib2.URLError),
            ("longer than the body", "30", urllib2.URLError),
        ]
        for label, length, expected in cases:
            raw = "HTTP/1.1 200 OK\r\nContent-Length: %s\r\nConnection: close\r\n\r\n[1]" % length
            for name, download in DOWNLOADS:
                with FaultyServer(sends(raw)) as srv:
                    if isinstance(expected, list):
                        self.assertEqual(download(srv.base), expected, (label, name))
                    else:
                        with self.assertRaises(expected) as cm:
                            download(srv.base)
                        self.assertNotIn("[1]", str(cm.exception), (label, name))
            with FaultyServer(sends(raw)) as srv:
                current = kit.OnComprobarVersionActual(srv.base, "f", "1")
            self.assertEqual(current, isinstance(expected, type), label)


if __name__ == "__main__":
    unittest.main()
