# -*- coding: utf-8 -*-
"""What the version checks and downloads accept of a reply: JSON numbers up
to 4,300 digits (longer ones are malformed data), JSON texts whose parsing
stays within the reply bound (a download of ten megabytes of records still
loads), and declared lengths that can be read.  A download refused for its
numbers or for what its parsing would hold fails as a refused reply does
(urllib2's URLError); only a body that is not JSON gives the empty list."""
import json
import logging
import socket
import unittest
import urllib2

from fakeurllib2 import FakeUrllib2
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
        # Ten million bytes: parsed, these records hold about 119 MB on 64
        # bits (12 times their text), which with the reply stays within the
        # 128 MiB bound.
        big, n = records(10 * 1000 * 1000)
        cases = [
            ("4,300 digits", "[" + "7" * 4300 + "]", [int("7" * 4300)]),
            ("digits inside a text", '["' + "7" * 5000 + '"]', [u"7" * 5000]),
            ("digits inside a text after an escaped quote", '["\\"' + "7" * 5000 + '"]', [u'"' + u"7" * 5000]),
            ("ten megabytes of records", big, None),
            ("not JSON", "[1, 2", []),
            # Not UTF-8: the parser refuses it, in an object of as many keys
            # as the check hashes or in a value.
            ("a key that is not UTF-8", '{' + ''.join('"k%d":1,' % k for k in range(9)) + '"\xff":1}', []),
            ("a key cut inside a character", '{' + ''.join('"k%d":1,' % k for k in range(9)) + '"\xc3":1}', []),
            ("a value that is not UTF-8", '{' + ''.join('"k%d":1,' % k for k in range(9)) + '"x":"\xff"}', []),
        ]
        for label, body, expected in cases:
            self.answer(body)
            for name, download in DOWNLOADS:
                got = download("http://servidor.test")
                if expected is None:
                    self.assertEqual((len(got), got[0], got[-1]), (n, RECORD, RECORD), (label, name))
                else:
                    self.assertEqual(got, expected, (label, name))

    def test_refused_downloads_raise(self):
        # Each body is JSON that parses (a later interpreter refuses the long
        # numbers); the downloads refuse it instead of taking it for a body
        # that is not JSON.
        held = "a million empty objects: about 290 MB parsed (150 MB on 32 bits)"
        cases = [
            ("4,301 digits", "[" + "7" * 4301 + "]", "4300 digits"),
            ("4,301 digits, negative", '{"a": -' + "7" * 4301 + "}", "4300 digits"),
            ("4,301 digits with a fraction", "[0." + "7" * 4301 + "]", "4300 digits"),
            ("4,301 digits after other numbers", "[1, 2.5, " + "7" * 4301 + "]", "4300 digits"),
            (held, "[" + "{}," * 1000000 + "{}]", "would hold more than"),
            ("a text of 50 million characters", '["' + "a" * 50000000 + '"]', "would hold more than"),
        ]
        for label, body, message in cases:
            self.answer(body)
            for name, download in DOWNLOADS:
                with self.assertRaises(urllib2.URLError) as cm:
                    download("http://servidor.test")
                self.assertIn(message, str(cm.exception.reason), (label, name))

    def test_a_download_of_110000_records(self):
        # Four fields, 90 bytes a record: 9.9 MB of text whose parsing holds
        # about 100 MB on this 64-bit interpreter.
        one = '{"codigo": "MAT-%06d", "nombre": "Ladrillo macizo", "lambda": 0.%03d, "densidad": %d}'
        body = "[" + ", ".join(one % (i, i % 1000, 500 + i % 2000) for i in range(110000)) + "]"
        self.assertTrue(9800000 < len(body) < 10000000, len(body))
        expected = json.loads(body)
        self.answer(body)
        for name, download in DOWNLOADS:
            self.assertEqual(download("http://servidor.test"), expected, name)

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
