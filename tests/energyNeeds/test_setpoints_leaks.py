# -*- coding: utf-8 -*-
"""energyNeeds: no reference leaks in the set-point runs, filters, set-points
and fractions, on the C road (plain numbers), on the object road (other
number objects, functions rebound by the host) and on error paths, the
discarded errors of the guarded steps included.

Two checks per call: the shared leak check (reference counts of the objects
handed in and of the module's functions, and the objects the collector
tracks), and the process's resident memory over many calls, which catches a
leaked float or int that nobody references."""
# memcheck: skip
import unittest

from support import leakcheck
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en


class F(float):
    pass


class BadEq(object):
    def __eq__(self, other):
        raise ValueError('no')

    def __lt__(self, other):
        return False

    def __gt__(self, other):
        return False


def office(hours=744):
    return [17.0 if (h % 24 < 8 or h % 24 >= 19 or (h // 24) % 7 >= 5) else 21.0 for h in range(hours)]


class LeakTest(unittest.TestCase):
    def setUp(self):
        self.L = office()
        self.Li = [int(x) for x in self.L]
        self.Lf = [F(x) for x in self.L[:200]]
        self.cool = [25.0 if 9 <= h % 24 < 19 else 35.0 for h in range(720)]
        self.runs = en.devuelveRachas(self.L, 21.0)
        self.runs_f = en.devuelveRachas(self.Lf, F(21.0))
        self.bad = [20, BadEq(), 20]
        self.text_runs = [['x'] * 100]

    def cases(self):
        """(name, call, expected error or None, objects to watch)"""
        L, Li, Lf, cool, runs, runs_f, bad = self.L, self.Li, self.Lf, self.cool, self.runs, self.runs_f, self.bad
        tr = self.text_runs
        return [
            ('cut', lambda: en.devuelveRachas(L, 21.0), None, (L, L[0], L[10])),
            ('cut', lambda: en.devuelveRachas(tuple(Li), 21), None, (Li[0],)),
            ('cut', lambda: en.devuelveRachas(Lf, 21.0), None, (Lf, Lf[0])),
            ('cut', lambda: en.devuelveRachas([], 21.0), IndexError, ()),
            ('cut', lambda: en.devuelveRachas(bad, 20), ValueError, (bad, bad[1])),
            ('serialize', lambda: en.serializaListaRachas(runs), None, (runs, runs[0])),
            ('serialize', lambda: en.serializaListaRachas(runs_f), None, (runs_f,)),
            ('serialize', lambda: en.serializaListaRachas([[1], 2]), TypeError, ()),
            ('B', lambda: en.filtroModoB(runs, 21.0, 40.0), None, (runs, runs[0])),
            ('B', lambda: en.filtroModoB(runs_f, F(21.0), 40), None, (runs_f,)),
            ('B', lambda: en.filtroModoB([[]], 21.0, 15), IndexError, ()),
            ('B', lambda: en.filtroModoB(runs, 21.0, 'x'), TypeError, (runs,)),
            ('A', lambda: en.filtroModoA(runs, 21.0, 2.0), None, (runs, runs[0])),
            ('A', lambda: en.filtroModoA(runs_f, F(21.0), 2), None, (runs_f,)),
            ('A', lambda: en.filtroModoA(tr, 20, 15), TypeError, (tr,)),
            ('A', lambda: en.filtroModoA([[]], 20, -1), ZeroDivisionError, ()),
            ('heating', lambda: en.filtroModoCalefaccion(runs, 18.0), None, (runs,)),
            ('heating', lambda: en.filtroModoCalefaccion(runs_f, F(18.0)), None, (runs_f,)),
            ('heating', lambda: en.filtroModoCalefaccion([[1], []], 0.0), ZeroDivisionError, ()),
            ('cooling', lambda: en.filtroModoRefrigeracion(runs, -5.0), None, (runs,)),
            ('cooling', lambda: en.filtroModoRefrigeracion(runs, 'x'), TypeError, (runs,)),
            ('cont', lambda: en.determinacionConsignaCalefaccionContinua(L), None, (L, L[0])),
            ('cont', lambda: en.determinacionConsignaRefrigeracionContinua(Lf), None, (Lf,)),
            ('cont', lambda: en.determinacionConsignaRefrigeracionContinua([]), ValueError, ()),
            ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(L, 15, 5.0), None, (L,)),
            ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(L, 15, 50.0), None, (L,)),
            ('calc', lambda: en.determinacionConsignaRefrigeracionCalculo(cool, 15.0, 0.0), None, (cool,)),
            ('calc', lambda: en.determinacionConsignaRefrigeracionCalculo([35] * 48), None, ()),
            ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(Lf, F(15), 5.0), None, (Lf,)),
            ('calc', lambda: en.determinacionConsignaRefrigeracionCalculo(Lf, 15, F(-20.0)), None, (Lf,)),
            ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(L, 'x', 0.0), TypeError, (L,)),
            ('calc', lambda: en.determinacionConsignaRefrigeracionCalculo(), ValueError, ()),
            ('hours', lambda: en.determinacionFraccionHorasEnConsignaCalefaccion(L), None, (L, L[0])),
            ('hours', lambda: en.determinacionFraccionHorasEnConsignaCalefaccion(Lf), None, (Lf,)),
            ('hours', lambda: en.determinacionFraccionHorasEnConsignaCalefaccion(set([1])), AttributeError, ()),
            ('days', lambda: en.determinacionFraccionDiasEnConsignaRefrigeracion(cool), None, (cool,)),
            ('days', lambda: en.determinacionFraccionDiasEnConsignaRefrigeracion(Lf), None, (Lf,)),
            ('days', lambda: en.determinacionFraccionDiasEnConsignaRefrigeracion(bad * 30), None, (bad[1],)),
            ('days', lambda: en.determinacionFraccionDiasEnConsignaRefrigeracion(5), TypeError, ()),
        ]

    def check(self, cases):
        watch_own = (en.media, en.devuelveRachas, en.filtroModoB, en.serializaListaRachas)
        for name, fn, exc, watch in cases:
            leakcheck.assert_no_leak(self, fn, watch=tuple(watch) + watch_own, expect=exc, rounds=60)
        for name, fn, exc, watch in cases:
            leakcheck.call_often(fn, 200, exc)
            grown = leakcheck.resident_growth_kb(fn, 2000, exc)
            self.assertLess(grown, 200, '%s grew by %d kB over 2000 calls' % (name, grown))

    def test_module_functions(self):
        self.check(self.cases())

    def test_rebound_functions_and_guarded_steps(self):
        saved = dict((k, getattr(en, k)) for k in ('media', 'filtroModoA', 'devuelveRachas'))

        def picky(lista):
            if len(lista) == 744:
                raise KeyError('final mean')
            return saved['media'](lista)
        L = self.L
        try:
            en.media = picky
            en.devuelveRachas = lambda L, R: saved['devuelveRachas'](L, R)
            self.check([
                ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(L, 2, -50.0), None, (L,)),
                ('calc', lambda: en.determinacionConsignaRefrigeracionCalculo(L, 2, 50.0), None, (L,)),
                ('B', lambda: en.filtroModoB(self.runs, 21.0, 40.0), None, (self.runs,)),
            ])
            del en.filtroModoA
            self.check([
                ('calc', lambda: en.determinacionConsignaCalefaccionCalculo(L), NameError, (L,)),
            ])
        finally:
            for k, v in saved.items():
                setattr(en, k, v)


if __name__ == '__main__':
    unittest.main()
