# -*- coding: utf-8 -*-
"""energyNeeds: transmission and ventilation heat transfer (getHx, the three
coefficient functions, getHve and the two monthly transfer functions)."""
import random
import sys
import unittest
import warnings

from support import plain_energyNeeds as plain
from hostdoubles import (Log, space, opaque, window, bridge, realistic_space, monthly)
from test_frame import bits, outcome, Rebind, SameAsPlain
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

T = en.diccPeridosTiempo['t']


class Untouchable(object):
    """A series that must not be looked at."""

    def __iter__(self):
        raise AssertionError('series read')

    def __len__(self):
        raise AssertionError('series read')


def run_both(name, build, *args):
    """Calls the module and the plain model on host objects built twice by
    `build(log)`; returns both outcomes and both logs of host reads."""
    results = []
    for impl in (en, plain):
        log = Log()
        objs = build(log)
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            results.append((outcome(getattr(impl, name), *(list(objs) + list(args))), log.events))
    return results


class HxTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        cases = [
            ((), [0.0] * 12),
            (([10.0], [[0.5] * 12]), [5.0] * 12),
            (([10.0], [[0.5] * 12], 2), [10.0] * 12),
            (([10.0, 2.0], [[1.0] * 12, [2.0] * 6]), [14.0] * 6),
            (([10.0], [[1.0] * 13]), [10.0] * 12),
            (([10.0, 2.0], [[1.0] * 12]), [10.0] * 12),
            (([], [[1.0] * 12]), [0.0] * 12),
            (([3], [[2] * 12], 1), [6.0] * 12),
            (([-0.0], [[1.0] * 12], 1), [0.0] * 12),
        ]
        for args, want in cases:
            got = self.assertSame('getHx', *args)
            self.assertEqual(got, ('ok', bits(want)), args)

    def test_same_as_plain(self):
        rnd = random.Random(3)
        for _ in range(200):
            n = rnd.randint(0, 6)
            areas = [rnd.choice((rnd.uniform(0, 50), rnd.randint(0, 40), 10 ** 20)) for _ in range(n)]
            us = [[rnd.choice((rnd.uniform(0, 3), rnd.randint(0, 3))) for _ in range(rnd.choice((12, 12, 5, 13)))]
                  for _ in range(rnd.randint(0, 6))]
            if rnd.random() < 0.2:
                us = [tuple(u) for u in us]
            btrx = rnd.choice((1.0, 1, 0.8, 2, -1))
            self.assertSame('getHx', areas, us, btrx)
            self.assertSameFresh('getHx', lambda: (iter(areas), (iter(u) for u in us), btrx))

    def test_errors(self):
        for args in (([1.0], [5.0]), ([1.0], [None]), ([None], [[1.0] * 12]), ([1.0], [[1.0, 'a']]),
                     (5, []), ([], 5), ([1.0], [[1.0] * 12], None), ([1.0], [[sys.maxint] * 12], 'x'),
                     ([sys.maxint], [[sys.maxint] * 12], 2)):
            self.assertSame('getHx', *args)
        self.assertEqual(outcome(en.getHx, [1.0], [5.0]),
                         ('error', 'TypeError', 'zip argument #2 must support iteration'))


class EnclosureTest(unittest.TestCase):
    F = 'getCoeficientesTransferenciaCalorPorTransmisionCerramientos'

    def call(self, p, *args, **kwargs):
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            return en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(p, *args, **kwargs)

    def test_selection_and_areas(self):
        log = Log()
        tI, tE = [20.0] * 12, [5.0] * 12
        p = space(log, cerramientosIso=[
            opaque(log, 'a', getTipoCerramiento=u'Fachada', superficieNeta=8.0, superficie=10.0, uCorregida=1.0),
            opaque(log, 'b', getTipoCerramiento=u'Fachada', superficie=10.0, uCorregida=0.5),
            opaque(log, 'c', getTipoCerramiento=u'Cubierta', superficie=100.0, uCorregida=9.0),
            opaque(log, 'd', getTipoCerramiento=u'Fachada', uCorregida=0.25),
        ])
        self.assertEqual(self.call(p, u'Fachada', tI, tE), [8.0 * 1.0 + 10.0 * 0.5 + 0.0] * 12)
        self.assertEqual(self.call(p, 'Fachada', tI, tE), [13.0] * 12)  # byte text selects unicode type
        self.assertEqual(self.call(p, u'Cubierta', tI, tE), [900.0] * 12)
        # no match: zeros without looking at the temperatures
        self.assertEqual(self.call(p, u'Suelo', Untouchable(), Untouchable()), [0.0] * 12)
        # a match with the empty default series: no month at all
        self.assertEqual(self.call(p, u'Fachada'), [])
        # an element without area still limits the length through its U series
        log2 = Log()
        p2 = space(log2, cerramientosIso=[
            opaque(log2, 'a', getTipoCerramiento=u'Fachada', superficieNeta=8.0, uCorregida=1.0),
            opaque(log2, 'd', getTipoCerramiento=u'Fachada', uCorregida=0.25)])
        self.assertEqual(self.call(p2, u'Fachada', tI, tE[:5]), [8.0] * 5)

    def test_non_ascii_byte_text_never_matches_unicode(self):
        log = Log()
        p = space(log, cerramientosIso=[
            opaque(log, 'a', getTipoCerramiento=u'Partición Interior', superficie=10.0, uCorregida=1.0)])
        self.assertEqual(self.call(p, 'Partición Interior', [20.0] * 12, [5.0] * 12), [0.0] * 12)
        self.assertEqual(self.call(p, u'Partición Interior', [20.0] * 12, [5.0] * 12), [10.0] * 12)
        log = Log()
        p = space(log, cerramientosIso=[
            opaque(log, 'a', getTipoCerramiento='Partición Interior', superficie=10.0, uCorregida=1.0)])
        self.assertEqual(self.call(p, 'Partición Interior', [20.0] * 12, [5.0] * 12), [10.0] * 12)

    def test_order_of_host_reads(self):
        log = Log()
        els = [opaque(log, 'e%d' % k, getTipoCerramiento=u'Fachada', superficieNeta=1.0 + k, superficie=2.0,
                      uCorregida=lambda tI, tE: 0.5) for k in range(3)]
        p = space(log, cerramientosIso=els)
        self.call(p, u'Fachada', [20, 21], [5, 6])
        ev = log.events
        self.assertEqual(ev[0], ('get', 'p', 'cerramientosIso'))
        self.assertEqual(ev[1:7], [('get', 'e0', 'getTipoCerramiento'), ('call', 'e0', 'getTipoCerramiento', (), {}),
                                   ('get', 'e1', 'getTipoCerramiento'), ('call', 'e1', 'getTipoCerramiento', (), {}),
                                   ('get', 'e2', 'getTipoCerramiento'), ('call', 'e2', 'getTipoCerramiento', (), {})])
        # every area (presence test, then the read) before the first uCorregida
        self.assertEqual(ev[7:13], [('get', 'e%d' % k, 'superficieNeta') for k in range(3) for _ in (0, 1)])
        self.assertEqual(ev[13:17], [('get', 'e0', 'uCorregida'), ('call', 'e0', 'uCorregida', (20, 5), {}),
                                     ('get', 'e0', 'uCorregida'), ('call', 'e0', 'uCorregida', (21, 6), {})])
        self.assertEqual(len(ev), 25)

    def test_presence_rule(self):
        # any error on reading counts as absence; a present member is read again
        log = Log()
        e = opaque(log, 'e', getTipoCerramiento=u'Fachada', superficieNeta=8.0, superficie=10.0, uCorregida=1.0)
        e.fail_read('superficieNeta', ValueError('not now'), times=1)
        p = space(log, cerramientosIso=[e])
        self.assertEqual(self.call(p, u'Fachada', [1.0], [0.0]), [10.0])
        self.assertEqual(log.reads('e'), ['getTipoCerramiento', 'superficieNeta', 'superficie', 'superficie',
                                          'uCorregida'])
        # present at the test, failing at the read: the error passes
        log = Log()
        e = opaque(log, 'e', getTipoCerramiento=u'Fachada', superficieNeta=8.0, uCorregida=1.0)

        class Flaky(object):
            n = 0

            def __get__(self, obj, kind):
                Flaky.n += 1
                if Flaky.n == 2:
                    raise KeyError('second read')
                return 8.0

        class Host(object):
            superficieNeta = Flaky()

            def getTipoCerramiento(self):
                return u'Fachada'

            def uCorregida(self, a, b):
                return 1.0

        p = space(log, cerramientosIso=[Host()])
        self.assertRaises(KeyError, self.call, p, u'Fachada', [1.0], [0.0])

    def test_errors(self):
        log = Log()
        for p, exc in ((None, AttributeError), (space(log), AttributeError),
                       (space(log, cerramientosIso=5), TypeError),
                       (space(log, cerramientosIso=[opaque(log, 'x')]), AttributeError),
                       (space(log, cerramientosIso=[opaque(log, 'x', getTipoCerramiento=u'Fachada',
                                                           superficie=1.0)]), AttributeError),
                       (space(log, cerramientosIso=[opaque(log, 'x', getTipoCerramiento=u'Fachada',
                                                           superficie=None, uCorregida=1.0)]), TypeError)):
            self.assertRaises(exc, self.call, p, u'Fachada', [20.0], [5.0])
        e = opaque(log, 'x', getTipoCerramiento=u'Fachada', superficie=1.0, uCorregida=1.0)
        e.fail_call('uCorregida', ZeroDivisionError('host'))
        self.assertRaises(ZeroDivisionError, self.call, space(log, cerramientosIso=[e]), u'Fachada', [1], [2])
        self.assertRaises(TypeError, self.call, space(log, cerramientosIso=[e]), u'Fachada', 5, [2])

    def test_getHx_rebound(self):
        seen = []

        def fake(*args, **kwargs):
            seen.append((args, kwargs))
            return 'hx'

        log = Log()
        p = space(log, cerramientosIso=[opaque(log, 'a', getTipoCerramiento=u'Fachada', superficie=3.0,
                                               uCorregida=0.5)],
                  huecosIso=[window(log, 'h', superficie=2.0, uCorregida=2.0)],
                  puentesTermicosIso=[bridge(log, 'b', longitud=4.0, fi=0.25)])
        with Rebind('getHx', fake):
            self.assertEqual(self.call(p, u'Fachada', [1, 2], [0, 0]), 'hx')
            self.assertEqual(en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, [1], [0]), 'hx')
            self.assertEqual(en.getCoeficientesTransferenciaCalorPorPuentesTermicos(p), 'hx')
        self.assertEqual(seen, [((), {'listSuperficies': [3.0], 'listUCerramientos': [[0.5, 0.5]], 'btrx': 1}),
                                ((), {'listSuperficies': [2.0], 'listUCerramientos': [[2.0]], 'btrx': 1}),
                                ((), {'listSuperficies': [4.0], 'listUCerramientos': [[0.25] * 12], 'btrx': 1})])
        self.assertIs(type(seen[0][1]['btrx']), int)
        with Rebind('getHx', Rebind.DELETE):
            self.assertRaises(NameError, self.call, p, u'Fachada', [1], [0])
        self.assertEqual(self.call(p, u'Fachada', [1, 2], [0, 0]), [1.5, 1.5])

    def test_same_as_plain(self):
        for seed in range(6):
            rnd = random.Random(seed)
            tI, tE = monthly(rnd, 17, 25), monthly(rnd, -5, 30)
            if seed % 2:
                tI, tE = [int(x) for x in tI], tuple(tE)
            for tipo in (u'Fachada', 'Cubierta', u'Suelo', u'Medianera', u'Partición Interior', 'nada'):
                (a, la), (b, lb) = run_both(self.F, lambda log: [realistic_space(log, random.Random(seed))],
                                            tipo, tI, tE)
                self.assertEqual(a, b)
                self.assertEqual(la, lb)


class WindowTest(unittest.TestCase):
    F = 'getCoeficientesTransferenciaCalorPorTransmisionHuecos'

    def test_cases(self):
        log = Log()
        f = en.getCoeficientesTransferenciaCalorPorTransmisionHuecos
        for p in (None, space(log), space(log, huecosIso=[]), space(log, huecosIso=())):
            self.assertEqual(f(p, [20.0] * 12, [5.0] * 12), [0.0] * 12)
        p = space(log, huecosIso=[window(log, 'a', superficie=2.0, uCorregida=lambda tI, tE: 0.1 * (tI - tE)),
                                  window(log, 'b', superficie=1, uCorregida=3)])
        self.assertEqual(f(p, [20.0, 25.0], [10.0, 5.0]), [2.0 * 1.0 + 3, 2.0 * 2.0 + 3])
        self.assertEqual(f(p), [])
        failing = space(log, huecosIso=[]).fail_read('huecosIso', RuntimeError('x'))
        self.assertEqual(f(failing, [1], [2]), [0.0] * 12)
        self.assertRaises(AttributeError, f, space(log, huecosIso=[window(log, 'c', uCorregida=1.0)]), [1], [1])
        self.assertRaises(TypeError, f, space(log, huecosIso=7), [1], [1])

    def test_order_of_host_reads(self):
        log = Log()
        p = space(log, huecosIso=[window(log, 'a', superficie=2.0, uCorregida=1.0),
                                  window(log, 'b', superficie=1.0, uCorregida=3.0)])
        en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, [20.0], [10.0])
        self.assertEqual([e[:3] for e in log.events],
                         [('get', 'p', 'huecosIso'), ('get', 'p', 'huecosIso'),
                          ('get', 'a', 'superficie'), ('get', 'b', 'superficie'),
                          ('get', 'a', 'uCorregida'), ('call', 'a', 'uCorregida'),
                          ('get', 'b', 'uCorregida'), ('call', 'b', 'uCorregida')])

    def test_same_as_plain(self):
        for seed in range(6):
            rnd = random.Random(seed)
            tI, tE = monthly(rnd, 17, 25), monthly(rnd, -5, 30, n=11 + seed % 3)
            (a, la), (b, lb) = run_both(self.F, lambda log: [realistic_space(log, random.Random(seed))], tI, tE)
            self.assertEqual(a, b)
            self.assertEqual(la, lb)


class BridgeTest(unittest.TestCase):
    def test_cases(self):
        log = Log()
        f = en.getCoeficientesTransferenciaCalorPorPuentesTermicos
        for p in (None, space(log), space(log, puentesTermicosIso=[])):
            self.assertEqual(f(p), [0.0] * 12)
        p = space(log, puentesTermicosIso=[bridge(log, 'a', longitud=5, fi=0.1), bridge(log, 'b', longitud=2, fi=0.5)])
        self.assertEqual(bits(f(p)), bits([0.0 + 5 * 0.1 + 2 * 0.5] * 12))
        self.assertEqual(bits(f(p=p)), bits([1.5] * 12))
        for bad, exc in ((None, TypeError), (3, TypeError), ([bridge(log, 'c', fi=1.0)], AttributeError),
                         ([bridge(log, 'c', longitud=1.0)], AttributeError),
                         ([bridge(log, 'c', longitud='x', fi=1.0)], TypeError)):
            self.assertRaises(exc, f, space(log, puentesTermicosIso=bad))

    def test_order_and_same_as_plain(self):
        for seed in range(4):
            (a, la), (b, lb) = run_both('getCoeficientesTransferenciaCalorPorPuentesTermicos',
                                        lambda log: [realistic_space(log, random.Random(seed))])
            self.assertEqual(a, b)
            self.assertEqual(la, lb)
        log = Log()
        p = space(log, puentesTermicosIso=[bridge(log, 'a', longitud=5, fi=0.1), bridge(log, 'b', longitud=2, fi=0.5)])
        en.getCoeficientesTransferenciaCalorPorPuentesTermicos(p)
        self.assertEqual(log.events, [('get', 'p', 'puentesTermicosIso'), ('get', 'p', 'puentesTermicosIso'),
                                      ('get', 'a', 'longitud'), ('get', 'b', 'longitud'),
                                      ('get', 'a', 'fi'), ('get', 'b', 'fi')])


class VentilationCoefficientTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        self.assertEqual(outcome(en.getHve), ('ok', bits(0.0)))
        self.assertEqual(outcome(en.getHve, [0.1, 0.2], [1.0, 0.5]), ('ok', bits(1211.224 * (0.1 * 1.0 + 0.2 * 0.5))))
        self.assertEqual(outcome(en.getHve, [0.1, 0.2], [1.0]), ('ok', bits(1211.224 * 0.1)))
        self.assertEqual(outcome(en.getHve, [-0.0], [1.0]), ('ok', bits(0.0)))
        rnd = random.Random(8)
        self.assertSameFresh('getHve', lambda: ((0.1,) * 5, iter([0.5] * 4)))
        for args in (([1, 2], [3, 4]), ([sys.maxint, sys.maxint], [2, 2]),
                     ([None], [1]), ([1], 'ab'), (5, [1]), ([], []), ([1e308], [10.0]),
                     ([rnd.uniform(0, 0.3) for _ in range(9)], [rnd.uniform(0.5, 1) for _ in range(9)])):
            self.assertSame('getHve', *args)


class TransferTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        f = en.getTransferenciaTotalDeCalorPorTransmision
        r = f([100.0] * 12, [20.0] * 12, [5.0] * 12)
        self.assertEqual(bits(r), bits([100.0 * (20.0 - 5.0) * t for t in T[:12]]))
        self.assertEqual(len(f([1.0] * 13, [20.0] * 13, [5.0] * 13)), 12)
        self.assertEqual(f(), [])
        self.assertLess(f([10.0], [20.0], [25.0])[0], 0)
        self.assertEqual(bits(f([2], [3], [1])), bits([2 * 2 * T[0]]))
        rnd = random.Random(4)
        for args in (([rnd.uniform(0, 500) for _ in range(12)], monthly(rnd, 17, 25), monthly(rnd, -5, 35)),
                     ([rnd.randint(0, 500) for _ in range(12)], [20] * 12, [rnd.randint(-5, 30) for _ in range(12)]),
                     ((1.0,) * 12, (20,) * 12, xrange(12)), (5.0, [20.0], [5.0]), ([None], [1], [2]),
                     ([1.0], ['a'], ['b']), ([sys.maxint], [sys.maxint], [-sys.maxint])):
            self.assertSame('getTransferenciaTotalDeCalorPorTransmision', *args)
            self.assertSame('getTransferenciaTotalDeCalorPorVentilacion', *args)
        for name in ('getTransferenciaTotalDeCalorPorTransmision', 'getTransferenciaTotalDeCalorPorVentilacion'):
            self.assertSameFresh(name, lambda: (iter([1.0] * 12), (x for x in [20, 21, 22]), xrange(12)))
            self.assertSameFresh(name, lambda: (iter([1.0] * 12), (x for x in [20, None, 22]), iter([1, 2])))

    def test_period_table_looked_up_now(self):
        f = en.getTransferenciaTotalDeCalorPorTransmision
        with Rebind('diccPeridosTiempo', {'t': [1.0] * 20}):
            self.assertEqual(f([1.0] * 14, [3.0] * 14, [1.0] * 14), [2.0] * 12)
            self.assertEqual(en.getTransferenciaDeCalorPorIluminacion([1.0] * 14), [1.0] * 14)
        with Rebind('diccPeridosTiempo', {}):
            self.assertRaises(KeyError, f, [1.0], [1.0], [1.0])
        with Rebind('diccPeridosTiempo', Rebind.DELETE):
            with self.assertRaises(NameError) as cm:
                f([1.0], [1.0], [1.0])
            self.assertEqual(str(cm.exception), "name 'diccPeridosTiempo' is not defined")
        self.assertEqual(f([1.0], [3.0], [1.0]), [2.0 * T[0]])

    def test_ventilation(self):
        hve = [50.0] * 12
        self.assertEqual(bits(en.getTransferenciaTotalDeCalorPorVentilacion(hve, [20.0] * 12, [5.0] * 12)),
                         bits(en.getTransferenciaTotalDeCalorPorTransmision(hve, [20.0] * 12, [5.0] * 12)))
        self.assertRaises(TypeError, en.getTransferenciaTotalDeCalorPorVentilacion, en.getHve([0.1], [1.0]),
                          [20.0] * 12, [5.0] * 12)
        seen = []

        def fake(**kwargs):
            seen.append(kwargs)
            return 'q'

        with Rebind('getTransferenciaTotalDeCalorPorTransmision', fake):
            self.assertEqual(en.getTransferenciaTotalDeCalorPorVentilacion(hVe=1, thetaIntSet=2, thetaExt=3), 'q')
        self.assertEqual(seen, [{'htr': 1, 'thetaIntSet': 2, 'thetaExt': 3}])


if __name__ == '__main__':
    unittest.main()
