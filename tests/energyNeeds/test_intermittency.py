# -*- coding: utf-8 -*-
"""Reduction factors for intermittent heating and cooling and for cooling
reduced at weekends."""
import importlib
import unittest

from support import plain_energyNeeds as plain
from support.compare import same

en = importlib.import_module('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds')

NAN = float('nan')


model = plain.factorReductorCalefaccionIntermitente


class IntermittentTest(unittest.TestCase):

    def test_cases(self):
        for fn in (en.factorReductorCalefaccionIntermitente, en.factorReductorRefrigeracionIntermitente):
            cases = [
                ((150.0, 1.0, 0.42), model(150.0, 1.0, 0.42)),
                ((150.0, 0.5, 0.42), model(150.0, 0.5, 0.42)),
                ((15.0, -1.0, 0.71), 1.0),
                ((15.0, 1.0, 1.5), 1.0),
                ((150.0, 1.0, 1.5), 1.0),
                ((15.0, 1.0, 1), 1),            # the lower bound hands back the int itself
                ((15, 1, 0), 0),                # a = 1 - 3.0 * 1 * 1 = -2.0, lifted to the int 0
                ((30, 1, 0.5), 0.5),            # a = 0.25, lifted to the fraction
                ((15.0, 0.0, 0.3), 1.0),        # no gains: a = 1.0 exactly, not above 1.0
                ((45.0, 1.0, 0.0), model(45.0, 1.0, 0.0)),
                ((150, 1.0, 0.42), model(150, 1.0, 0.42)),
                ((NAN, 1.0, 0.4), NAN),        # NaN passes both bounds untouched
                ((-15.0, 1.0, 0.5), 1.0),
            ]
            for args, expected in cases:
                got = fn(*args)
                self.assertTrue(same(got, expected), (fn.__name__, args, got, expected))
            self.assertRaises(ZeroDivisionError, fn, 0)
            self.assertRaises(ZeroDivisionError, fn, 0.0)
            self.assertRaises(TypeError, fn, [15.0])
            self.assertRaises(TypeError, fn, 15.0, 1.0, 'x')
            self.assertRaises(TypeError, fn, 15.0, 1.0, 0.4, 1)

    def test_against_the_interpreter_formula(self):
        import random
        rng = random.Random(8)

        def steps(tau, gamma, f):
            q = 15.0 / tau
            p = 3.0 * q
            p = p * gamma
            s = 1 - f
            p = p * s
            a = 1 - p
            if a <= f:
                a = f
            if a > 1.0:
                a = 1.0
            return a
        values = [(rng.uniform(-200, 400) or 1.0, rng.uniform(-2, 3), rng.uniform(-0.5, 1.5)) for _ in range(3000)]
        values += [(t, g, f) for t in (1e-300, -1e-300, 1e300, float('inf'), NAN, 7)
                   for g in (0.0, -0.0, 1e300, NAN, 2) for f in (0.0, 1.0, 0.5, NAN, 1, 0)]
        for tau, gamma, f in values:
            for fn in (en.factorReductorCalefaccionIntermitente, en.factorReductorRefrigeracionIntermitente):
                self.assertTrue(same(fn(tau, gamma, f), steps(tau, gamma, f)), (tau, gamma, f))

    def test_defaults_and_keywords(self):
        h = en.factorReductorCalefaccionIntermitente
        c = en.factorReductorRefrigeracionIntermitente
        self.assertTrue(same(h(), 0.42))
        self.assertTrue(same(c(), 0.71))
        self.assertTrue(same(h(gammaH=0.5, constanteDeTiempo=150.0), model(150.0, 0.5, 0.42)))
        self.assertTrue(same(c(fraccionDias=0.2, constanteDeTiempo=150.0), model(150.0, 1.0, 0.2)))
        self.assertTrue(same(c(gammaC=-1.0), 1.0))
        self.assertRaises(TypeError, h, gammaC=1.0)
        self.assertRaises(TypeError, c, fraccionHoras=0.4)

    def test_fraction_object_is_returned(self):
        class Frac(float):
            pass
        f = Frac(0.9)
        self.assertIs(en.factorReductorCalefaccionIntermitente(15.0, 1.0, f), f)

    def test_docs(self):
        self.assertTrue(en.factorReductorCalefaccionIntermitente.__doc__.startswith(
            ' Corrección de la demanda de calefacción por uso intermitente\n'
            '        según el apartado 13.2.2 de la EN13790'))
        self.assertTrue(en.factorReductorRefrigeracionIntermitente.__doc__.startswith(
            ' Corrección de la demanda de refrigeracion por uso intermitente\n'
            '        según el apartado 13.2.2.2 de la EN13790'))


class WeekendTest(unittest.TestCase):

    def test_cases(self):
        fn = en.coeficienteReductorFrioIntermitencia
        w = lambda p: (1.0 - p / 24.0 / 7.0) + (p / 24.0 / 7.0) * 0.3
        cases = [
            ((), 0.8),
            ((24, 2), 0.8),
            ((0, 5), 1.0),
            ((168, 1), 0.3),
            ((336, 1), -0.4 + 0.0),             # unbounded
            ((12, 2), w(24.0)),
            ((48.0, 1), w(48.0)),
            ((7, 0.5), w(3.5)),
            ((True, 1), w(1.0)),
            ((2 ** 70, 1), w(float(2 ** 70))),
            ((-24, 1), w(-24.0)),
        ]
        for args, expected in cases:
            got = fn(*args)
            self.assertTrue(isinstance(got, float))
            self.assertAlmostEqual(got, expected, places=12)
            self.assertTrue(same(got, w(float(args[0] * args[1]) if args else 48.0)), (args, got))
        self.assertTrue(same(fn(duracionReduccionFinDesemana=24, numeroVecesSeRepiteALaSemana=2), fn()))

    def test_errors(self):
        fn = en.coeficienteReductorFrioIntermitencia
        self.assertRaises(TypeError, fn, 'ab', 2)           # 'abab' is no number
        self.assertRaises(TypeError, fn, [1], 2)
        self.assertRaises(TypeError, fn, None)
        self.assertRaises(OverflowError, fn, 10 ** 400, 1)
        with self.assertRaises(TypeError) as cm:
            fn(1, 2, 3)
        self.assertEqual(str(cm.exception),
                         'coeficienteReductorFrioIntermitencia() takes at most 2 positional arguments (3 given)')

    def test_doc(self):
        doc = en.coeficienteReductorFrioIntermitencia.__doc__
        self.assertTrue(doc.startswith(' ISO 52016-1. Página 114\n        ecuacion (151) (152)\n        \n'))
        self.assertTrue(doc.endswith('the aCred =1 \n    '))


if __name__ == '__main__':
    unittest.main()
