# -*- coding: utf-8 -*-
"""Stand-ins for the host objects that energyNeeds reads: the space
(ContenedorIso), opaque element (CerramientoIso), window (HuecoIso), thermal
bridge (PuenteTermicoIso) and climate (Clima).

Each double carries only the members its host class offers to energyNeeds,
records every attribute read and every method call, in order, in a shared Log,
and can be told to raise on reading or calling a member.

    log = Log()
    w = window(log, 'w1', superficie=2.0, uCorregida=lambda ti, te: 2.5)
    w.fail_read('superficie', ValueError('boom'))
    log.events -> [('get', 'w1', 'superficie'), ('call', 'w1', 'uCorregida', (20, 5), {}), ...]

A member given a value that is callable becomes a method: reading it logs a
'get', calling what was read logs a 'call' and returns the callable's result.
Plain values are returned as they are.
"""


class Log(object):
    def __init__(self):
        self.events = []

    def add(self, *ev):
        self.events.append(ev)

    def reads(self, label=None):
        return [e[2] for e in self.events if e[0] == 'get' and (label is None or e[1] == label)]

    def calls(self, name=None):
        return [e for e in self.events if e[0] == 'call' and (name is None or e[2] == name)]

    def clear(self):
        del self.events[:]


class _Method(object):
    __slots__ = ('_d', '_name', '_fn')

    def __init__(self, d, name, fn):
        self._d = d
        self._name = name
        self._fn = fn

    def __call__(self, *args, **kwargs):
        d = self._d
        log = object.__getattribute__(d, '_log')
        label = object.__getattribute__(d, '_label')
        log.add('call', label, self._name, args, kwargs)
        err = object.__getattribute__(d, '_call_errors').get(self._name)
        if err is not None:
            raise err
        return self._fn(*args, **kwargs)


class Double(object):
    """Base of the stand-ins.  `_members` lists the members the host class
    offers; any other name reads as a missing attribute."""
    _members = ()
    _methods = ()

    def __init__(self, log, label, **members):
        for k in members:
            if k not in self._members:
                raise ValueError('%s has no member %s' % (type(self).__name__, k))
        object.__setattr__(self, '_log', log)
        object.__setattr__(self, '_label', label)
        object.__setattr__(self, '_values', dict(members))
        object.__setattr__(self, '_read_errors', {})
        object.__setattr__(self, '_call_errors', {})
        object.__setattr__(self, '_read_count', {})

    def fail_read(self, name, exc, times=None):
        """Reading `name` raises `exc` (the next `times` reads, or always)."""
        object.__getattribute__(self, '_read_errors')[name] = [exc, times]
        return self

    def fail_call(self, name, exc):
        object.__getattribute__(self, '_call_errors')[name] = exc
        return self

    def __getattribute__(self, name):
        if name.startswith('_') or name in ('fail_read', 'fail_call'):
            return object.__getattribute__(self, name)
        log = object.__getattribute__(self, '_log')
        label = object.__getattribute__(self, '_label')
        log.add('get', label, name)
        errs = object.__getattribute__(self, '_read_errors')
        if name in errs:
            exc, times = errs[name]
            if times is None or times > 0:
                if times is not None:
                    errs[name][1] = times - 1
                raise exc
        values = object.__getattribute__(self, '_values')
        if name not in values:
            raise AttributeError("'%s' object has no attribute '%s'" % (type(self).__name__, name))
        v = values[name]
        if name in type(self)._methods:
            if not callable(v):
                value = v
                v = lambda *a, **k: value
            return _Method(self, name, v)
        return v

    def __setattr__(self, name, value):
        raise AttributeError('host objects are read only here')

    def __repr__(self):
        return '<%s %s>' % (type(self).__name__, object.__getattribute__(self, '_label'))


class Space(Double):
    """ContenedorIso."""
    _members = ('cerramientosIso', 'huecosIso', 'puentesTermicosIso')


class Opaque(Double):
    """CerramientoIso."""
    _members = ('getTipoCerramiento', 'superficieNeta', 'superficie', 'uCorregida', 'orientacion',
                'areaCaptadoraSolarEfectiva')
    _methods = ('getTipoCerramiento', 'uCorregida', 'areaCaptadoraSolarEfectiva')


class Window(Double):
    """HuecoIso."""
    _members = ('superficie', 'uCorregida', 'areaCaptadoraSolarEfectiva')
    _methods = ('uCorregida', 'areaCaptadoraSolarEfectiva')


class Bridge(Double):
    """PuenteTermicoIso."""
    _members = ('longitud', 'fi')


class Climate(Double):
    """Clima: radiacionPorOrientacion(orientacionTRD5=...) -> monthly irradiances."""
    _members = ('radiacionPorOrientacion',)
    _methods = ('radiacionPorOrientacion',)


def space(log, label='p', **members):
    return Space(log, label, **members)


def opaque(log, label, **members):
    return Opaque(log, label, **members)


def window(log, label, **members):
    return Window(log, label, **members)


def bridge(log, label, **members):
    return Bridge(log, label, **members)


def climate(log, table=None, label='clima', default=None):
    """A climate answering from `table` (orientation -> series), or `default`
    (a series) for orientations not in the table."""
    table = dict(table or {})

    def radiacionPorOrientacion(orientacionTRD5):
        if orientacionTRD5 in table:
            return table[orientacionTRD5]
        if default is None:
            raise KeyError(orientacionTRD5)
        return default

    return Climate(log, label, radiacionPorOrientacion=radiacionPorOrientacion)


def u_table(values):
    """uCorregida answering values[(tI, tE)], or a function of tI and tE."""
    if callable(values):
        return values
    return lambda tI, tE: values[(tI, tE)]


# ---------------------------------------------------------------- fixtures

ORIENTATIONS = ['Norte', 'NE', 'Este', 'SE', 'Sur', 'SO', 'Oeste', 'NO']
TYPES = [u'Fachada', u'Cubierta', u'Suelo', u'Partici\xf3n Interior', u'Medianera']


def realistic_space(log, rnd, n_opaque=30, n_windows=15, n_bridges=20):
    """A space with opaque elements of every type, windows and skylights and
    thermal bridges, with plausible values drawn from `rnd` (random.Random)."""
    opaques = []
    for k in range(n_opaque):
        tipo = TYPES[k % len(TYPES)] if k < 10 else rnd.choice(TYPES[:2] + [u'Fachada'] * 3)
        if tipo == u'Cubierta':
            orient = u'Cubierta'
        elif tipo == u'Suelo':
            orient = u'Suelo'
        elif tipo == u'Fachada':
            orient = rnd.choice(ORIENTATIONS)
        else:
            orient = tipo
        area = round(rnd.uniform(2, 60), 2)
        u0 = rnd.uniform(0.2, 1.8)
        members = dict(getTipoCerramiento=tipo, orientacion=orient,
                       uCorregida=(lambda u0: lambda tI, tE: u0 * (1.0 + 0.002 * (tI - tE)))(u0),
                       areaCaptadoraSolarEfectiva=[0.6 * 0.0414 * u0 * area, orient, area, u0])
        if k % 7 != 3:
            members['superficieNeta'] = area
        if k % 5 != 1:
            members['superficie'] = area * 1.1
        opaques.append(opaque(log, 'c%d' % k, **members))
    windows = []
    for k in range(n_windows):
        area = round(rnd.uniform(0.5, 8), 2)
        u0 = rnd.uniform(1.2, 5.7)
        kind = 'Hueco' if k % 4 else rnd.choice(['Lucernario', u'Hueco'])
        orient = rnd.choice(ORIENTATIONS) if kind != 'Lucernario' else u'Cubierta'
        areas = [area * rnd.uniform(0.2, 0.5) for _ in range(12)]
        windows.append(window(log, 'h%d' % k, superficie=area,
                              uCorregida=(lambda u0: lambda tI, tE: u0 + 0.001 * (tI - tE))(u0),
                              areaCaptadoraSolarEfectiva=[areas, orient, kind, u0, area]))
    bridges = [bridge(log, 'pt%d' % k, longitud=round(rnd.uniform(1, 30), 2), fi=rnd.uniform(0.05, 1.2))
               for k in range(n_bridges)]
    return space(log, 'p', cerramientosIso=opaques, huecosIso=windows, puentesTermicosIso=bridges)


def realistic_climate(log, rnd):
    table = {}
    for o in ORIENTATIONS + [u'Cubierta']:
        table[o] = [rnd.uniform(20, 300) for _ in range(12)]
    return climate(log, table)


def monthly(rnd, lo, hi, n=12):
    return [rnd.uniform(lo, hi) for _ in range(n)]
