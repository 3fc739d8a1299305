# -*- coding: utf-8 -*-
"""Benchmark of the compiled energyNeeds functions against the same lines in
plain Python 2.7.

Run from the repository root, with a build's stage on the module path:

    PYTHONPATH=build-<name>/stage python2.7 bench/bench_energyNeeds.py [--quick]

For each function it prints the time per call of the compiled function and of
plain Python (tests/support/plain_energyNeeds.py, the host's own lines, the
twin the tests compare the module with) and their ratio.

The space is realistic: 30 opaque elements, 15 windows and skylights and 20
thermal bridges, as host classes with ordinary Python methods.  For the
functions that mostly call back into host objects it also prints the cost of
those host calls alone -- the same attribute reads and method calls, in the
same number, driven from C by map() with operator.attrgetter/methodcaller --
and the compiled call's time as a multiple of that: 1.10 would mean our own
work around the host calls costs 10% of them; at or below 1.00 it is lost in
the cost of making the calls.
"""
import os
import random
import sys
import timeit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests'))

from support import plain_energyNeeds as plain  # noqa: E402
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en  # noqa: E402

QUICK = '--quick' in sys.argv

import benchtable  # noqa: E402

# The group of each row, and why a row stays below its group's target where
# the interpreter's own work is the floor.
GROUPS = {
    'media (8760 floats)': 'series', 'media (8760 ints)': 'series',
    'agrupaValoresHorariosEnDias (8760)': 'series', 'agrupaValoresDiariosEnMeses (365)': 'series',
    'getHx (30 elements)': 'series',
    'tokWh': 'one number', 'potenciaPorRadiacionTermicaAlCielo': 'one number',
    'getAreaSolarEfectivaElementoOpaco': 'one number',
    'getHve (12 flows)': 'twelve values', 'getTransferenciaTotalDeCalorPorTransmision': 'twelve values',
    'getTransferenciaTotalDeCalorPorVentilacion': 'twelve values',
    'getTransferenciaDeCalorPorIluminacion': 'twelve values',
    'getTransferenciaDeCalorPorOcupacionSensible': 'twelve values',
    '...PorTransmisionCerramientos (Fachada)': 'host calls', '...PorTransmisionHuecos': 'host calls',
    '...PorPuentesTermicos': 'host calls', '...GananciasSolaresElementosAcristalados': 'host calls',
    '...GananciasSolaresElementosOpacos': 'host calls', '...GananciasSolaresPorTipoElementosOpacos': 'host calls',
}
NOTES = {
    'media (8760 floats)': 'floor: plain Python adds in C too (builtin sum); the same order of float additions '
                           'keeps one dependent addition per value',
    'media (8760 ints)': 'floor: plain Python adds in C too (builtin sum)',
    'agrupaValoresDiariosEnMeses (365)': 'floor: twelve list slices, the interpreter\'s own work on both sides',
    'tokWh': 'floor: the call itself', 'potenciaPorRadiacionTermicaAlCielo': 'floor: the call itself',
    'getAreaSolarEfectivaElementoOpaco': 'floor: the call itself',
}


# ---------------------------------------------------------------- host classes

ORIENT = ['Norte', 'NE', 'Este', 'SE', 'Sur', 'SO', 'Oeste', 'NO']


class CerramientoIso(object):
    def __init__(self, tipo, orientacion, superficie, u, absortividad):
        self.tipo = tipo
        self.orientacion = orientacion
        self.superficieNeta = superficie
        self.superficie = superficie
        self.u = u
        self.absortividad = absortividad

    def getTipoCerramiento(self):
        return self.tipo

    def uCorregida(self, tI, tE):
        if self.tipo == u'Suelo':
            return self.u * 0.8
        return self.u * (1.0 + 0.002 * (tI - tE))

    def areaCaptadoraSolarEfectiva(self):
        return [self.absortividad * 0.0414 * self.u * self.superficie, self.orientacion, self.superficie, self.u]


class HuecoIso(object):
    def __init__(self, orientacion, tipo, superficie, u, ffactor):
        self.orientacion = orientacion
        self.tipo = tipo
        self.superficie = superficie
        self.u = u
        self.ffactor = ffactor

    def uCorregida(self, tI, tE):
        return self.u + 0.001 * (tI - tE)

    def areaCaptadoraSolarEfectiva(self):
        areas = [self.superficie * (1.0 - self.ffactor) * f for f in (0.7, 0.7, 0.6, 0.5, 0.4, 0.3, 0.3, 0.3, 0.4,
                                                                      0.5, 0.6, 0.7)]
        return [areas, self.orientacion, self.tipo, self.u, self.superficie]


class PuenteTermicoIso(object):
    def __init__(self, longitud, fi):
        self.longitud = longitud
        self.fi = fi


class ContenedorIso(object):
    def __init__(self, cerramientos, huecos, puentes):
        self.cerramientosIso = cerramientos
        self.huecosIso = huecos
        self.puentesTermicosIso = puentes


class Clima(object):
    def __init__(self, tabla):
        self.tabla = tabla

    def radiacionPorOrientacion(self, orientacionTRD5):
        return self.tabla[orientacionTRD5]


def build(rnd):
    tipos = [u'Fachada'] * 18 + [u'Cubierta'] * 5 + [u'Suelo'] * 3 + [u'Medianera'] * 2 + [u'Partición Interior'] * 2
    cerr = []
    for t in tipos:
        o = {u'Fachada': rnd.choice(ORIENT), u'Cubierta': u'Cubierta'}.get(t, t)
        cerr.append(CerramientoIso(t, o, rnd.uniform(2, 60), rnd.uniform(0.2, 1.8), rnd.uniform(0.3, 0.9)))
    huecos = [HuecoIso(rnd.choice(ORIENT), 'Hueco' if k % 5 else 'Lucernario', rnd.uniform(0.5, 8),
                       rnd.uniform(1.2, 5.7), rnd.uniform(0.1, 0.35)) for k in range(15)]
    puentes = [PuenteTermicoIso(rnd.uniform(1, 30), rnd.uniform(0.05, 1.2)) for _ in range(20)]
    tabla = dict((o, [rnd.uniform(20, 300) for _ in range(12)]) for o in ORIENT + [u'Cubierta'])
    return ContenedorIso(cerr, huecos, puentes), Clima(tabla)


def replays(p, clima, tI, tE):
    """The host calls each function makes, replayed with as little driver
    cost as the interpreter allows."""
    from operator import attrgetter, methodcaller
    cs = p.cerramientosIso
    hs = p.huecosIso
    pts = p.puentesTermicosIso
    tipo_of = methodcaller('getTipoCerramiento')
    area_of = methodcaller('areaCaptadoraSolarEfectiva')
    fachadas = [c for c in cs if c.getTipoCerramiento() == u'Fachada']
    u_calls = [methodcaller('uCorregida', a, b) for a, b in zip(tI, tE)]
    rad_w = [methodcaller('radiacionPorOrientacion', orientacionTRD5=h.areaCaptadoraSolarEfectiva()[1]) for h in hs]
    counted = [c for c in cs if c.orientacion != u'Suelo']
    rad_o = [methodcaller('radiacionPorOrientacion', orientacionTRD5=c.areaCaptadoraSolarEfectiva()[1])
             for c in counted if c.areaCaptadoraSolarEfectiva()[1] not in (u'Suelo', u'Medianera',
                                                                          u'Partición Interior')]
    rad_t = [methodcaller('radiacionPorOrientacion', orientacionTRD5=c.areaCaptadoraSolarEfectiva()[1])
             for c in cs if c.areaCaptadoraSolarEfectiva()[1] not in (u'Suelo', u'Medianera',
                                                                     u'Partición Interior')]
    g_cerr, g_hue, g_pt = attrgetter('cerramientosIso'), attrgetter('huecosIso'), attrgetter('puentesTermicosIso')
    g_neta, g_sup, g_orient = attrgetter('superficieNeta'), attrgetter('superficie'), attrgetter('orientacion')
    g_long, g_fi = attrgetter('longitud'), attrgetter('fi')
    ps = [p]
    cl = [clima]

    def cerramientos():
        map(g_cerr, ps)
        map(tipo_of, cs)
        map(g_neta, fachadas)
        map(g_neta, fachadas)
        for m in u_calls:
            map(m, fachadas)

    def huecos():
        map(g_hue, ps)
        map(g_hue, ps)
        map(g_sup, hs)
        for m in u_calls:
            map(m, hs)

    def puentes():
        map(g_pt, ps)
        map(g_pt, ps)
        map(g_long, pts)
        map(g_fi, pts)

    def acristalados():
        map(g_hue, ps)
        map(g_hue, ps)
        map(area_of, hs)
        for m in rad_w:
            map(m, cl)

    def opacos():
        map(g_cerr, ps)
        map(g_orient, cs)
        map(area_of, counted)
        for m in rad_o:
            map(m, cl)

    def por_tipo():
        map(g_cerr, ps)
        map(area_of, cs)
        for m in rad_t:
            map(m, cl)

    return cerramientos, huecos, puentes, acristalados, opacos, por_tipo


# ---------------------------------------------------------------- timing

def per_call(fn, budget=0.2):
    n = 1
    while True:
        t = timeit.timeit(fn, number=n)
        if t > budget / 10 or n > 10 ** 6:
            break
        n *= 4
    reps = 3 if QUICK else 7
    best = min(timeit.repeat(fn, number=n, repeat=reps))
    return best / n


def fmt(t):
    if t >= 1e-3:
        return '%8.2f ms' % (t * 1e3)
    return '%8.2f us' % (t * 1e6)


def main():
    rnd = random.Random(2024)
    p, clima = build(rnd)
    tI = [rnd.uniform(17, 25) for _ in range(12)]
    tE = [rnd.uniform(-5, 30) for _ in range(12)]
    s12 = [rnd.uniform(0, 500) for _ in range(12)]
    hours = [rnd.uniform(-5, 35) for _ in range(8760)]
    hours_int = [rnd.randint(15, 26) for _ in range(8760)]
    days = [rnd.uniform(-5, 35) for _ in range(365)]
    areas = [rnd.uniform(1, 60) for _ in range(30)]
    us = [[rnd.uniform(0.2, 2) for _ in range(12)] for _ in range(30)]
    r_cerr, r_hue, r_pt, r_acr, r_opa, r_tipo = replays(p, clima, tI, tE)

    rows = [
        # (label, compiled call, plain call, replay of its host calls or None)
        ('media (8760 floats)', lambda: en.media(hours), lambda: plain.media(hours), None),
        ('media (8760 ints)', lambda: en.media(hours_int), lambda: plain.media(hours_int), None),
        ('agrupaValoresHorariosEnDias (8760)', lambda: en.agrupaValoresHorariosEnDias(hours),
         lambda: plain.agrupaValoresHorariosEnDias(hours), None),
        ('agrupaValoresDiariosEnMeses (365)', lambda: en.agrupaValoresDiariosEnMeses(days),
         lambda: plain.agrupaValoresDiariosEnMeses(days), None),
        ('tokWh', lambda: en.tokWh(1234.5), lambda: plain.tokWh(1234.5), None),
        ('getHx (30 elements)', lambda: en.getHx(areas, us, 1), lambda: plain.getHx(areas, us, 1), None),
        ('getHve (12 flows)', lambda: en.getHve(s12, tI), lambda: plain.getHve(s12, tI), None),
        ('getTransferenciaTotalDeCalorPorTransmision', lambda: en.getTransferenciaTotalDeCalorPorTransmision(s12, tI, tE),
         lambda: plain.getTransferenciaTotalDeCalorPorTransmision(s12, tI, tE), None),
        ('getTransferenciaTotalDeCalorPorVentilacion', lambda: en.getTransferenciaTotalDeCalorPorVentilacion(s12, tI, tE),
         lambda: plain.getTransferenciaTotalDeCalorPorVentilacion(s12, tI, tE), None),
        ('getTransferenciaDeCalorPorIluminacion', lambda: en.getTransferenciaDeCalorPorIluminacion(s12),
         lambda: plain.getTransferenciaDeCalorPorIluminacion(s12), None),
        ('getTransferenciaDeCalorPorOcupacionSensible', lambda: en.getTransferenciaDeCalorPorOcupacionSensible(s12),
         lambda: plain.getTransferenciaDeCalorPorOcupacionSensible(s12), None),
        ('potenciaPorRadiacionTermicaAlCielo', lambda: en.potenciaPorRadiacionTermicaAlCielo(0.5, 2.5, 4.0),
         lambda: plain.potenciaPorRadiacionTermicaAlCielo(0.5, 2.5, 4.0), None),
        ('getAreaSolarEfectivaElementoOpaco', lambda: en.getAreaSolarEfectivaElementoOpaco(0.6, 0.0414, 1.2, 10.0),
         lambda: plain.getAreaSolarEfectivaElementoOpaco(0.6, 0.0414, 1.2, 10.0), None),
        ('...PorTransmisionCerramientos (Fachada)',
         lambda: en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(p, u'Fachada', tI, tE),
         lambda: plain.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(p, u'Fachada', tI, tE),
         r_cerr),
        ('...PorTransmisionHuecos',
         lambda: en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, tI, tE),
         lambda: plain.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, tI, tE),
         r_hue),
        ('...PorPuentesTermicos', lambda: en.getCoeficientesTransferenciaCalorPorPuentesTermicos(p),
         lambda: plain.getCoeficientesTransferenciaCalorPorPuentesTermicos(p),
         r_pt),
        ('...GananciasSolaresElementosAcristalados',
         lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, clima),
         lambda: plain.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, clima),
         r_acr),
        ('...GananciasSolaresElementosOpacos',
         lambda: en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, clima),
         lambda: plain.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, clima),
         r_opa),
        ('...GananciasSolaresPorTipoElementosOpacos',
         lambda: en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, clima),
         lambda: plain.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p, clima),
         r_tipo),
    ]
    # the arguments of the one-number and twelve-value rows, for the empty call of the same arity
    # (tokWh takes its one argument positionally)
    empty_args = {
        'tokWh': ((1234.5,), True), 'getHve (12 flows)': ((s12, tI), False),
        'getTransferenciaTotalDeCalorPorTransmision': ((s12, tI, tE), False),
        'getTransferenciaTotalDeCalorPorVentilacion': ((s12, tI, tE), False),
        'getTransferenciaDeCalorPorIluminacion': ((s12,), False),
        'getTransferenciaDeCalorPorOcupacionSensible': ((s12,), False),
        'potenciaPorRadiacionTermicaAlCielo': ((0.5, 2.5, 4.0), False),
        'getAreaSolarEfectivaElementoOpaco': ((0.6, 0.0414, 1.2, 10.0), False),
    }
    table = benchtable.Table('energyNeeds: frame, transmission, ventilation and gains (bench/bench_energyNeeds.py%s)'
                             % (' --quick' if QUICK else ''), en,
                             'best of %d repeats, time per call' % (3 if QUICK else 7))
    for label, comp, interpreted, replay in rows:
        assert repr(comp()) == repr(interpreted()), label
        tc = per_call(comp)
        tp = per_call(interpreted)
        note = NOTES.get(label, '')
        if replay is not None:
            th = per_call(replay)
            note = 'host calls alone %s; compiled / host calls %.2f' % (fmt(th).strip(), tc / th)
        if label in empty_args:
            args, positional = empty_args[label]
            empty = benchtable.empty_call_note(per_call, tc, args, positional)
            note = '; '.join(x for x in (note, empty) if x)
        table.add(label, GROUPS[label], tc, tp, note)
    table.show()


if __name__ == '__main__':
    main()
