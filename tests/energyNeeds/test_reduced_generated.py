# -*- coding: utf-8 -*-
"""The reduced set-point chain against the same lines of plain Python on
generated months: floats and ints of every size (small, at the edge of the
C range, beyond it, longs), bools, negative zero, infinities, NaN, huge and
tiny floats, a float subclass, lists and tuples of 0 to 14 values and unequal
lengths.  Results are compared by type and bit pattern, errors by type and
text; the math module's functions are also swapped for wrappers of themselves
(the same values through the object road)."""
import math
import os
import random
import unittest

from support import plain_energyNeeds as plain
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

SCALE = 4 if os.environ.get('QM_UNDER_VALGRIND') else 1


class F(float):
    pass


def canon(x):
    t = type(x)
    if t is F:
        return ('F', float(x).hex())
    if t is float:
        return ('float', x.hex() if x == x else 'nan')
    if t in (list, tuple):
        return (t.__name__, [canon(v) for v in x])
    return (t.__name__, repr(x))


def outcome(fn, args):
    try:
        return ('ok', canon(fn(*args)))
    except Exception as e:
        return ('error', type(e).__name__, str(e))


SPECIAL = [0, 1, -1, 2, 0.0, -0.0, 1.0, -1.0, 0.5, 2147483647, -2147483647, 2147483648, -2 ** 40, 2 ** 53 + 1,
           10 ** 20, 3L, True, False, float('inf'), float('-inf'), float('nan'), 1e308, -1e308, 5e-324,
           2.0 ** -1074, F(0.25), F(2.0)]


def value(rnd, kind):
    if kind == 'fraction':
        r = rnd.random()
        if r < 0.55:
            return rnd.uniform(-0.3, 1.3)
        if r < 0.7:
            return rnd.choice([0.0, 1.0, 0, 1, 0.5, 1.0000000000000002, 0.9999999999999999])
    elif kind == 'temperature':
        r = rnd.random()
        if r < 0.5:
            return rnd.uniform(-5.0, 25.0)
        if r < 0.75:
            return rnd.randint(-5, 25)
    elif kind == 'time':
        r = rnd.random()
        if r < 0.6:
            return rnd.uniform(0.5, 80.0)
        if r < 0.75:
            return rnd.randint(1, 80)
    return rnd.choice(SPECIAL)


def series(rnd, kind, plain_only):
    n = rnd.choice([12, 12, 12, 0, 1, 3, 11, 14])
    pick = (lambda: value(rnd, kind)) if not plain_only else (lambda: _plain(rnd, kind))
    vs = [pick() for _ in range(n)]
    return vs if rnd.random() < 0.8 else tuple(vs)


def _plain(rnd, kind):
    while True:
        v = value(rnd, kind)
        if type(v) is float or (type(v) is int and abs(v) <= 2147483647):
            return v


class GeneratedTest(unittest.TestCase):

    def check(self, name, make, draws):
        fn, model = getattr(en, name), getattr(plain, name)
        rnd = random.Random(20261214)
        for i in range(draws // SCALE):
            args = make(rnd, i % 3 != 0)      # two in three draws hold plain values only
            self.assertEqual(outcome(fn, args), outcome(model, args), (fn.__name__, args))

    def test_setpoint_reduction(self):
        self.check('reduccionDelSaltoTermicoAdimensionalConsignaReducida',
                   lambda r, p: tuple(series(r, 'temperature', p) for _ in range(3)), 3000)

    def test_free_floating(self):
        self.check('reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
                   lambda r, p: (series(r, 'temperature', p), series(r, 'fraction', p),
                                 series(r, 'temperature', p)), 3000)

    def test_time_to_reduced_setpoint(self):
        self.check('tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
                   lambda r, p: (series(r, 'fraction', p), series(r, 'fraction', p), series(r, 'time', p),
                                 value(r, 'time')), 3000)

    def test_mean_during_reduced_period(self):
        self.check('reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido',
                   lambda r, p: (series(r, 'fraction', p), series(r, 'fraction', p), series(r, 'fraction', p),
                                 value(r, 'time'), series(r, 'time', p)), 3000)

    def test_math_functions_swapped_for_equal_wrappers(self):
        # the object road with the same functions gives the same values
        rnd = random.Random(7)
        saved = en.ln, en.exp
        try:
            for _ in range(300 // SCALE):
                a = (series(rnd, 'fraction', True), series(rnd, 'fraction', True), series(rnd, 'time', True),
                     value(rnd, 'time'))
                b = (series(rnd, 'fraction', True), series(rnd, 'fraction', True), series(rnd, 'fraction', True),
                     value(rnd, 'time'), series(rnd, 'time', True))
                plain_a = outcome(en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida, a)
                plain_b = outcome(en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido, b)
                en.ln = lambda x: math.log(x)
                en.exp = lambda x: math.exp(x)
                self.assertEqual(outcome(en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida, a), plain_a)
                self.assertEqual(outcome(en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido, b), plain_b)
                en.ln, en.exp = saved
        finally:
            en.ln, en.exp = saved


if __name__ == '__main__':
    unittest.main()
