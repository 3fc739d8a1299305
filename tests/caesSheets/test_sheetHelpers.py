# -*- coding: utf-8 -*-
"""The measure sheets' shared helpers, through a test module built from
their source: the number formats of the justification texts, rounding half
away from zero to a float, text joining, the data dictionaries and
unpacking."""
import unittest

import _sheetsCommon as H
from hostSets import HEAD_START, HEAD_AFTER, Action, exact
from leakcheck import assert_no_leak


class Numero(object):
    """A host number with its own format."""
    def __format__(self, patron):
        return "N(%s)" % patron


class FormatTest(unittest.TestCase):
    def test_plain_form(self):
        for valor, texto in [(0.92, u"0.92"), (85.0, u"85.0"), (100.0 / 3, u"33.3333333333"), (3, u"3"),
                             (10L ** 20, u"100000000000000000000"), (None, u"None"), (u"año", u"año"),
                             ("abc", u"abc"), (1e22, u"1e+22"), (-0.0, u"-0.0"), (True, u"True"),
                             (0.1 + 0.2, u"0.3"), (123456789012.5, u"1.23456789012e+11"), (12345678901.5, u"12345678901.5"),
                             (Numero(), u"N()"), ("caf\xc3\xa9", u"caf\xe9"), ("caf\xe9", u"caf\xe9")]:
            exact(self, H.formato(valor, ""), texto)

    def test_fixed_point(self):
        cases = [(".2f", 3, u"3.00"), (".2f", 2.675, u"2.67"), (".2f", 0.125, u"0.12"), (".2f", 0.375, u"0.38"),
                 (".2f", -1.005, u"-1.00"), (".2f", 1234567.891, u"1234567.89"), ("0.2f", 0.5, u"0.50"),
                 (".1f", 0.25, u"0.2"), ("0.1f", 0.35, u"0.3"), (".1f", -0.05, u"-0.1"), (".0f", 2.5, u"2"),
                 (".0f", 3.5, u"4"), (".0f", -0.4, u"-0"), (".0f", 1e16, u"10000000000000000"),
                 (".2f", 10L ** 3, u"1000.00"), (".2f", float("inf"), u"inf")]
        for patron, valor, texto in cases:
            exact(self, H.formato(valor, patron), texto)

    def test_format_failures(self):
        for valor, patron, error in [(u"x", ".2f", ValueError), (None, ".2f", ValueError),
                                   ("caf\x81", "", UnicodeDecodeError), ([1], ".1f", ValueError)]:
            with self.assertRaises(error):
                H.formato(valor, patron)


class RoundTest(unittest.TestCase):
    def test_half_away_from_zero_to_a_float(self):
        cases = [(0.61249, 3, 0.612), (87, 1, 87.0), (120.25, 1, 120.3), (-120.25, 1, -120.3), (120.24, 1, 120.2),
                 (2.675, 2, 2.67), (0.125, 2, 0.13), (2.5, 0, 3.0), (-2.5, 0, -3.0), (1e-06, 2, 0.0),
                 (10L ** 20, 3, 1e20), (True, 1, 1.0), (1234.5, -1, 1230.0), (1235, -1, 1240.0),
                 (float("inf"), 2, float("inf"))]
        for valor, n, esperado in cases:
            exact(self, H.redondear(valor, n), esperado)

    def test_failures(self):
        for valor in ["1.5", u"1.5", None, [1.5], object()]:
            with self.assertRaises(TypeError):
                H.redondear(valor, 2)
        with self.assertRaises(OverflowError):
            H.redondear(10L ** 400, 1)


class JoinAndDataTest(unittest.TestCase):
    def test_headings(self):
        a, b = H.encabezados()
        exact(self, a, HEAD_START)
        exact(self, b, HEAD_AFTER)
        self.assertEqual((len(a), len(b)), (70, 72))

    def test_join(self):
        for partes, texto in [([u"a", "b", u"ñ"], u"abñ"), ([u"a", "\xf1"], u"añ"), (["\xc3\xb1", u"a"], u"ña"),
                              (["\xf1", "b"], "\xf1b"), ([u"x"], u"x"), ([], u""), (["a", "b"], "ab"),
                              ([HEAD_START, u"", HEAD_AFTER], HEAD_START + HEAD_AFTER)]:
            exact(self, H.unir(partes), texto)
        for partes, error in [([u"a", None], TypeError), ([u"a", "\x81"], UnicodeDecodeError),
                              ([u"a", 1], TypeError), ([None, u"a"], TypeError)]:
            with self.assertRaises(error):
                H.unir(partes)

    def test_dictionary_like_a_literal(self):
        for claves in [["codigo", "justificacion"],
                       ["codigo", "e_st_anterior", "e_st_nueva", "justificacion"],
                       ["codigo", "demandaCalefaccion", "demandaACS", "superficie", "rendimientoCaldera",
                        "sCOPbdc", "sCOPdhw", "justificacion"],
                       ["k%d" % i for i in range(30)]]:
            d = H.diccionario(claves)
            literal = eval("{%s}" % ", ".join("u%r: %d" % (k, i) for i, k in enumerate(claves)))
            self.assertIs(type(d), dict)
            self.assertEqual(d.items(), literal.items())
            self.assertTrue(all(type(k) is unicode for k in d))

    def test_unpacking(self):
        for o, n, esperado in [((1, 2), 2, (1, 2)), ([1, 2], 2, (1, 2)), (iter("ab"), 2, ("a", "b")),
                               ("ab", 2, ("a", "b")), ({1: 0}, 1, (1,)), ((), 0, ())]:
            self.assertEqual(H.desempaquetar(o, n), esperado)
        for o, n, error, texto in [((1,), 2, ValueError, "need more than 1 value to unpack"),
                                   ([], 2, ValueError, "need more than 0 values to unpack"),
                                   ((1, 2, 3), 2, ValueError, "too many values to unpack"),
                                   (5, 2, TypeError, "'int' object is not iterable")]:
            with self.assertRaises(error) as cm:
                H.desempaquetar(o, n)
            self.assertEqual(str(cm.exception), texto)

    def test_measure_set_of_a_sheet(self):
        class Hoja(object):
            pass
        h = Hoja()
        marca = object()
        h.actuacion = Action(marca)
        self.assertIs(H.conjunto(h), marca)
        with self.assertRaises(AttributeError):
            H.conjunto(Hoja())
        h.actuacion = None
        with self.assertRaises(AttributeError):
            H.conjunto(h)

    def test_no_leak(self):
        assert_no_leak(self, lambda: (H.formato(2.675, ".2f"), H.formato(u"x", ""), H.redondear(2.5, 0),
                                      H.unir([u"a", "b"]), H.diccionario(["a", "b", "c", "d", "e", "f"]),
                                      H.desempaquetar(iter([1, 2]), 2)))
        assert_no_leak(self, lambda: H.formato(u"x", ".2f"), expect=ValueError)
        assert_no_leak(self, lambda: H.unir([u"a", None]), expect=TypeError)
        assert_no_leak(self, lambda: H.desempaquetar([1, 2, 3], 2), expect=ValueError)
        assert_no_leak(self, lambda: H.redondear("x", 1), expect=TypeError)


if __name__ == "__main__":
    unittest.main()
