# -*- coding: utf-8 -*-
"""Host byte texts joined to unicode texts, and diagnostic lines written to a
console that is no file and names no encoding."""
import sys
import unittest

from support import leakcheck

import _qmtest as q

UTF8 = u"Muro baño Leña".encode("utf-8")
CP1252 = u"Ventana dormitorio ñ".encode("cp1252")


def exact(test, got, expected):
    test.assertEqual(got, expected)
    test.assertIs(type(got), type(expected))


class JoinTextTest(unittest.TestCase):
    def test_decoding(self):
        marker = object()
        for value, expected in [
                (UTF8, u"Muro baño Leña"),
                (CP1252, u"Ventana dormitorio ñ"),
                ("Inversi\xf3n [\x80]", u"Inversión [€]"),   # not UTF-8: the Windows code page
                ("\xc3\xb1\xf1", u"\xc3\xb1\xf1".encode("latin-1").decode("cp1252")),
                ("plain", "plain"), ("", ""),                 # ASCII bytes stay bytes
                (u"año", u"año"), (None, None), (3, 3)]:
            exact(self, q.jointext(value), expected)
        self.assertIs(q.jointext(marker), marker)
        # A byte no code page of the host decodes.
        for value in ["caf\x81", "\xc3\x28\x8d"]:
            with self.assertRaises(UnicodeDecodeError) as cm:
                q.jointext(value)
            self.assertEqual(cm.exception.encoding, "charmap")

    def test_add(self):
        for a, b, expected in [
                (u"Elemento: ", UTF8, u"Elemento: Muro baño Leña"),
                (CP1252, u" (cambiado)", u"Ventana dormitorio ñ (cambiado)"),
                (u"a", "b", u"ab"),
                ("a", "b", "ab"),
                (UTF8, CP1252, UTF8 + CP1252),                # two byte texts: bytes, as +
                (u"a", u"ñ", u"añ"),
                (1, 2, 3)]:
            exact(self, q.addtext(a, b), expected)
        for a, b, error in [(u"a", None, TypeError), (None, u"a", TypeError), (u"a", "\x81", UnicodeDecodeError),
                            (u"a", 1, TypeError)]:
            self.assertRaises(error, q.addtext, a, b)

    def test_no_leak(self):
        leakcheck.assert_no_leak(self, lambda: q.jointext(UTF8))
        leakcheck.assert_no_leak(self, lambda: q.jointext(CP1252))
        leakcheck.assert_no_leak(self, lambda: q.addtext(u"x", CP1252))
        leakcheck.assert_no_leak(self, lambda: q.jointext("\x81"), expect=UnicodeDecodeError)


class WriteOnlyConsoleTest(unittest.TestCase):
    def write_with(self, console, text):
        saved = sys.stdout
        sys.stdout = console
        try:
            q.diag(text)
        finally:
            sys.stdout = saved

    def test_unicode_handed_over_as_print_does(self):
        class OnlyWrite(object):
            def __init__(self):
                self.chunks = []

            def write(self, s):
                self.chunks.append(s)

        class NoneEncoding(OnlyWrite):
            encoding = None

        class Ascii(OnlyWrite):
            encoding = "ascii"

        cases = [
            (OnlyWrite, u"Token inválido", [u"Token inválido", "\n"]),
            (NoneEncoding, u"Token inválido", [u"Token inválido", "\n"]),
            (OnlyWrite, "bytes \xf1", ["bytes \xf1", "\n"]),
            (Ascii, u"Token inválido", ["Token inv\\xe1lido", "\n"]),   # a named encoding is used
        ]
        for cls, text, chunks in cases:
            console = cls()
            self.write_with(console, text)
            self.assertEqual(console.chunks, chunks, cls.__name__)
            self.assertEqual([type(c) for c in console.chunks], [type(c) for c in chunks], cls.__name__)
        # What the interpreter's print hands the same console.
        console = OnlyWrite()
        saved = sys.stdout
        sys.stdout = console
        try:
            print u"Token inválido"
        finally:
            sys.stdout = saved
        self.assertEqual(console.chunks[0], u"Token inválido")
        self.assertIs(type(console.chunks[0]), unicode)

    def test_console_refusing_unicode_gets_escapes(self):
        class AsciiOnly(object):
            def __init__(self):
                self.chunks = []

            def write(self, s):
                self.chunks.append(str(s))   # raises for accented unicode

        console = AsciiOnly()
        self.write_with(console, u"Token inválido")
        self.assertEqual(console.chunks, ["Token inv\\xe1lido", "\n"])

        class Broken(object):
            def write(self, s):
                raise IOError("closed")

        self.write_with(Broken(), u"Token inválido")   # never raises


if __name__ == "__main__":
    unittest.main()
