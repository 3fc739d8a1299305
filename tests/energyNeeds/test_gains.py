# -*- coding: utf-8 -*-
"""energyNeeds: radiation to the sky, window solar gains, internal gains and
the solar gains of opaque elements."""
import random
import sys
import unittest
import warnings

from support import plain_energyNeeds as plain
from hostdoubles import Log, space, opaque, window, climate, realistic_space, realistic_climate
from test_frame import bits, outcome, Rebind, SameAsPlain
from test_transmission import run_both
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

T = en.diccPeridosTiempo['t']
WIN = 'getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados'
OPQ = 'getTransferenciaDeCalorPorGananciasSolaresElementosOpacos'
TIPO = 'getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos'


def sky(f, u, a):
    return f * 0.0414 * u * a * 4.14 * 12.3


class SkyTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        f = en.potenciaPorRadiacionTermicaAlCielo
        self.assertEqual(bits(f()), bits(1.0 * 0.0414 * 0.9 * 10.0 * 4.14 * 12.3))
        self.assertAlmostEqual(f(), 19.0, 0)
        self.assertAlmostEqual(f(0.5, 1.0, 10), 10.5, 1)
        self.assertAlmostEqual(f(1.0, 1.0, 10), 21.1, 1)
        for args in ((), (0.5, 1.0, 10), (1, 1, 1), (0.5, 2.5, 4.0), (None,), (1.0, 'x'), (1.0, [1]),
                     (sys.maxint, sys.maxint, sys.maxint), (1e300, 1e300, 1e300), (-0.0, 1, 1)):
            self.assertSame('potenciaPorRadiacionTermicaAlCielo', *args)
        from decimal import Decimal
        self.assertRaises(TypeError, f, Decimal(1))

    def test_area_solar(self):
        f = en.getAreaSolarEfectivaElementoOpaco
        self.assertEqual(bits(f()), bits(0.6 * 0.0414 * 1.0 * 10))
        self.assertEqual(bits(f(2, 3, 4, 5)), bits(120))
        for args in ((), (2, 3, 4, 5), (1, 2, 3.0, 4), (sys.maxint, 2, 1, 1), (None,), ('a', 2, 1, 1), ([1], 2, 1, 1),
                     (1, 1, 1, 'a')):
            self.assertSame('getAreaSolarEfectivaElementoOpaco', *args)
        self.assertEqual(f(Ac=2, Uc=3, rSe=1, absortividadSolar=1), 6)


class InternalTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        for name in ('getTransferenciaDeCalorPorIluminacion', 'getTransferenciaDeCalorPorOcupacionSensible'):
            f = getattr(en, name)
            self.assertEqual(bits(f()), bits([0.0] * 12))
            self.assertEqual(bits(f([])), bits([0.0] * 12))
            self.assertEqual(f(()), [])
            self.assertEqual(bits(f([100.0] * 12)), bits([100.0 * t for t in T[:12]]))
            self.assertEqual(len(f([1.0] * 20)), 13)
            self.assertEqual(f([1.0] * 20)[12], T[12])
            for args in (([100.0] * 12,), ([1, 2, 3],), ((5,) * 14,), ([None],), (5,), ('abc',), ([sys.maxint] * 2,)):
                self.assertSame(name, *args)
            self.assertSameFresh(name, lambda: (iter([3.0] * 13),))

            class Eq(object):
                def __eq__(self, other):
                    return other == []

                def __iter__(self):
                    raise AssertionError('read')

            self.assertEqual(f(Eq()), [0.0] * 12)


class WindowGainTest(unittest.TestCase):
    def one(self, kind=u'Hueco', areas=None, irr=None, u=2.5, area=4.0):
        log = Log()
        w = window(log, 'w', areaCaptadoraSolarEfectiva=[areas or [2.0] * 12, u'Sur', kind, u, area])
        return log, space(log, huecosIso=[w]), climate(log, {u'Sur': irr or [100.0] * 12})

    def test_cases(self):
        f = en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados
        log = Log()
        for p in (None, space(log)):
            r = f(p, None)
            self.assertEqual(r, [0] * 12)
            self.assertTrue(all(type(x) is int for x in r))
        self.assertEqual(bits(f(space(log, huecosIso=[]), None)), bits([0.0] * 12))
        log, p, c = self.one()
        r = f(p, c)
        loss = sky(0.5, 2.5, 4.0)
        self.assertEqual(bits(r), bits([(1.0 * 2.0 * 100.0 - loss) * t for t in T[:12]]))
        self.assertAlmostEqual(r[0], 507, 0)
        for kind in ('Hueco', u'Hueco'):
            self.assertEqual(f(*self.one(kind=kind)[1:]), r)
        r2 = f(*self.one(kind='Lucernario')[1:])
        self.assertAlmostEqual(r2[0], 479, 0)
        self.assertEqual(f(*self.one(kind=None)[1:]), r2)
        # a short series cuts the result, zero irradiance gives minus the loss
        self.assertEqual(len(f(*self.one(areas=[2.0] * 5)[1:])), 5)
        self.assertEqual(len(f(*self.one(irr=[1.0] * 13)[1:])), 12)
        self.assertEqual(f(*self.one(irr=[0.0] * 12)[1:])[0], (1.0 * 2.0 * 0.0 - loss) * T[0])
        # an int area is turned into a float before the loss
        log, p, c = self.one(area=4)
        self.assertEqual(bits(f(p, c)), bits(r))

    def test_order_of_host_reads(self):
        log = Log()
        ws = [window(log, 'w%d' % k, areaCaptadoraSolarEfectiva=[[1.0] * 12, u'O%d' % k, 'Hueco', 1.0, 1.0])
              for k in range(3)]
        p = space(log, huecosIso=ws)
        c = climate(log, default=[10.0] * 12)
        calls = []

        def fake_sky(*args):
            calls.append(len(log.events))
            log.add('sky', args)
            return 1.0

        with Rebind('potenciaPorRadiacionTermicaAlCielo', fake_sky):
            en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, c)
        ev = [e[:3] if e[0] != 'sky' else e for e in log.events]
        self.assertEqual(ev[:2], [('get', 'p', 'huecosIso'), ('get', 'p', 'huecosIso')])
        self.assertEqual(ev[2:8], [x for k in range(3) for x in (('get', 'w%d' % k, 'areaCaptadoraSolarEfectiva'),
                                                                 ('call', 'w%d' % k, 'areaCaptadoraSolarEfectiva'))])
        self.assertEqual(ev[8:], [x for k in range(3) for x in (('sky', (0.5, 1.0, 1.0)),
                                                                ('get', 'clima', 'radiacionPorOrientacion'),
                                                                ('call', 'clima', 'radiacionPorOrientacion'))])
        self.assertEqual(log.calls('radiacionPorOrientacion')[0][3:], ((), {'orientacionTRD5': u'O0'}))

    def test_errors(self):
        f = en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados
        log = Log()
        c = climate(log, default=[1.0] * 12)
        cases = [
            (space(log, huecosIso=3), c, TypeError),
            (space(log, huecosIso=[window(log, 'a')]), c, AttributeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[1.0], u'S', 'Hueco', 1.0])]), c,
             IndexError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=5)]), c, TypeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[1.0], u'S', 'Hueco', 1.0, 'x'])]),
             c, ValueError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[1.0], u'S', 'Hueco', 1.0, None])]),
             c, TypeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[1.0], u'S', 'Hueco', 1.0, 1])]),
             None, AttributeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[5.0, u'S', 'Hueco', 1.0, 1])]),
             c, TypeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[None], u'S', 'Hueco', 1.0, 1])]),
             c, TypeError),
            (space(log, huecosIso=[window(log, 'a', areaCaptadoraSolarEfectiva=[[1.0], u'S', 'Hueco', 'u', 1])]),
             c, TypeError),
        ]
        for p, cl, exc in cases:
            self.assertRaises(exc, f, p, cl)
        with Rebind('diccPeridosTiempo', Rebind.DELETE):
            self.assertRaises(NameError, f, space(log, huecosIso=[]), None)
            self.assertEqual(f(None, None), [0] * 12)

    def test_same_as_plain(self):
        for seed in range(8):
            (a, la), (b, lb) = run_both(WIN, lambda log: [realistic_space(log, random.Random(seed)),
                                                          realistic_climate(log, random.Random(seed + 100))])
            self.assertEqual(a, b)
            self.assertEqual(la, lb)
            self.assertEqual(a[0], 'ok')

    def test_kinds_of_radiation_callables(self):
        # the keyword call behaves as the interpreter's for every kind of callable
        import functools
        irr = [100.0 + k for k in range(12)]

        class Bound(object):
            def radiacionPorOrientacion(self, orientacionTRD5, scale=1.0):
                return [x * scale for x in irr]

        class Star(object):
            def radiacionPorOrientacion(self, **kw):
                assert list(kw) == ['orientacionTRD5']
                return irr

        class Positional(object):
            def radiacionPorOrientacion(self, sur):
                return irr

        class Callable(object):
            def __call__(self, orientacionTRD5):
                return irr

        class Classic:
            def radiacionPorOrientacion(self, orientacionTRD5):
                return irr

        class Static(object):
            radiacionPorOrientacion = staticmethod(lambda orientacionTRD5: irr)

        class Rebinds(object):
            def radiacionPorOrientacion(self, orientacionTRD5):
                Rebinds.radiacionPorOrientacion.__func__.__defaults__ = (None,)
                return irr

        class Holder(object):
            pass

        def holding(**kw):
            return irr

        climates = [Bound(), Star(), Positional(), Classic(), Static(), Rebinds()]
        for attr in (Callable(), functools.partial(lambda orientacionTRD5, k: irr, k=1), holding, {}.get):
            h = Holder()
            h.radiacionPorOrientacion = attr
            climates.append(h)
        w = [2.0] * 12
        kinds = set()
        for clima in climates:
            class H(object):
                def areaCaptadoraSolarEfectiva(self):
                    return [w, u'Sur', u'Hueco', 2.5, 4.0]

            class P(object):
                huecosIso = [H(), H()]
            got = outcome(en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados, P(), clima)
            self.assertEqual(got, outcome(plain.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados,
                                          P(), clima), clima)
            kinds.add(got[:2] if got[0] == 'error' else got[0])
        self.assertEqual(kinds, set(['ok', ('error', 'TypeError')]))


class OpaqueGainTest(unittest.TestCase):
    def elements(self, log, pairs):
        return [opaque(log, 'e%d' % k, orientacion=o, areaCaptadoraSolarEfectiva=r) for k, (o, r) in enumerate(pairs)]

    def test_cases(self):
        log = Log()
        A = en.getAreaSolarEfectivaElementoOpaco()
        c = climate(log, default=[100.0] * 12)
        wall = self.elements(log, [(u'Sur', [A, u'Sur', 10, 1.0])])
        roof = self.elements(log, [(u'Cubierta', [A, u'Cubierta', 10, 1.0])])
        r = en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(space(log, cerramientosIso=wall), c)
        self.assertEqual(bits(r), bits([(1.0 * A * 100.0 - sky(0.5, 1.0, 10)) * t for t in T[:12]]))
        self.assertAlmostEqual(r[0], 38.3, 1)
        r = en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(space(log, cerramientosIso=roof), c)
        self.assertAlmostEqual(r[0], 10.1, 1)
        d = en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(
            space(log, cerramientosIso=wall + roof), c)
        self.assertEqual(sorted(d), sorted([u'Fachada', u'Cubierta', u'Suelo', u'Partición Interior', u'Medianera']))
        self.assertTrue(all(type(k) is unicode for k in d))
        self.assertAlmostEqual(d[u'Fachada'][0], 38.3, 1)
        self.assertAlmostEqual(d[u'Cubierta'][0], 10.1, 1)
        for k in (u'Suelo', u'Partición Interior', u'Medianera'):
            self.assertEqual(bits(d[k]), bits([0.0 * t for t in T[:12]]))
        self.assertEqual(len(set(id(v) for v in d.values())), 5)

    def test_skipped_and_empty(self):
        log = Log()
        skipped = self.elements(log, [(u'Suelo', [1.0, u'Suelo', 1, 1]), (u'Medianera', [1.0, u'Medianera', 1, 1]),
                                      (u'x', [1.0, u'Partición Interior', 1, 1]), (u'y', [1.0, 'Suelo', 1, 1])])
        for els in ([], skipped):
            p = space(log, cerramientosIso=els)
            self.assertEqual(bits(en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, None)),
                             bits([0.0 * t for t in T[:12]]))
            d = en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, None)
            self.assertEqual(len(d), 5)
            self.assertTrue(all(v == [0.0] * 12 for v in d.values()))
        # a floor by its attribute is never asked for its collecting area by the total
        log.clear()
        en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(space(log, cerramientosIso=skipped[:1]), None)
        self.assertNotIn('areaCaptadoraSolarEfectiva', log.reads('e0'))
        log.clear()
        en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(space(log, cerramientosIso=skipped[:1]),
                                                                            None)
        self.assertEqual(log.reads('e0'), ['areaCaptadoraSolarEfectiva'])

    def test_texts(self):
        log = Log()
        c = climate(log, default=[100.0] * 12)
        f = en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos
        byte_roof = self.elements(log, [('Cubierta', [2.0, 'Cubierta', 10, 1.0])])
        d = f(space(log, cerramientosIso=byte_roof), c)
        self.assertEqual(len(d), 5)
        self.assertNotEqual(d[u'Cubierta'][0], 0.0)
        self.assertEqual(d[u'Fachada'], [0.0] * 12)
        self.assertEqual(c._log.calls('radiacionPorOrientacion')[-1][4], {'orientacionTRD5': 'Cubierta'})
        # a non-ASCII byte text raises its decoding error
        bad = self.elements(log, [(u'Sur', [2.0, 'Partición Interior', 10, 1.0])])
        self.assertRaises(UnicodeDecodeError, f, space(log, cerramientosIso=bad), c)
        self.assertRaises(UnicodeDecodeError, en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos,
                          space(log, cerramientosIso=bad), c)
        bad_attr = self.elements(log, [('Partición', [2.0, u'Sur', 10, 1.0])])
        self.assertRaises(UnicodeDecodeError, en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos,
                          space(log, cerramientosIso=bad_attr), c)
        # unicode non-ASCII texts and texts outside the table count as facade walls
        other = self.elements(log, [(u'Sur', [2.0, u'Partición', 10, 1.0]), (u'Sur', [2.0, None, 10, 1.0]),
                                    (u'Sur', [2.0, 7, 10, 1.0])])
        clog = Log()
        c = climate(clog, default=[100.0] * 12)
        d = f(space(log, cerramientosIso=other), c)
        self.assertNotEqual(d[u'Fachada'][0], 0.0)
        self.assertEqual(len(clog.calls('radiacionPorOrientacion')), 3)

    def test_roof_text_objects_by_type(self):
        # A roof whose text is an object of the host (equal to u"Cubierta",
        # with its hash) is compared, looked up and stored by that object:
        # its comparisons run in the same order as the plain model's, and one
        # that stops matching after its second comparison becomes an entry of
        # its own.
        class Text(object):
            def __init__(self, log, label, matches):
                self.log, self.label, self.matches = log, label, matches

            def __eq__(self, other):
                self.log.append((self.label, other))
                return other == u'Cubierta' and (self.matches is None or len(self.log) <= self.matches)

            def __ne__(self, other):
                return not self.__eq__(other)

            def __hash__(self):
                return hash(u'Cubierta')

            def __repr__(self):
                return 'Text(%s)' % self.label

        cases = [
            # (texts of the roofs, comparisons that match; None for always)
            (['a'], None),
            (['a', 'b'], None),
            (['a'], 2),
            (['a', 'b'], 2),
        ]
        for labels, matches in cases:
            outs = []
            for impl in (en, plain):
                seen = []
                log = Log()
                texts = [Text(seen, lab, matches) for lab in labels]
                els = [opaque(log, 'w', orientacion=u'Sur', areaCaptadoraSolarEfectiva=[1.0, u'Sur', 10, 1.0])]
                els += [opaque(log, 'r%d' % k, orientacion=u'x', areaCaptadoraSolarEfectiva=[2.0, t, 10, 1.0])
                        for k, t in enumerate(texts)]
                c = climate(log, default=[100.0] * 12)
                with warnings.catch_warnings():
                    warnings.simplefilter('ignore')
                    d = getattr(impl, TIPO)(space(log, cerramientosIso=els), c)
                outs.append((sorted((repr(k), bits(v)) for k, v in d.items()), seen, repr(log.events)))
            self.assertEqual(outs[0], outs[1], (labels, matches))
            keys = [k for k, _ in outs[0][0]]
            if matches is None:
                self.assertEqual(len(keys), 5)
                self.assertNotEqual(outs[0][0][keys.index("u'Cubierta'")][1], bits([0.0] * 12))
            else:
                self.assertIn('Text(a)', keys)
                self.assertEqual(outs[0][0][keys.index("u'Cubierta'")][1], bits([0.0 * t for t in T[:12]]))

    def test_order_of_host_reads(self):
        log = Log()
        els = self.elements(log, [(u'Sur', [1.0, u'Sur', 1, 1]), (u'Suelo', [1.0, u'Suelo', 1, 1]),
                                  (u'Cubierta', [1.0, u'Cubierta', 2, 3])])
        c = climate(log, default=[1.0] * 12)

        def fake_sky(*args):
            log.add('sky', args)
            return 1.0

        with Rebind('potenciaPorRadiacionTermicaAlCielo', fake_sky):
            en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(space(log, cerramientosIso=els), c)
        ev = [e[:3] if e[0] != 'sky' else e for e in log.events]
        self.assertEqual(ev, [('get', 'p', 'cerramientosIso'),
                              ('get', 'e0', 'orientacion'), ('get', 'e0', 'areaCaptadoraSolarEfectiva'),
                              ('call', 'e0', 'areaCaptadoraSolarEfectiva'),
                              ('get', 'e1', 'orientacion'),
                              ('get', 'e2', 'orientacion'), ('get', 'e2', 'areaCaptadoraSolarEfectiva'),
                              ('call', 'e2', 'areaCaptadoraSolarEfectiva'),
                              ('sky', (0.5, 1, 1)), ('get', 'clima', 'radiacionPorOrientacion'),
                              ('call', 'clima', 'radiacionPorOrientacion'),
                              ('sky', (1.0, 3, 2)), ('get', 'clima', 'radiacionPorOrientacion'),
                              ('call', 'clima', 'radiacionPorOrientacion')])

    def test_errors(self):
        log = Log()
        c = climate(log, default=[1.0] * 12)
        for name in (OPQ, TIPO):
            f = getattr(en, name)
            self.assertRaises(AttributeError, f)
            self.assertRaises(AttributeError, f, space(log), c)
            self.assertRaises(TypeError, f, space(log, cerramientosIso=4), c)
            for r, exc in (([1.0, u'Suelo', 1], IndexError), (3, TypeError), ([1.0, u'Sur', 1, 1], None),
                           ([None, u'Sur', 1, 1], TypeError), ([1.0, u'Sur', 'a', 1], TypeError)):
                p = space(log, cerramientosIso=self.elements(log, [(u'Sur', r)]))
                if exc is None:
                    self.assertRaises(AttributeError, f, p, None)
                    self.assertRaises(TypeError, f, p, climate(log, default=5))
                    self.assertRaises(TypeError, f, p, climate(log, default=[None]))
                else:
                    self.assertRaises(exc, f, p, c)
        self.assertRaises(AttributeError, en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos,
                          space(log, cerramientosIso=[opaque(log, 'x', areaCaptadoraSolarEfectiva=[1, u'S', 1, 1])]),
                          c)

    def test_same_as_plain(self):
        for seed in range(8):
            for name in (OPQ, TIPO):
                (a, la), (b, lb) = run_both(name, lambda log: [realistic_space(log, random.Random(seed)),
                                                               realistic_climate(log, random.Random(seed + 100))])
                self.assertEqual(a, b)
                self.assertEqual(la, lb)
                self.assertEqual(a[0], 'ok')

    def test_total_is_sum_of_types(self):
        log = Log()
        p = realistic_space(log, random.Random(1))
        c = realistic_climate(log, random.Random(2))
        total = en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, c)
        d = en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, c)
        for m in range(12):
            self.assertAlmostEqual(total[m], d[u'Fachada'][m] + d[u'Cubierta'][m], 6)

    def test_globals_rebound(self):
        log = Log()
        els = self.elements(log, [(u'Sur', [1.0, u'Sur', 1, 1])])
        c = climate(log, default=[1.0] * 12)
        with Rebind('potenciaPorRadiacionTermicaAlCielo', lambda f, u, a: 1):
            r = en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(space(log, cerramientosIso=els), c)
        self.assertEqual(r, [(1.0 * 1.0 * 1.0 - 1) * t for t in T[:12]])
        with Rebind('diccPeridosTiempo', {'t': (2,) * 12}):
            d = en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(space(log, cerramientosIso=els), c)
        self.assertEqual(d[u'Suelo'], [0.0] * 12)


if __name__ == '__main__':
    unittest.main()
