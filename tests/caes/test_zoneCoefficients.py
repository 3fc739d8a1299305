# -*- coding: utf-8 -*-
"""Degree-hour coefficient of the climate zones."""
import unittest

from Quillmar.librerias.interfazTrd_v3200.caes import zoneCoefficients

EXPECTED = {
    "A1": 23, "A2": 24, "A3": 25, "A4": 26,
    "B1": 30, "B2": 31, "B3": 32, "B4": 33,
    "C1": 44, "C2": 45, "C3": 46, "C4": 46,
    "D1": 60, "D2": 60, "D3": 61, "D4": 62,
    "E1": 74, "E2": 74, "E3": 75, "E4": 76,
}


class Coefficient(unittest.TestCase):

    def test_every_zone_byte_and_unicode_key(self):
        f = zoneCoefficients.coeficienteGgradosHora
        for zone, g in sorted(EXPECTED.items()):
            for key in (zone, unicode(zone)):
                got = f(key)
                self.assertEqual(got, g, "%r gave %r" % (key, got))
                self.assertIs(type(got), int, "%r gave %r" % (key, got))
            self.assertEqual(f(zonaClimaticaHE1=zone), g)

    def test_unknown_keys_raise_key_error_carrying_the_key(self):
        for key in ["c3", "C3 ", " C3", "C3c", u"A3c", "alpha1", "F1", "A5", "A0",
                    "", u"", None, 3, "C", u"C\xf33"]:
            with self.assertRaises(KeyError) as ctx:
                zoneCoefficients.coeficienteGgradosHora(key)
            self.assertEqual(ctx.exception.args, (key,), repr(key))

    def test_default_is_the_empty_text(self):
        with self.assertRaises(KeyError) as ctx:
            zoneCoefficients.coeficienteGgradosHora()
        self.assertEqual(ctx.exception.args, (u"",))
        self.assertIs(type(ctx.exception.args[0]), unicode)

    def test_unhashable_key(self):
        self.assertRaises(TypeError, zoneCoefficients.coeficienteGgradosHora, ["C3"])

    def test_argument_binding(self):
        f = zoneCoefficients.coeficienteGgradosHora
        with self.assertRaises(TypeError) as ctx:
            f("A1", "B1")
        self.assertEqual(str(ctx.exception),
                         "coeficienteGgradosHora() takes at most 1 positional argument (2 given)")
        with self.assertRaises(TypeError) as ctx:
            f(zona="A1")
        self.assertEqual(str(ctx.exception),
                         "coeficienteGgradosHora() got an unexpected keyword argument 'zona'")
        with self.assertRaises(TypeError) as ctx:
            f("A1", zonaClimaticaHE1="B1")
        self.assertEqual(str(ctx.exception), "coeficienteGgradosHora() got multiple "
                         "values for keyword argument 'zonaClimaticaHE1'")

    def test_no_table_is_exposed(self):
        public = [n for n in dir(zoneCoefficients) if not n.startswith("__")]
        self.assertEqual(public, ["coeficienteGgradosHora"])


if __name__ == "__main__":
    unittest.main()
