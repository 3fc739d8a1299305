# -*- coding: utf-8 -*-
"""DNI, NIE and CIF checks."""
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import idChecks

DNI_LETTERS = u"TRWAGMYFPDXBNJZSQVHLCKE"


def letter_for(number):
    return DNI_LETTERS[number % 23]


class Dni(unittest.TestCase):

    CASES = [
        # (argument, expected)
        ("12345678Z", True),
        ("12345678z", True),
        (u"12345678Z", True),
        (u"12345678z", True),
        ("12345678A", False),
        ("00000000T", True),
        ("00000000t", True),
        ("12345678", False),          # no control letter
        ("1234567Z", False),          # too short
        ("1234567AZ", False),         # eighth character not a digit
        ("12345678Z9", True),         # characters after the ninth are ignored
        ("12345678ZZZZZ", True),
        ("", False),
        (None, False),
        (12345678, False),            # not a text: no slicing
        (1.5, False),
        ([], False),
        ("ABCDEFGHZ", False),
        # the integer conversion accepts blanks and a sign
        (" 1234567" + letter_for(1234567), True),
        ("+1234567" + letter_for(1234567), True),
        ("-0000001E", True),          # floored remainder: -1 % 23 == 22
        ("-0000001R", False),
        ("1234567 " + letter_for(1234567), True),
        # a letter that is right for a different number
        ("87654321" + letter_for(87654321), True),
        ("87654321" + letter_for(87654322), False),
        ("12345678\xd1", False),       # non-ASCII byte control letter
        (u"12345678\xd1", False),
    ]

    def test_table(self):
        for arg, expected in self.CASES:
            got = idChecks.comprobacionLetraDNI(arg)
            self.assertIs(got, expected, "%r gave %r" % (arg, got))

    def test_every_remainder(self):
        for remainder in range(23):
            number = 10000000 + remainder
            while number % 23 != remainder:
                number += 1
            good = "%08d%s" % (number, DNI_LETTERS[remainder])
            self.assertIs(idChecks.comprobacionLetraDNI(good), True, good)
            bad = "%08d%s" % (number, DNI_LETTERS[(remainder + 1) % 23])
            self.assertIs(idChecks.comprobacionLetraDNI(bad), False, bad)

    def test_any_error_gives_false(self):
        class Angry(object):
            def __getitem__(self, i):
                raise RuntimeError("boom")

            def __getslice__(self, a, b):
                raise RuntimeError("boom")

        self.assertIs(idChecks.comprobacionLetraDNI(Angry()), False)


class Nie(unittest.TestCase):

    CASES = [
        ("X1234567L", True),
        ("x1234567l", True),
        (u"X1234567L", True),
        ("Y1234567X", True),
        ("Z1234567" + letter_for(21234567), True),
        ("X1234567A", False),
        ("A1234567L", False),
        ("X1234567", False),
        ("X", False),
        ("X1234567L99", True),
        ("\xd11234567L", False),
    ]

    def test_table(self):
        for arg, expected in self.CASES:
            got = idChecks.comprobacionLetraNIE(arg)
            self.assertIs(got, expected, "%r gave %r" % (arg, got))

    def test_delegates_to_dni_check_found_at_call_time(self):
        seen = []
        original = idChecks.comprobacionLetraDNI

        def spy(text):
            seen.append(text)
            return original(text)

        idChecks.comprobacionLetraDNI = spy
        try:
            self.assertIs(idChecks.comprobacionLetraNIE("x1234567l"), True)
            self.assertIs(idChecks.comprobacionLetraNIE(u"Y1234567X"), True)
            self.assertIs(idChecks.comprobacionLetraNIE("Z7"), False)
            self.assertIs(idChecks.comprobacionLetraNIE("A1234567L"), False)
        finally:
            idChecks.comprobacionLetraDNI = original
        self.assertEqual(seen, ["01234567l", u"11234567X", "27"])
        self.assertIs(type(seen[0]), str)
        self.assertIs(type(seen[1]), unicode)

    def test_result_of_dni_check_is_returned_as_it_is(self):
        original = idChecks.comprobacionLetraDNI
        marker = object()
        idChecks.comprobacionLetraDNI = lambda text: marker
        try:
            self.assertIs(idChecks.comprobacionLetraNIE("X"), marker)
        finally:
            idChecks.comprobacionLetraDNI = original

    def test_errors(self):
        for arg, error in [("", IndexError), (u"", IndexError), (None, TypeError),
                           (5, TypeError), ([1, 2], AttributeError)]:
            self.assertRaises(error, idChecks.comprobacionLetraNIE, arg)


class Cif(unittest.TestCase):

    CASES = [
        ("B12345678", True),
        ("ABCDEFGHI", True),
        (u"B12345678", True),
        ("B1234567Z", True),          # no control character is checked
        ("-12345678", True),
        ("12345678Z", False),
        ("0BCDEFGHI", False),
        ("B1234567", False),
        ("B123456789", False),
        ("B", False),
        ("5", False),
        (u"\u0663BCDEFGHI", False),    # a unicode decimal digit first
        (["A"] * 9, True),            # any sequence of texts
    ]

    def test_table(self):
        for arg, expected in self.CASES:
            got = idChecks.comprobacionCIF(arg)
            self.assertIs(got, expected, "%r gave %r" % (arg, got))

    def test_errors(self):
        for arg, error in [("", IndexError), (u"", IndexError), (None, TypeError),
                           (5, TypeError), ([1], AttributeError)]:
            self.assertRaises(error, idChecks.comprobacionCIF, arg)


class OnePositionalArgument(unittest.TestCase):

    FUNCTIONS = ["comprobacionLetraDNI", "comprobacionLetraNIE", "comprobacionCIF"]

    def test_keyword_and_count_refused(self):
        for name in self.FUNCTIONS:
            f = getattr(idChecks, name)
            for kwargs in [{"nif": "12345678Z"}, {"nie": "X1234567L"}, {"cif": "B12345678"}]:
                with self.assertRaises(TypeError) as ctx:
                    f(**kwargs)
                self.assertEqual(str(ctx.exception), "%s() takes no keyword arguments" % name)
            with self.assertRaises(TypeError) as ctx:
                f()
            self.assertEqual(str(ctx.exception),
                             "%s() takes exactly one argument (0 given)" % name)
            with self.assertRaises(TypeError) as ctx:
                f("12345678Z", "x")
            self.assertEqual(str(ctx.exception),
                             "%s() takes exactly one argument (2 given)" % name)

    def test_module_namespace(self):
        import re
        self.assertIs(idChecks.re, re)
        for name in self.FUNCTIONS:
            self.assertTrue(callable(getattr(idChecks, name)))


if __name__ == "__main__":
    unittest.main()
