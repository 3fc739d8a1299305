# -*- coding: utf-8 -*-
"""energyNeeds: the frame, transmission and gain functions against the plain
model on generated values of every kind the host may hand in: floats, ints,
longs and bools mixed, ints at the edge of their range, negative zero, huge
floats, number objects of the host with their own arithmetic, lists, tuples,
list subclasses and iterators, series of 0 to 14 values, byte, unicode and
non-ASCII texts and text objects, host members whose reading fails, and
module globals rebound by the host.  Results are compared by type and bit
pattern, errors by type and text, and the host reads, calls, comparisons and
arithmetic by their order."""
import os
import random
import sys
import unittest
import warnings

from support import plain_energyNeeds as plain
from test_frame import Rebind
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

EVENTS = []
# fewer draws under valgrind, where each call is some fifty times slower
SCALE = 4 if os.environ.get('QM_UNDER_VALGRIND') else 1


def canon(x):
    t = type(x)
    if t is float:
        return ('float', x.hex() if x == x else 'nan')
    if t in (int, long, bool, str, unicode):
        return (t.__name__, x)
    if t in (list, tuple):
        return (t.__name__, [canon(v) for v in x])
    if t is dict:
        return ('dict', sorted((canon(k), canon(v)) for k, v in x.items()))
    if isinstance(x, Number):
        return ('Number', canon(x.v))
    if t.__name__.endswith('iterator'):
        return (t.__name__,)
    return (t.__name__, repr(x))


class Number(object):
    """A number object of the host: its arithmetic and conversion are logged."""

    def __init__(self, v):
        self.v = v

    def _op(name, f):
        def op(self, o):
            ov = o.v if isinstance(o, Number) else o
            EVENTS.append((name, canon(self.v), canon(ov)))
            return Number(f(self.v, ov))
        return op

    __add__ = _op('add', lambda a, b: a + b)
    __radd__ = _op('radd', lambda a, b: b + a)
    __sub__ = _op('sub', lambda a, b: a - b)
    __rsub__ = _op('rsub', lambda a, b: b - a)
    __mul__ = _op('mul', lambda a, b: a * b)
    __rmul__ = _op('rmul', lambda a, b: b * a)
    __div__ = _op('div', lambda a, b: a / b)
    __rdiv__ = _op('rdiv', lambda a, b: b / a)
    del _op

    def __float__(self):
        EVENTS.append(('float', canon(self.v)))
        return float(self.v)


class Text(object):
    """A text object of the host: its comparisons are logged."""

    def __init__(self, s):
        self.s = s

    def __eq__(self, o):
        EVENTS.append(('eq', self.s, canon(o)))
        return self.s == o

    def __ne__(self, o):
        EVENTS.append(('ne', self.s, canon(o)))
        return self.s != o

    def __hash__(self):
        return hash(self.s)

    def __repr__(self):
        return 'Text(%r)' % (self.s,)


class Host(object):
    """A host object with the given members; callables marked as methods log
    their calls, and a member can raise on its next reads."""

    def __init__(self, label, members, errors):
        object.__setattr__(self, '_s', (label, members, errors))

    def __getattribute__(self, name):
        label, members, errors = object.__getattribute__(self, '_s')
        EVENTS.append(('get', label, name))
        err = errors.get(name)
        if err:
            raise err.pop(0)
        if name not in members:
            raise AttributeError(name)
        v = members[name]
        if isinstance(v, Method):
            def call(*a, **k):
                EVENTS.append(('call', label, name, canon(a), canon(k)))
                return v.fn(*a, **k)
            return call
        return v

    def __repr__(self):
        return 'Host(%s)' % object.__getattribute__(self, '_s')[0]


class Method(object):
    def __init__(self, fn):
        self.fn = fn


TEXTS = [u'Cubierta', 'Cubierta', u'Suelo', 'Suelo', u'Partición Interior', 'Partición Interior', u'Medianera',
         'Medianera', 'Norte', u'Sur', u'Fachada', 'Fachada', u'Hueco', 'Hueco', 'Lucernario', u'ó', None, 3]


class Values(object):
    """Values drawn from one seed, the same for both implementations."""

    def __init__(self, seed, objects):
        self.r = random.Random(seed)
        self.objects = objects

    def num(self):
        r = self.r
        w = r.random()
        if w < 0.4:
            v = r.uniform(-50, 50)
        elif w < 0.7:
            v = r.randint(-30, 30)
        else:
            v = r.choice([long(r.randint(-5, 5)), True, False, -0.0, sys.maxint, -sys.maxint - 1, sys.maxint // 2,
                          1e308, -1e308, 1e-320, 0, 0.0])
        if self.objects and r.random() < 0.2:
            return Number(v)
        return v

    def text(self):
        t = self.r.choice(TEXTS)
        if self.objects and self.r.random() < 0.2:
            return Text(t)
        return t

    def series(self, iterators=True):
        r = self.r
        vals = [self.num() for _ in range(r.choice([0, 1, 5, 11, 12, 12, 12, 13, 14]))]
        k = r.random()
        if k < 0.55 or (k >= 0.75 and not iterators):
            return vals
        if k < 0.75:
            return tuple(vals)
        if k < 0.88:
            return iter(vals)

        class Series(list):
            pass
        return Series(vals)

    def errors(self, names):
        errs = {}
        for n in names:
            if self.r.random() < 0.07:
                errs[n] = [self.r.choice([ValueError('v'), AttributeError('a'), KeyError('k')])]
        return errs

    def space(self):
        r = self.r
        opaques = []
        for k in range(r.randint(0, 5)):
            us = [self.num() for _ in range(15)]
            m = {'getTipoCerramiento': Method((lambda t: lambda: t)(self.text())),
                 'uCorregida': Method((lambda us: lambda a, b: us.pop(0))(us)),
                 'orientacion': self.text()}
            if r.random() < 0.8:
                m['superficieNeta'] = self.num()
            if r.random() < 0.8:
                m['superficie'] = self.num()
            area = [self.num(), self.text(), self.num(), self.num()]
            if r.random() < 0.05:
                area = area[:3]
            m['areaCaptadoraSolarEfectiva'] = Method((lambda a: lambda: a)(tuple(area) if r.random() < 0.2
                                                                             else area))
            opaques.append(Host('c%d' % k, m, self.errors(['superficieNeta', 'superficie', 'orientacion'])))
        windows = []
        for k in range(r.randint(0, 4)):
            us = [self.num() for _ in range(15)]
            area = [self.series(), self.text(), r.choice(['Hueco', u'Hueco', 'Lucernario', u'ó', 'ó', None]),
                    self.num(), r.choice([self.num(), '4.5', 'x']), 'extra']
            windows.append(Host('h%d' % k, {'superficie': self.num(),
                                            'uCorregida': Method((lambda us: lambda a, b: us.pop(0))(us)),
                                            'areaCaptadoraSolarEfectiva': Method((lambda a: lambda: a)(area))},
                                self.errors(['superficie'])))
        bridges = [Host('b%d' % k, {'longitud': self.num(), 'fi': self.num()}, {}) for k in range(r.randint(0, 4))]
        members = {'cerramientosIso': opaques if r.random() < 0.7 else tuple(opaques)}
        if r.random() < 0.85:
            members['huecosIso'] = windows if r.random() < 0.7 else tuple(windows)
        if r.random() < 0.85:
            members['puentesTermicosIso'] = bridges if r.random() < 0.8 else tuple(bridges)
        return Host('p', members, self.errors(['huecosIso', 'puentesTermicosIso']))

    def climate(self):
        table = {}
        seed = self.r.random()

        def radiacionPorOrientacion(orientacionTRD5):
            key = repr(orientacionTRD5)
            if key not in table:
                table[key] = Values(seed + len(table), self.objects).series(iterators=False)
            return table[key]
        return Host('clima', {'radiacionPorOrientacion': Method(radiacionPorOrientacion)}, {})


def outcome(fn, args):
    try:
        return ('ok', canon(fn(*args)))
    except Exception as e:
        return ('error', type(e).__name__, str(e))


SPACE_FUNCTIONS = [
    ('getCoeficientesTransferenciaCalorPorTransmisionCerramientos',
     lambda v: (v.space(), v.text(), v.series(), v.series())),
    ('getCoeficientesTransferenciaCalorPorTransmisionHuecos', lambda v: (v.space(), v.series(), v.series())),
    ('getCoeficientesTransferenciaCalorPorPuentesTermicos', lambda v: (v.space(),)),
    ('getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados', lambda v: (v.space(), v.climate())),
    ('getTransferenciaDeCalorPorGananciasSolaresElementosOpacos', lambda v: (v.space(), v.climate())),
    ('getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos', lambda v: (v.space(), v.climate())),
]

SERIES_FUNCTIONS = [
    ('tokWh', lambda v: (v.num(),)),
    ('media', lambda v: (v.series(iterators=False),)),
    ('agrupaValoresHorariosEnDias',
     lambda v: ([v.num() for _ in range(v.r.choice([0, 1, 23, 24, 25, 48, 50]))],)),
    ('agrupaValoresDiariosEnMeses', lambda v: (range(v.r.choice([0, 30, 100, 365, 366])),)),
    ('getHx', lambda v: ([v.num() for _ in range(v.r.randint(0, 4))], [v.series() for _ in range(v.r.randint(0, 4))],
                         v.num())),
    ('getHve', lambda v: (v.series(), v.series())),
    ('getTransferenciaTotalDeCalorPorTransmision', lambda v: (v.series(), v.series(), v.series())),
    ('getTransferenciaTotalDeCalorPorVentilacion', lambda v: (v.series(), v.series(), v.series())),
    ('getTransferenciaDeCalorPorIluminacion', lambda v: (v.series(),)),
    ('getTransferenciaDeCalorPorOcupacionSensible', lambda v: (v.series(),)),
    ('potenciaPorRadiacionTermicaAlCielo', lambda v: tuple(v.num() for _ in range(v.r.randint(0, 3)))),
    ('getAreaSolarEfectivaElementoOpaco', lambda v: tuple(v.num() for _ in range(v.r.randint(0, 4)))),
]


def both(name, make, seed, objects):
    runs = []
    for impl in (en, plain):
        del EVENTS[:]
        args = make(Values(seed, objects))
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            result = outcome(getattr(impl, name), args)
        runs.append((result, list(EVENTS)))
    return runs


class MixedValuesTest(unittest.TestCase):
    def check(self, functions, seeds):
        for name, make in functions:
            kinds = set()
            for seed in seeds:
                got, want = both(name, make, seed, objects=seed % 2 == 1)
                self.assertEqual(got[0], want[0], '%s, seed %d' % (name, seed))
                self.assertEqual(got[1], want[1], '%s, seed %d: host events differ' % (name, seed))
                kinds.add(got[0][0] if got[0][0] == 'ok' else got[0][1])
            self.assertIn('ok', kinds, name)

    def test_series_functions(self):
        self.check(SERIES_FUNCTIONS, range(160 // SCALE))

    def test_space_functions(self):
        self.check(SPACE_FUNCTIONS, range(160 // SCALE))

    def test_globals_rebound(self):
        # every global the functions reach, rebound to a logging wrapper of the
        # same implementation's own; the period table cut short or of mixed kinds
        names = ['getHx', 'potenciaPorRadiacionTermicaAlCielo', 'media', 'getTransferenciaTotalDeCalorPorTransmision']
        functions = SPACE_FUNCTIONS + [f for f in SERIES_FUNCTIONS if f[0] in (
            'agrupaValoresHorariosEnDias', 'getTransferenciaTotalDeCalorPorVentilacion',
            'getTransferenciaDeCalorPorIluminacion')]
        tables = [plain.diccPeridosTiempo['t'], plain.diccPeridosTiempo['t'][:7], (1, 2.5, 3L) * 5]
        for name, make in functions:
            for seed in range(48 // SCALE):
                runs = []
                for impl in (en, plain):
                    own = dict((n, getattr(impl, n)) for n in names)

                    def wrap(n):
                        def wrapper(*a, **k):
                            EVENTS.append(('global', n, canon(a), canon(k)))
                            return own[n](*a, **k)
                        return wrapper
                    table = dict(plain.diccPeridosTiempo)
                    table['t'] = tables[seed % 3]
                    saved = impl.diccPeridosTiempo
                    try:
                        for n in names:
                            setattr(impl, n, wrap(n))
                        impl.diccPeridosTiempo = table
                        del EVENTS[:]
                        args = make(Values(seed, objects=False))
                        with warnings.catch_warnings():
                            warnings.simplefilter('ignore')
                            runs.append((outcome(getattr(impl, name), args), list(EVENTS)))
                    finally:
                        for n in names:
                            setattr(impl, n, own[n])
                        impl.diccPeridosTiempo = saved
                self.assertEqual(runs[0], runs[1], '%s, seed %d' % (name, seed))


if __name__ == '__main__':
    unittest.main()
