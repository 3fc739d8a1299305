# -*- coding: utf-8 -*-
"""The reduced set-point chain of energyNeeds: relative set-point reduction,
free-floating difference, time to reach the reduced set-point, mean reduction
during the reduced period and the reduction factor."""
import importlib
import math
import unittest

from support import plain_energyNeeds as plain
from support.compare import same

en = importlib.import_module('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds')

NAN = float('nan')

consigna = en.reduccionDelSaltoTermicoAdimensionalConsignaReducida
libre = en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion
tiempo = en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida
periodo = en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido
factor = en.factorReductor


def p1(t, cT, dTLO, dTSR, fH):
    """One month of the plain mean relative difference during the reduced period."""
    return plain.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido([fH], [dTLO], [dTSR], t, [cT])[0]


class ChainTest(unittest.TestCase):

    def test_defaults(self):
        cases = [
            (consigna, 0.5),
            (libre, 0.5),
            (tiempo, 1.0),
            (periodo, 0.5 / (8.0 / 15.0) + 0.5 * 0.5 + (1 - 0.5) * 0.5),
            (factor, (1.0 - 8 / 168.0) + 8 / 168.0 * 0.5),
        ]
        for fn, value in cases:
            got = fn()
            self.assertTrue(same(got, [value] * 12), (fn.__name__, got))
            got.append(1)                       # a new list each time
            self.assertEqual(len(fn()), 12)

    def test_one_month_through_the_chain(self):
        d1 = consigna([20.0], [16.0], [5.0])
        self.assertTrue(same(d1, [11 / 15.0]))
        d2 = libre([20.0], [0.6], [5.0])
        self.assertTrue(same(d2, [0.6]))
        f = tiempo(d1, d2, [15.0], 8.0)
        self.assertTrue(same(f, [(15.0 * -1) * math.log((11 / 15.0 - 0.6) / (1 - 0.6)) / 8.0]))
        self.assertAlmostEqual(f[0], 15.0 * math.log(3) / 8.0, places=12)
        dp = periodo(f, d2, d1, 8.0, [15.0])
        self.assertTrue(same(dp, [p1(8.0, 15.0, 0.6, 11 / 15.0, f[0])]))
        self.assertAlmostEqual(dp[0], 0.91, places=2)
        a = factor([8], [7], dp)
        fr = float(8 * 7) / 168.0
        self.assertTrue(same(a, [(1.0 - fr) + fr * dp[0]]))
        self.assertAlmostEqual(a[0], 0.97, places=2)

    def test_setpoint_reduction(self):
        cases = [
            ((20, 10, 0), 0.5),
            ((20.0, 16.0, 5.0), 11 / 15.0),
            ((20, 15, 5), 2 / 3.0),                 # true quotient of ints
            ((5, 10, 5), 1.0),                      # tC <= tE, tR above tE
            ((5, 5, 5), 0.0),
            ((4.0, 2, 5), 0.0),
            ((20.0, 25.0, 5.0), 20.0 / 15.0),       # above 1, no bound
            ((20, 0, 5), -1 / 3.0),                 # negative, no bound
            ((NAN, 10, 0), (10 - 0) / (NAN - 0)),   # NaN is not <= tE
            # a subnormal quotient, correctly rounded (an interpreter computing
            # with x87 at 53-bit precision rounds it twice: ...847e-308)
            ((1e308, 21.79415008715276, 23.52650815832961), -1.7323580711768474e-308),
        ]
        for (tc, tr, te), value in cases:
            got = consigna([tc], [tr], [te])
            self.assertTrue(same(got, [value]), ((tc, tr, te), got))

    def test_free_floating(self):
        g = 0
        cases = [
            ((20, -0.2, 0), 0.0),
            ((20, 1.3, 0), 1.0),
            ((20, g, 0), g),
            ((20, 1, 0), 1),
            ((0, 0.3, 5), 1.0),
            ((5, -7.0, 5), 1.0),
            ((20.0, 0.4, 5.0), 0.4),
            ((20.0, NAN, 5.0), NAN),
        ]
        for (tc, gamma, te), value in cases:
            got = libre([tc], [gamma], [te])
            self.assertTrue(same(got, [value]), ((tc, gamma, te), got))
        gamma = 0.37
        self.assertIs(libre([20], [gamma], [0])[0], gamma)

    def test_time_to_reduced_setpoint(self):
        cases = [
            (([0.5], [1.0], [15.0], 8.0), [0.0]),
            (([0.5], [1], [15.0], 8.0), [0.0]),
            (([0.8], [0.8], [15.0], 8.0), [1.0]),
            (([0.9], [0.8], [15.0], 8.0), [-15.0 * math.log(0.5) / 8.0]),
            (([0.9], [0.8], [15], 8), [(15 * -1) * math.log((0.9 - 0.8) / (1 - 0.8)) / 8]),
            (([0.5] * 3, [0.8] * 3, [15.0] * 3, 0.0), [0.0] * 12),
            (([0.5], [0.8], [15.0], -1), [0.0] * 12),
            (([], [], [], 8.0), []),
            (([0.9, 0.5, 0.5], [0.8, 0.8], [15.0] * 5, 8.0), [-15.0 * math.log(0.5) / 8.0, 1.0]),
        ]
        for args, expected in cases:
            got = tiempo(*args)
            self.assertTrue(same(got, expected), (args, got))
        self.assertRaises(ZeroDivisionError, tiempo, [1.5], [1], [15.0], 8.0)
        self.assertRaises(ValueError, tiempo, [2.0], [1.5], [15.0], 8.0)
        self.assertRaises(TypeError, tiempo, [0.9], [0.8], ['x'], 8.0)
        self.assertRaises(TypeError, tiempo, 5, [0.8], [15.0], 8.0)

    def test_mean_during_reduced_period(self):
        cases = [
            (([0.5], [0.6], [0.7], 8.0, [15.0]), [p1(8.0, 15.0, 0.6, 0.7, 0.5)]),
            (([1], [0.6], [0.7], 8.0, [15.0]), [p1(8.0, 15.0, 0.6, 0.7, 1)]),
            (([2.06], [0.6], [0.7], 8.0, [15.0]), [p1(8.0, 15.0, 0.6, 0.7, 2.06)]),
            (([0.5], [1], [0], 8.0, [15]), [(1 - 0) / (8.0 / 15) + 0.5 * 1 + (1 - 0.5) * 0]),
            (([0.5], [0.6], [0.7], 0, [15.0]), [1.0] * 12),
            (([0.5], [0.6], [0.7], -8.0, [15.0] * 3), [1.0] * 12),
            (([0.5, 0.5], [0.6], [0.7, 0.7], 8.0, [15.0, 15.0]), [p1(8.0, 15.0, 0.6, 0.7, 0.5)]),
        ]
        for args, expected in cases:
            got = periodo(*args)
            self.assertTrue(same(got, expected), (args, got, expected))
        self.assertAlmostEqual(periodo([0.5], [0.6], [0.7], 8.0, [15.0])[0], 0.3 / (8.0 / 15.0) + 0.3 + 0.35)
        # int / int floors to 0: the month divides by zero
        self.assertRaises(ZeroDivisionError, periodo, [0.5], [0.6], [0.7], 8, [15])
        self.assertRaises(ZeroDivisionError, periodo, [0.5], [0.6], [0.7], 8.0, [0])
        self.assertRaises(OverflowError, periodo, [1.0], [0.6], [0.7], 8.0, [-1e-5])
        self.assertRaises(TypeError, periodo, [0.5], ['x'], [0.7], 8.0, [15.0])

    def test_reduction_factor(self):
        cases = [
            (([24], [7], [0.5]), [0.5]),
            (([8], [7], [0.5]), [(1.0 - 56 / 168.0) + 56 / 168.0 * 0.5]),
            (([200], [1], [2.0]), [1.0]),
            (([8.0], [1], [-3.0]), [(1.0 - 8 / 168.0) + 8 / 168.0 * -3.0]),
            (([0], [5], [0.5]), [1.0]),
            (([8, 8], [1], [0.5, 0.5]), [(1.0 - 8 / 168.0) + 8 / 168.0 * 0.5]),
            (([], [], []), []),
            (([True], [8], [0.5]), [(1.0 - 8 / 168.0) + 8 / 168.0 * 0.5]),
        ]
        for args, expected in cases:
            got = factor(*args)
            self.assertTrue(same(got, expected), (args, got, expected))
        self.assertTrue(same(factor([24], [7], [1]), [1.0]))
        self.assertTrue(same(factor([12], [14], [0]), [0.0]))
        self.assertRaises(TypeError, factor, ['ab'], [2], [0.5])     # no plain conversion of a text
        self.assertRaises(TypeError, factor, [8], [1], ['x'])
        self.assertRaises(OverflowError, factor, [10 ** 400], [1], [0.5])
        self.assertRaises(TypeError, factor, 8, [1], [0.5])

    def test_reduction_factor_against_the_interpreter_formula(self):
        import random
        rng = random.Random(4)
        d = [rng.choice([0, 8, 13, 24, 48.5, 200, -8]) for _ in range(500)]
        n = [rng.choice([0, 1, 5, 7, 0.5]) for _ in range(500)]
        dt = [rng.choice([rng.uniform(-1, 3), 0, 1, NAN, float('inf')]) for _ in range(500)]
        self.assertTrue(same(factor(d, n, dt), plain.factorReductor(d, n, dt)))

    def test_keywords_and_shared_defaults(self):
        got = factor(deltaTPeriodoTemperaturaReducida=[0.5], duracionPeriodoReducido=[24],
                     numeroVecesSeRepiteALaSemana=[7])
        self.assertEqual(got, [0.5])
        got = tiempo(tiempoConsignaReducida=0.0)
        self.assertEqual(got, [0.0] * 12)
        got = periodo([0.5], tiempoConsignaReducida=8.0)
        self.assertEqual(len(got), 1)
        self.assertRaises(TypeError, periodo, [0.5], [0.5], [0.5], [15.0], 8.0)   # cT list as t
        self.assertRaises(TypeError, consigna, [20], [10], [0], [1])

    def test_module_ln_and_exp_are_looked_up(self):
        saved = en.ln, en.exp
        try:
            en.ln = lambda x: 2.0
            self.assertEqual(tiempo([0.9], [0.8], [15.0], 8.0), [-15.0 * 2.0 / 8.0])
            en.exp = lambda x: 0.0
            self.assertEqual(periodo([1.0], [0.6], [0.7], 8.0, [15.0]),
                             [0.6 + (0.4 / (8.0 / 15.0)) * 1])
            del en.ln
            self.assertRaises(NameError, tiempo, [0.9], [0.8], [15.0], 8.0)
            self.assertEqual(tiempo([0.5], [0.8], [15.0], 8.0), [1.0])     # ln not needed
            del en.exp
            self.assertRaises(NameError, periodo, [1.0], [0.6], [0.7], 8.0, [15.0])
        finally:
            en.ln, en.exp = saved

    def test_docs(self):
        docs = [
            (consigna, ' ISO 52016-1. Página 112\n        ecuacion (144)\n        \n'
                       '        The dimnesionless (relative) reduction in setpoint...\n    '),
            (tiempo, ' ISO 52016-1. Página 113\n        ecuaciones (147) (148)\n        \n'
                     '        The dimnesionless (relative) length of the period until reduced set-point'
                     ' is reached\n        \n    '),
            (factor, ' ISO 52016-1. Página 112\n        ecuacion (142) (143)\n        \n'
                     '        The average (relative) reduction in the temperature difference during the'
                     ' period of reduced temperature set-point\n    '),
        ]
        for fn, doc in docs:
            self.assertEqual(fn.__doc__, doc)
        self.assertIn('outdoor temperature \n        at free floating conditions...', libre.__doc__)
        self.assertTrue(periodo.__doc__.startswith(' ISO 52016-1. Página 114\n        ecuacion (149) (150)'))


if __name__ == '__main__':
    unittest.main()
