# -*- coding: utf-8 -*-
"""Set-point runs, their filters, and the continuous / calculation set-points
and set-point fractions of energyNeeds.

Besides the fixed cases, the module is compared value for value (type, repr
and object identity) with the plain-Python twin of the module
(support/plain_energyNeeds.py), over many generated monthly schedules: plain floats and ints (the native fast
path) and float subclasses (the generic object path)."""
import importlib
import math
import os
import random
import unittest

from support import plain_energyNeeds as plain
from support.compare import same

en = importlib.import_module('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds')

NAN = float('nan')
# fewer generated months under valgrind, where every call is some 50 times slower
GENERATED = 20 if os.environ.get('QM_UNDER_VALGRIND') else 90


# --------------------------------------------------------------------------
# helpers
# --------------------------------------------------------------------------
class F(float):
    """A float the native fast path must not take for a plain float."""
    pass


CALCULATION = ('determinacionConsignaCalefaccionCalculo', 'determinacionConsignaRefrigeracionCalculo')
FRACTIONS = ('determinacionFraccionHorasEnConsignaCalefaccion', 'determinacionFraccionDiasEnConsignaRefrigeracion')


def both(*names):
    """(plain model, module function) of each name."""
    return [(getattr(plain, name), getattr(en, name)) for name in names]


def same_ids(a, b):
    """Runs hold the very same objects."""
    return [[id(x) for x in r] for r in a] == [[id(x) for x in r] for r in b]


def day(*blocks):
    out = []
    for hours, value in blocks:
        out.extend([value] * hours)
    return out


def schedules(rng, n):
    """Realistic and hostile hourly schedules."""
    out = []
    for k in range(n):
        hours = rng.choice([1, 2, 5, 24, 30, 50, 672, 720, 744])
        kind = k % 6
        if kind == 0:       # office: setback nights and weekends, floats
            base = [17.0 if (h % 24 < 8 or h % 24 >= 19 or (h // 24) % 7 >= 5) else 21.0
                    for h in range(hours)]
        elif kind == 1:     # ints, residential with three levels
            base = [rng.choice([16, 18, 20]) if rng.random() < 0.1 else 20 for _ in range(hours)]
            for h in range(hours):
                if h % 24 < 7:
                    base[h] = 16
        elif kind == 2:     # int and float mixed, equal values of both kinds
            base = [rng.choice([20, 20.0, 17, 17.0, 25, 25.5, 30]) for _ in range(hours)]
        elif kind == 3:     # long runs (mode A material)
            base = []
            while len(base) < hours:
                base.extend([rng.choice([10.0, 17.0, 18.0, 20.0, 27.0, 30.0])] * rng.randint(1, 120))
            base = base[:hours]
        elif kind == 4:     # few distinct values, random run lengths
            base = []
            while len(base) < hours:
                base.extend([rng.choice([19.5, 20.0, 26.0])] * rng.randint(1, 9))
            base = base[:hours]
        else:               # cooling with switch-off (high values) and NaN seldom
            base = [25.0 if 9 <= h % 24 < 19 else 35.0 for h in range(hours)]
            if rng.random() < 0.3 and hours > 3:
                base[rng.randrange(hours)] = NAN
        out.append(base)
    return out


# --------------------------------------------------------------------------
class RunsTest(unittest.TestCase):

    def test_cut_cases(self):
        cases = [
            ([20, 20, 16, 16, 20], 20, [[20, 20], [16, 16], [20]]),
            ([20, 18, 17, 20], 20, [[20], [18, 17], [20]]),
            ([18, 20, 22], 20, [[18], [20], [22]]),
            ([18, 17, 16], 20, [[18, 17, 16]]),
            ([20, 20.0], 20, [[20, 20.0]]),
            ([7], 20, [[7]]),
            ([20, 5], 20, [[20], [5]]),
            ([5, 20], 20, [[5], [20]]),
            ((20, 21, 21, 20), 20.0, [[20], [21, 21], [20]]),
            ([NAN, NAN], 20, [[NAN, NAN]]),        # NaN never equal, but not at R either
            ([20, NAN, 20], 20, [[20], [NAN], [20]]),
        ]
        for L, R, expected in cases:
            got = en.devuelveRachas(L, R)
            self.assertTrue(same(got, expected), (L, R, got))
            self.assertTrue(same(en.serializaListaRachas(got), list(L)))

    def test_runs_hold_the_input_objects(self):
        L = [20.0, 20.0, 17.5, 17.5, 20.0] * 30
        L = [float(x) for x in L]        # distinct objects
        runs = en.devuelveRachas(L, L[0])
        flat = [v for r in runs for v in r]
        self.assertEqual([id(v) for v in flat], [id(v) for v in L])
        self.assertIs(en.serializaListaRachas(runs)[3], L[3])

    def test_cut_errors(self):
        self.assertRaises(IndexError, en.devuelveRachas, [], 20)
        self.assertRaises(TypeError, en.devuelveRachas, 5, 20)
        self.assertRaises(TypeError, en.devuelveRachas)
        self.assertRaises(TypeError, en.serializaListaRachas, [[1]], 2)
        self.assertRaises(TypeError, en.serializaListaRachas, listaEnRachas=[[1]])
        self.assertRaises(TypeError, en.serializaListaRachas, [1, 2])

    def test_serialize(self):
        for runs, expected in [([], []), ([[], [1], []], [1]), ([(1, 2), [3]], [1, 2, 3])]:
            self.assertEqual(en.serializaListaRachas(runs), expected)

    def test_cut_by_keyword_and_generic_sequences(self):
        self.assertEqual(en.devuelveRachas(temperaturaConsignaCalefaccion=20,
                                           listaValoresMensuales=[20, 1, 20]),
                         [[20], [1], [20]])

        class Seq(object):
            def __init__(self, v):
                self.v = v

            def __len__(self):
                return len(self.v)

            def __getitem__(self, i):
                return self.v[i]
        self.assertEqual(en.devuelveRachas(Seq([1, 20, 20, 3]), 20), [[1], [20, 20], [3]])

    def test_lists_emptied_by_a_collection_during_the_call(self):
        # a collection run by an allocation inside the call frees an object
        # whose finalizer empties the lists being read: no crash (each call in
        # a fresh interpreter, where a crash shows as the exit status)
        from support import fresh
        code = """
            import gc
            from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en
            fired = [0]

            class Trap(object):
                def __init__(self, victims):
                    self.victims = victims

                def __del__(self):
                    fired[0] += 1
                    for v in self.victims:
                        del v[:]

            def armed(victims):
                a, b = [], []
                a.append(b)
                b.append(a)
                a.append(Trap(victims))     # freed when the cycle is collected

            call = lambda L, r: %s
            inside = 0
            for i in range(20):
                L = [17.0 if h %% 24 < 8 else 21.0 for h in range(200)]
                r = en.devuelveRachas(L, 21.0)
                gc.collect()
                armed([L, r] + r)
                before = fired[0]
                gc.set_threshold(1, 1, 1)
                try:
                    call(L, r)
                except (IndexError, ZeroDivisionError, ValueError):
                    pass
                gc.set_threshold(700, 10, 10)
                inside += fired[0] - before
            print inside
        """
        calls = ['en.devuelveRachas(L, 21.0)', 'en.serializaListaRachas(r)', 'en.filtroModoB(r, 21.0, 40.0)',
                 'en.filtroModoA(r, 21.0, 1.0)', 'en.filtroModoCalefaccion(r, 0.0)',
                 'en.filtroModoRefrigeracion(r, 0.0)', 'en.determinacionConsignaCalefaccionCalculo(L, 15, 0.0)',
                 'en.determinacionFraccionDiasEnConsignaRefrigeracion(L)']
        inside = 0
        for call in calls:
            inside += int(fresh.check(self, code % call))
        self.assertGreater(inside, 0)    # the finalizers did run inside the calls

    def test_cut_comparison_errors_pass(self):
        class Bad(object):
            def __eq__(self, other):
                raise ValueError('no')
        self.assertRaises(ValueError, en.devuelveRachas, [1, Bad()], 20)

    def test_filter_b_cases(self):
        S = 20
        r = lambda v, n: [v] * n
        cases = [
            ([r(20, 10), r(16, 4), r(20, 10)], 15, [r(20, 24)]),
            ([r(20, 10), r(16, 5), r(20, 10)], 15, [r(20, 10), r(16, 5), r(20, 10)]),
            ([r(16, 2), r(17, 2)], 15, [r(20, 4)]),
            ([r(20, 1), r(16, 1), r(20, 1)], 3, [r(20, 1), r(16, 1), r(20, 1)]),
            ([r(16, 4), r(20, 10)], 15.0, [r(20, 14)]),
            ([[], r(16, 6)], 15, [r(16, 6)]),
        ]
        for runs, tau, expected in cases:
            got = en.filtroModoB(runs, S, tau)
            self.assertTrue(same(got, expected), (runs, tau, got))
            for run in got:
                self.assertFalse(any(run is x for x in runs))

    def test_filter_b_rewrites_with_the_setpoint_object(self):
        S = 20.0
        runs = [[S] * 3, [17.0] * 2, [S] * 3]
        got = en.filtroModoB(runs, S, 15)
        self.assertEqual(len(got), 1)
        self.assertTrue(all(v is S for v in got[0]))

    def test_filter_b_errors(self):
        for runs in ([], [[]], [[], []]):
            self.assertRaises(IndexError, en.filtroModoB, runs, 20, 15)
        self.assertRaises(TypeError, en.filtroModoB, [[1]], 20, 'x')
        self.assertRaises(TypeError, en.filtroModoB, [[1]], 20, None)

    def test_filter_a_cases(self):
        S = 20
        a, b, c = [16] * 76, [17] * 76, [10] * 75
        got = en.filtroModoA([a, b, c], S, 15)
        self.assertEqual(len(got), 2)
        self.assertIs(got[0], b)
        self.assertIs(got[1], c)
        self.assertEqual(en.filtroModoA([], S, 15), [])
        # a long run above the set-point is measured the same way
        self.assertEqual(en.filtroModoA([[24.0] * 80], 20.0, 15), [])
        self.assertEqual(len(en.filtroModoA([[23.0] * 80], 20.0, 15)), 1)
        # negative time constant: every run (even empty) is long
        self.assertRaises(ZeroDivisionError, en.filtroModoA, [[]], 20, -1)
        self.assertRaises(TypeError, en.filtroModoA, [[1]], 20, 'x')

    def test_filter_a_short_run_mean_never_taken(self):
        # a run that media could not add up stays when it is not long
        runs = [['x', 'y']]
        self.assertIs(en.filtroModoA(runs, 20, 15)[0], runs[0])
        self.assertRaises(TypeError, en.filtroModoA, [['x'] * 100], 20, 15)

    def test_heating_cooling_filter_cases(self):
        r185 = [18.0, 19.0]
        cases = [
            (en.filtroModoCalefaccion, [r185], 18.0, 1),
            (en.filtroModoCalefaccion, [r185], 18.5, 0),
            (en.filtroModoCalefaccion, [r185], 18, 1),
            (en.filtroModoCalefaccion, [[19, 18]], 18.5, 0),
            (en.filtroModoRefrigeracion, [[29.9]], 0.0, 1),
            (en.filtroModoRefrigeracion, [[30.0]], 0.0, 0),
            (en.filtroModoRefrigeracion, [[30]], 0, 0),
            (en.filtroModoRefrigeracion, [[29, 30]], 0, 1),
            (en.filtroModoCalefaccion, [], 0.0, 0),
            (en.filtroModoRefrigeracion, [], 0.0, 0),
        ]
        for fn, runs, te, kept in cases:
            got = fn(runs, te)
            self.assertEqual(len(got), kept, (fn.__name__, runs, te))
            for run in got:
                self.assertTrue(any(run is x for x in runs))
        self.assertRaises(ZeroDivisionError, en.filtroModoCalefaccion, [[]], 0.0)
        self.assertRaises(ZeroDivisionError, en.filtroModoRefrigeracion, [[1], []], 0.0)
        self.assertRaises(TypeError, en.filtroModoRefrigeracion, [[1]], 'x')

    def test_filters_use_module_media(self):
        saved = en.media
        try:
            en.media = lambda lista: 1000.0
            self.assertEqual(en.filtroModoCalefaccion([[1.0]], 50.0), [[1.0]])
            self.assertEqual(en.filtroModoRefrigeracion([[1.0]], 0.0), [])
            self.assertEqual(en.filtroModoA([[1.0] * 100], 20, 15), [])
            del en.media
            self.assertRaises(NameError, en.filtroModoCalefaccion, [[1.0]], 0.0)
        finally:
            en.media = saved

    def test_filter_b_uses_module_functions(self):
        saved = en.devuelveRachas, en.serializaListaRachas
        try:
            en.devuelveRachas = lambda L, R: ['cut', L, R]
            self.assertEqual(en.filtroModoB([[1] * 9, [2]], 7, 15), ['cut', [1] * 9 + [7], 7])
            en.devuelveRachas = saved[0]
            en.serializaListaRachas = lambda runs: [5, 5]
            self.assertEqual(en.filtroModoB([[1] * 9, [2]], 7, 15), [[5, 5]])
            del en.serializaListaRachas
            self.assertRaises(NameError, en.filtroModoB, [[1]], 7, 15)
        finally:
            en.devuelveRachas, en.serializaListaRachas = saved

    def test_docs(self):
        for fn, first in [(en.filtroModoB, 'El 13.2.1.2 distingue'),
                          (en.filtroModoA, 'El 13.2.1.2 distingue'),
                          (en.filtroModoCalefaccion, 'Si después de aplicar'),
                          (en.filtroModoRefrigeracion, 'Si después de aplicar')]:
            self.assertTrue(isinstance(fn.__doc__, str))
            self.assertTrue(fn.__doc__.startswith(' ' + first), fn.__name__)
            self.assertTrue(fn.__doc__.endswith('\n    '), fn.__name__)
        self.assertIn('implementa el modo B.\n        Básicamente', en.filtroModoB.__doc__)
        self.assertIn('(mas 30 grados -> margen seguridad)', en.filtroModoRefrigeracion.__doc__)
        self.assertIsNone(en.devuelveRachas.__doc__)
        self.assertIsNone(en.serializaListaRachas.__doc__)


class SetpointTest(unittest.TestCase):

    def test_calculation_cases(self):
        two_days = day((8, 17), (10, 20), (6, 17)) * 2
        cool = day((10, 25), (14, 30)) * 2
        cases = [
            (en.determinacionConsignaCalefaccionCalculo, two_days, 15, 0.0,
             float(20 * 20 + 17 * 28) / 48),
            (en.determinacionConsignaCalefaccionCalculo, two_days, 15, 18.0, 20.0),
            (en.determinacionConsignaCalefaccionCalculo, two_days, 15, 25.0, 0),
            (en.determinacionConsignaCalefaccionCalculo, day((10, 20), (3, 17), (11, 20)), 15, 0.0, 20.0),
            (en.determinacionConsignaCalefaccionCalculo, day((24, 20), (96, 10)), 15, 0.0, 20.0),
            (en.determinacionConsignaCalefaccionCalculo, day((24, 20), (96, 18)), 15, 0.0,
             float(24 * 20 + 96 * 18) / 120),
            (en.determinacionConsignaRefrigeracionCalculo, cool, 15, 0.0, 25.0),
            (en.determinacionConsignaRefrigeracionCalculo, cool, 15, 5.0, 1340 / 48.0),
            (en.determinacionConsignaRefrigeracionCalculo, [35] * 48, 15, 0.0, 100.0),
            (en.determinacionConsignaCalefaccionCalculo, [20] * 744, 15, 0.0, 20.0),
            (en.determinacionConsignaRefrigeracionCalculo, [20] * 744, 15, 0.0, 20.0),
            (en.determinacionConsignaCalefaccionCalculo, [7], 15, 0.0, 7.0),
            (en.determinacionConsignaCalefaccionCalculo, [-7], 15, 0.0, 0),
            (en.determinacionConsignaRefrigeracionCalculo, [7], 15, 0.0, 7.0),
            (en.determinacionConsignaRefrigeracionCalculo, [31], 15, 0.0, 100.0),
            # int time constant below 3 rewrites nothing; floors nothing either
            (en.determinacionConsignaCalefaccionCalculo, [20, 10, 20], 2, 0.0, 50 / 3.0),
        ]
        for fn, L, tau, te, expected in cases:
            got = fn(L, tau, te)
            self.assertTrue(same(got, expected), (fn.__name__, L[:30], tau, te, got, expected))
            got = fn(temperaturaExteriorMedia=te, listaValoresMensualesConsigna=L,
                     constanteTiempoEdificio=tau)
            self.assertTrue(same(got, expected))

    def test_defaults_and_empty(self):
        for fn in (en.determinacionConsignaCalefaccionCalculo,
                   en.determinacionConsignaRefrigeracionCalculo):
            self.assertRaises(ValueError, fn)
            self.assertRaises(ValueError, fn, [])
            self.assertEqual(fn([20] * 744), 20.0)
            self.assertRaises(TypeError, fn, 5)
        for fn in (en.determinacionConsignaCalefaccionContinua,
                   en.determinacionConsignaRefrigeracionContinua,
                   en.determinacionFraccionHorasEnConsignaCalefaccion,
                   en.determinacionFraccionDiasEnConsignaRefrigeracion):
            self.assertRaises(ValueError, fn, [])
            self.assertRaises(TypeError, fn, 5)
            self.assertRaises(TypeError, fn, [1], [1])
            self.assertRaises(TypeError, fn, listaValoresMensualesConsigna=[1])

    def test_continuous(self):
        a, b = 20, 20.0
        self.assertIs(en.determinacionConsignaCalefaccionContinua([a, b]), a)
        self.assertIs(en.determinacionConsignaRefrigeracionContinua([a, b]), a)
        L = [17.0, 21.0, 21.0, 16.0, 16.0]
        L = [float(x) for x in L]
        self.assertIs(en.determinacionConsignaCalefaccionContinua(L), L[1])
        self.assertIs(en.determinacionConsignaRefrigeracionContinua(L), L[3])
        self.assertEqual(en.determinacionConsignaCalefaccionContinua('abc'), 'c')

    def test_errors_before_the_mean_pass(self):
        L = day((10, 20), (14, 17))
        for fn in (en.determinacionConsignaCalefaccionCalculo,
                   en.determinacionConsignaRefrigeracionCalculo):
            self.assertRaises(TypeError, fn, L, 'x', 0.0)
            self.assertRaises(TypeError, fn, L, None, 0.0)
            self.assertRaises(TypeError, fn, [1] * 10 + ['a'] * 10 + [2] * 10, 15, 0.0)
        # an exterior temperature that cannot take the cooling margin
        self.assertRaises(TypeError, en.determinacionConsignaRefrigeracionCalculo, L, 15, 'x')
        # ... while the heating comparison of a float with a text is allowed
        self.assertEqual(en.determinacionConsignaCalefaccionCalculo(L, 15, 'x'), 0)

    def test_only_the_mean_is_guarded(self):
        L = day((10, 20.0), (14, 17.0))
        saved = dict((k, getattr(en, k)) for k in
                     ('media', 'filtroModoA', 'filtroModoB', 'devuelveRachas',
                      'serializaListaRachas', 'filtroModoCalefaccion',
                      'determinacionConsignaCalefaccionContinua'))

        def boom(*a):
            raise KeyError('boom')

        def picky(lista):
            # fails only on the whole month, i.e. on the final mean
            if len(lista) == 24:
                raise KeyError('final mean')
            return saved['media'](lista)
        try:
            en.media = picky
            self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(L, 2, -50.0), 0))
            self.assertTrue(same(en.determinacionConsignaRefrigeracionCalculo(L, 2, 50.0), 100.0))
            en.media = boom     # the filters' means are not guarded
            self.assertRaises(KeyError, en.determinacionConsignaCalefaccionCalculo, L, 2, -50.0)
            self.assertRaises(KeyError, en.determinacionConsignaRefrigeracionCalculo, L, 2, 50.0)
            en.media = lambda lista: len(lista)
            # the 14 h run now "averages" 14, 6 K off the set-point: removed
            self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(L, 2, -50.0), 10))
            en.media = saved['media']
            for name in ('filtroModoA', 'filtroModoB', 'devuelveRachas', 'serializaListaRachas'):
                setattr(en, name, boom)
                self.assertRaises(KeyError, en.determinacionConsignaCalefaccionCalculo, L)
                self.assertRaises(KeyError, en.determinacionConsignaRefrigeracionCalculo, L)
                delattr(en, name)
                self.assertRaises(NameError, en.determinacionConsignaCalefaccionCalculo, L)
                setattr(en, name, saved[name])
            en.filtroModoCalefaccion = lambda runs, te: [[te]]
            self.assertEqual(en.determinacionConsignaCalefaccionCalculo(L, 15, 3), 3.0)
            en.determinacionConsignaCalefaccionContinua = lambda L: 17.0
            # set-point 17: the runs at 20 are the ones away from it
            self.assertEqual(en.determinacionConsignaCalefaccionCalculo(L, 15, 3), 3.0)
            en.filtroModoCalefaccion = saved['filtroModoCalefaccion']
            self.assertEqual(en.determinacionConsignaCalefaccionCalculo(L, 15, 0.0),
                             plain.media(L))
            en.determinacionConsignaCalefaccionContinua = min
            self.assertEqual(en.determinacionConsignaCalefaccionCalculo(L, 15, 0.0),
                             plain.media(L))
        finally:
            for k, v in saved.items():
                setattr(en, k, v)

    def test_fraction_of_hours(self):
        cases = [
            (day((10, 20), (14, 17)), 10 / 24.0),
            ([20, 20.0, 17], 2 / 3.0),
            ([5], 1.0),
            ((3, 3, 1, 3), 0.75),
            ([NAN], 1.0),           # the very object counts
        ]
        for L, expected in cases:
            got = en.determinacionFraccionHorasEnConsignaCalefaccion(L)
            self.assertTrue(same(got, expected), (L, got))
        self.assertRaises(AttributeError, en.determinacionFraccionHorasEnConsignaCalefaccion, set([1, 2]))

    def test_fraction_of_days(self):
        cases = [
            (day((10, 25), (14, 30)) * 2, 1.0),
            (day((10, 25), (38, 30)), 0.5),
            ([25] * 30, 1.6),
            ([25], 1.0 / (1 / 24.0)),
            (day((24, 30), (24, 31), (1, 25)), 1.0 / (49 / 24.0)),
            ([NAN] * 24, 1.0),
            (tuple(day((48, 26), (24, 25))), 1.0 / 3.0 * 1.0),
        ]
        for L, expected in cases:
            got = en.determinacionFraccionDiasEnConsignaRefrigeracion(L)
            self.assertTrue(same(got, expected), (L[:5], got, expected))
        # an int count is never made: no day counted still gives a float
        self.assertTrue(same(plain.determinacionFraccionDiasEnConsignaRefrigeracion([1]), 24.0))

    def test_fraction_of_days_skips_failing_blocks(self):
        class Odd(object):
            def __init__(self, v, bad):
                self.v, self.bad = v, bad

            def __eq__(self, other):
                if self.bad or other.bad:
                    raise RuntimeError('cannot compare')
                return isinstance(other, Odd) and self.v == other.v

            def __lt__(self, other):
                return self.v < other.v

            def __gt__(self, other):
                return self.v > other.v

        lo = Odd(1, False)
        L = [lo] + [Odd(5, True)] * 23 + [Odd(5, True)] * 24 + [Odd(1, False)] + [Odd(7, False)] * 23
        self.assertTrue(same(en.determinacionFraccionDiasEnConsignaRefrigeracion(L), 2 / 3.0))

        class Slicy(list):
            def __getslice__(self, i, j):
                if i == 24:
                    raise MemoryError('slice')
                return list.__getslice__(self, i, j)
        L = Slicy([25] * 72)
        self.assertTrue(same(en.determinacionFraccionDiasEnConsignaRefrigeracion(L), 2 / 3.0))

    def test_fraction_of_days_of_a_length_no_list_can_hold(self):
        # range(0, len(L), 24) is built before any block is read.  When that
        # list cannot be held, the call fails at once with MemoryError, as
        # plain Python does, without reading a single block.  Whether a list
        # can hold it depends on the pointer width: a 64-bit interpreter can
        # never hold the starts of len() == sys.maxsize, a 32-bit one may hold
        # those of 2**31 - 1 (89 million starts, about 1.4 GB with their
        # numbers).  So the child bounds its address space to 128 MB above
        # what it uses, and both lengths are tried on either width: the
        # largest length a 32-bit len() answers, and this interpreter's own
        # largest.  The child is killed by an alarm if it loops.
        from support import fresh
        out = fresh.check(self, '''
            import resource, signal, sys
            signal.alarm(30)
            from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en
            from support import plain_energyNeeds as plain

            with open('/proc/self/statm') as f:
                in_use = int(f.read().split()[0]) * resource.getpagesize()
            bound = in_use + (128 << 20)
            resource.setrlimit(resource.RLIMIT_AS, (bound, bound))

            class Endless(object):
                length = sys.maxsize
                slices = 0
                def __len__(self):
                    return Endless.length
                def __getitem__(self, i):
                    if isinstance(i, slice):
                        Endless.slices += 1
                        return [25]
                    if i >= 3:
                        raise IndexError(i)
                    return 25
                def __getslice__(self, i, j):
                    Endless.slices += 1
                    return [25]

            for length in (2 ** 31 - 1, sys.maxsize):
                Endless.length = length
                for fn in (plain.determinacionFraccionDiasEnConsignaRefrigeracion,
                           en.determinacionFraccionDiasEnConsignaRefrigeracion):
                    try:
                        fn(Endless())
                    except MemoryError:
                        print type(fn).__name__, 'MemoryError', Endless.slices
            ''')
        self.assertEqual(out.split('\n'), ['function MemoryError 0', 'builtin_function_or_method MemoryError 0'] * 2
                         + [''])

    def test_fractions_use_module_functions(self):
        saved = (en.determinacionConsignaCalefaccionContinua,
                 en.determinacionConsignaRefrigeracionContinua)
        try:
            en.determinacionConsignaCalefaccionContinua = lambda L: 17
            self.assertEqual(en.determinacionFraccionHorasEnConsignaCalefaccion([17, 20, 20, 17]), 0.5)
            en.determinacionConsignaRefrigeracionContinua = lambda L: 30
            self.assertEqual(en.determinacionFraccionDiasEnConsignaRefrigeracion(day((24, 25), (1, 30))),
                             1.0 / (25 / 24.0))
        finally:
            (en.determinacionConsignaCalefaccionContinua,
             en.determinacionConsignaRefrigeracionContinua) = saved

    def test_docs(self):
        for fn in (en.determinacionConsignaCalefaccionCalculo, en.determinacionConsignaRefrigeracionCalculo):
            self.assertEqual(fn.__doc__,
                             ' Suponemos que el valor máximo es el valor de la consigna de calefacción\n'
                             '        13.2.1.2 -> la temperatura con la que se calcula tiene en cuenta\n'
                             '        las posibles variaciones que haya\n    ')
        for fn in (en.determinacionConsignaCalefaccionContinua, en.determinacionFraccionHorasEnConsignaCalefaccion):
            self.assertIsNone(fn.__doc__)


class ModelComparisonTest(unittest.TestCase):
    """The native code against the interpreted model, on the fast path (plain
    floats and ints) and on the object path (a float subclass)."""

    def check_all(self, L, tau, te):
        for S in (max(L), min(L), L[0]):
            exp = plain.devuelveRachas(L, S)
            got = en.devuelveRachas(L, S)
            self.assertTrue(same(got, exp))
            self.assertTrue(same_ids(got, exp))
            self.assertTrue(same(en.serializaListaRachas(got), plain.serializaListaRachas(exp)))
            eb, gb = plain.filtroModoB(exp, S, tau), en.filtroModoB(got, S, tau)
            self.assertTrue(same(gb, eb), (L, S, tau))
            self.assertTrue(same_ids(gb, eb))
            ea, ga = plain.filtroModoA(eb, S, tau), en.filtroModoA(gb, S, tau)
            self.assertTrue(same(ga, ea), (L, S, tau))
            self.assertTrue(same_ids(ga, ea))
            for mf, fn in ((plain.filtroModoCalefaccion, en.filtroModoCalefaccion),
                           (plain.filtroModoRefrigeracion, en.filtroModoRefrigeracion)):
                self.assertTrue(same(fn(ga, te), mf(ea, te)))
        for mf, fn in both(*CALCULATION):
            exp = mf(L, tau, te)
            got = fn(L, tau, te)
            self.assertTrue(same(got, exp), (fn.__name__, L, tau, te, got, exp))
        for mf, fn in both(*FRACTIONS):
            self.assertTrue(same(fn(L), mf(L)), fn.__name__)

    def test_generated_schedules(self):
        rng = random.Random(5)
        taus = [15, 15.0, 2, 40.5, 150.0, 0, -3.0, 1e-300, NAN]
        tes = [0.0, 5, 12.3, -4.0, 18.0, 19, 25.0, NAN]
        for L in schedules(rng, GENERATED):
            tau = rng.choice(taus)
            te = rng.choice(tes)
            self.check_all(L, tau, te)
            self.check_all(tuple(L), tau, te)
            self.check_all([F(x) for x in L], tau, te)
            mixed = [F(x) if i % 7 == 3 else x for i, x in enumerate(L)]
            self.check_all(mixed, tau, te)
            self.check_all(L, F(tau), te)
            self.check_all(L, tau, F(te))

    def test_filters_over_other_run_containers(self):
        # runs as tuples, as a mix of lists, tuples and float subclasses, and
        # a list of runs that is itself a tuple: same answers, same objects
        rng = random.Random(11)
        for L in schedules(rng, GENERATED // 3):
            S = max(L)
            runs = plain.devuelveRachas(L, S)
            variants = [
                [tuple(r) for r in runs],
                [tuple(r) if k % 2 else r for k, r in enumerate(runs)],
                [[F(x) for x in r] if k % 3 == 1 else r for k, r in enumerate(runs)],
                tuple(runs),
            ]
            for tau in (1.0, 15, 40.5):
                for te in (0.0, 17.5, 20):
                    for v in variants:
                        for mf, fn in ((plain.filtroModoCalefaccion, en.filtroModoCalefaccion),
                                       (plain.filtroModoRefrigeracion, en.filtroModoRefrigeracion)):
                            got, exp = fn(v, te), mf(v, te)
                            self.assertEqual([id(r) for r in got], [id(r) for r in exp])
                        got, exp = en.filtroModoA(v, S, tau), plain.filtroModoA(v, S, tau)
                        self.assertEqual([id(r) for r in got], [id(r) for r in exp])
                        got, exp = en.filtroModoB(v, S, tau), plain.filtroModoB(v, S, tau)
                        self.assertTrue(same(got, exp))
                        self.assertTrue(same_ids(got, exp))

    def test_fractions_with_objects_after_plain_values(self):
        # a value that is not a plain number late in the month: the whole
        # month takes the object road, and its comparisons run in order
        calls = []

        class Probe(float):
            def __eq__(self, other):
                calls.append(other)
                return float.__eq__(self, other)
        L = [25.0] * 30 + [Probe(30.0)] + [30.0] * 17
        for model, fn in both(*reversed(FRACTIONS)):
            del calls[:]
            got = fn(L)
            seen = list(calls)
            del calls[:]
            exp = model(L)
            self.assertTrue(same(got, exp))
            self.assertEqual(seen, calls, fn.__name__)

    def test_step_by_step_road_agrees_with_the_whole_chain(self):
        # with every module function still its own, a month of plain numbers
        # is computed in one go; with one of them wrapped by the host, the
        # same month goes step by step through the module globals
        rng = random.Random(23)
        names = ['filtroModoA', 'filtroModoB', 'devuelveRachas', 'serializaListaRachas', 'media',
                 'filtroModoCalefaccion', 'filtroModoRefrigeracion',
                 'determinacionConsignaCalefaccionContinua', 'determinacionConsignaRefrigeracionContinua']
        months = schedules(rng, GENERATED)
        whole = [[fn(L, tau, te) for fn in (en.determinacionConsignaCalefaccionCalculo,
                                             en.determinacionConsignaRefrigeracionCalculo)]
                 for L in months for tau in (15, 3.5) for te in (0.0, 19)]
        for name in names:
            own = getattr(en, name)
            setattr(en, name, lambda *a, **k: own(*a, **k))
            try:
                steps = [[fn(L, tau, te) for fn in (en.determinacionConsignaCalefaccionCalculo,
                                                     en.determinacionConsignaRefrigeracionCalculo)]
                         for L in months for tau in (15, 3.5) for te in (0.0, 19)]
            finally:
                setattr(en, name, own)
            self.assertTrue(same(steps, whole), name)

    def test_mixed_values_agree_with_the_model(self):
        # values of every kind the interpreter compares (None, texts, bools,
        # longs, NaN, float subclasses) mixed into plain months: the module
        # answers as the model does, value or exception type
        rng = random.Random(17)
        odd = [None, 'a', u'b', True, False, 3L, 2 ** 70, NAN, F(20.0), F(17.5), -0.0, 1e308, ()]

        def outcome(fn, *args):
            try:
                return ('ok', fn(*args))
            except Exception as e:
                return ('raised', type(e))

        pairs = ([(plain.devuelveRachas, en.devuelveRachas, 'LS')] +
                 [(model, fn, 'Lte') for model, fn in both(*CALCULATION)] +
                 [(model, fn, 'L') for model, fn in both(*FRACTIONS)] +
                 [(max, en.determinacionConsignaCalefaccionContinua, 'L'),
                  (min, en.determinacionConsignaRefrigeracionContinua, 'L')])
        for k in range(GENERATED * 2):
            L = [rng.choice([20.0, 17.0, 20, 25.0]) for _ in range(rng.choice([1, 5, 24, 50, 100]))]
            for _ in range(rng.randint(1, 3)):
                L[rng.randrange(len(L))] = rng.choice(odd)
            tau = rng.choice([15, 2.0, 0.5, 40])
            te = rng.choice([0.0, 18, 30.0])
            for model, fn, kind in pairs:
                args = {'LS': (L, L[0]), 'Lte': (L, tau, te), 'L': (L,)}[kind]
                exp = outcome(model, *args)
                got = outcome(fn, *args)
                self.assertEqual(got[0], exp[0], (fn.__name__, L, tau, te, got, exp))
                if exp[0] == 'raised':
                    self.assertIs(got[1], exp[1], (fn.__name__, L, got, exp))
                else:
                    self.assertTrue(same(got[1], exp[1]), (fn.__name__, L, tau, te, got, exp))

    def test_large_and_long_values(self):
        big = 2 ** 60
        cases = [
            [big, big, 1, big],
            [big, big + 1, big + 1, 3.5],
            [2 ** 53 + 1, 2.0 ** 53, 2 ** 53 + 1],
            [10 ** 30, 10 ** 30, 5],
            [1e308, 1e308, 1e308, 2.0],
            [-0.0, 0.0, 0, -0.0],
            [True, 1, 1.0, False],
            [3L, 3, 3.0, 4L],
        ]
        for L in cases:
            for tau in (15, 3.0, 1e6):
                for te in (0.0, -1e300, 10 ** 40):
                    self.check_all(L, tau, te)

    def test_float_mean_order(self):
        # sums that depend on the order and on where ints turn into floats
        cases = [
            [1, 2, 3, 0.1, 0.2, 0.3],
            [0.1] * 10 + [1] * 7,
            [1e16, 1, 1, 1.0, -1e16],
            [1.0, 1e16, 1, -1e16],
            [2 ** 52, 1, 0.5, 1],
        ]
        for L in cases:
            for te in (-1e30, 0.0):
                self.check_all(L, 1000, te)


if __name__ == '__main__':
    unittest.main()
