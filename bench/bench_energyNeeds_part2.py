# -*- coding: utf-8 -*-
"""Benchmark of the energyNeeds dynamics, set-point, intermittency and reduced
set-point functions against the same functions written in plain Python
(tests/support/plain_energyNeeds.py, the twin the tests compare the module
with: the way the host's own Python would be, same operations, same calls
through the module namespace).

Run:  PYTHONPATH=build/stage python2.7 bench/bench_energyNeeds_part2.py [--quick]

Input: a year of hourly set-point schedules cut into months (672 to 744
values), with realistic schedules: a dwelling with night setback, an office
with night and weekend setback, a shop with cooling switched off at night.
Every figure is the best of several repeats, in microseconds per call, and
the ratio is plain Python time over module time.
"""
from __future__ import print_function

import os
import sys
import timeit

from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests'))
import benchtable  # noqa: E402
from support import plain_energyNeeds as plain  # noqa: E402

# --------------------------------------------------------------------------
# schedules
# --------------------------------------------------------------------------
HOURS = (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744)


def month_schedule(kind, month):
    start = sum(HOURS[:month])
    out = []
    for h in range(start, start + HOURS[month]):
        hour, weekday = h % 24, (h // 24) % 7          # 1 January a Monday
        if kind == 'dwelling heating':                  # 21 from 7 to 23, 17 at night
            out.append(21.0 if 7 <= hour < 23 else 17.0)
        elif kind == 'office heating':                  # 20 working hours, 15 nights and weekends
            out.append(20 if weekday < 5 and 8 <= hour < 19 else 15)
        elif kind == 'office cooling':                  # 25 working hours, switched off (30) otherwise
            out.append(25.0 if weekday < 5 and 8 <= hour < 19 else 30.0)
        else:                                           # shop cooling: 24 daytime, 27 evenings, off at night
            out.append(24.0 if 9 <= hour < 20 else (27.0 if hour < 23 else 35.0))
    return out


KINDS = ('dwelling heating', 'office heating', 'office cooling', 'shop cooling')
TE = [8.0, 9.5, 11.8, 13.4, 16.9, 21.3, 24.6, 24.5, 21.2, 16.9, 12.0, 9.2]


# --------------------------------------------------------------------------
# timing
# --------------------------------------------------------------------------
def best(fn, quick):
    number = 1
    while True:
        t = timeit.timeit(fn, number=number)
        if t > (0.02 if quick else 0.1):
            break
        number *= 4
    repeats = 3 if quick else 5
    return min(timeit.repeat(fn, number=number, repeat=repeats)) / number


def cases():
    """(name, module call, plain call, group) over a representative workload."""
    months = [(k, m, month_schedule(k, m)) for k in KINDS for m in (0, 1, 6)]
    runs = [(L, max(L), plain.devuelveRachas(L, max(L))) for _, _, L in months]
    taus = [(30.0 + k, 150.0, 8.5) for k in range(12)]
    s12 = [30.0 + 2.5 * k for k in range(12)]
    g12 = [0.2 + 0.07 * k for k in range(12)]

    def each(fn):
        return lambda: [fn(*a) for a in months]

    def over_months(f):
        return lambda: [f(L) for _, _, L in months]

    out = []
    # runs and filters (one call per month schedule)
    out.append(('devuelveRachas', lambda: [en.devuelveRachas(L, S) for L, S, _ in runs],
                lambda: [plain.devuelveRachas(L, S) for L, S, _ in runs], 'runs'))
    out.append(('serializaListaRachas', lambda: [en.serializaListaRachas(r) for _, _, r in runs],
                lambda: [plain.serializaListaRachas(r) for _, _, r in runs], 'runs'))
    out.append(('filtroModoB', lambda: [en.filtroModoB(r, S, 15) for _, S, r in runs],
                lambda: [plain.filtroModoB(r, S, 15) for _, S, r in runs], 'runs'))
    out.append(('filtroModoA', lambda: [en.filtroModoA(r, S, 5) for _, S, r in runs],
                lambda: [plain.filtroModoA(r, S, 5) for _, S, r in runs], 'runs'))
    out.append(('filtroModoCalefaccion', lambda: [en.filtroModoCalefaccion(r, 16.0) for _, _, r in runs],
                lambda: [plain.filtroModoCalefaccion(r, 16.0) for _, _, r in runs], 'runs'))
    out.append(('filtroModoRefrigeracion', lambda: [en.filtroModoRefrigeracion(r, 2.0) for _, _, r in runs],
                lambda: [plain.filtroModoRefrigeracion(r, 2.0) for _, _, r in runs], 'runs'))
    # set-points and fractions (one call per month schedule)
    for name in ('determinacionConsignaCalefaccionContinua', 'determinacionConsignaRefrigeracionContinua',
                 'determinacionFraccionHorasEnConsignaCalefaccion',
                 'determinacionFraccionDiasEnConsignaRefrigeracion'):
        out.append((name, over_months(getattr(en, name)), over_months(getattr(plain, name)), 'set-points'))
    for name in ('determinacionConsignaCalefaccionCalculo', 'determinacionConsignaRefrigeracionCalculo'):
        fm, fp = getattr(en, name), getattr(plain, name)
        out.append((name, lambda fm=fm: [fm(L, 15, TE[m]) for _, m, L in months],
                    lambda fp=fp: [fp(L, 15, TE[m]) for _, m, L in months], 'set-points'))
    # object road of the calculation set-point: a schedule of float subclasses
    class F(float):
        pass
    Lf = [F(x) for x in month_schedule('office heating', 0)]
    out.append(('determinacionConsignaCalefaccionCalculo (float subclass values)',
                lambda: en.determinacionConsignaCalefaccionCalculo(Lf, 15, 8.0),
                lambda: plain.determinacionConsignaCalefaccionCalculo(Lf, 15, 8.0), 'set-points'))
    # dynamics (a year of monthly values)
    out.append(('getCapacidadCalorificaInterna', lambda: en.getCapacidadCalorificaInterna(120.0, 'Pesado'),
                lambda: plain.getCapacidadCalorificaInterna(120.0, 'Pesado'), 'numbers'))
    out.append(('getConstanteTiempoEdificio', lambda: en.getConstanteTiempoEdificio(3.1e7, s12, s12),
                lambda: plain.getConstanteTiempoEdificio(3.1e7, s12, s12), 'numbers'))
    tau12 = [t[0] for t in taus]
    out.append(('getAlfaH', lambda: en.getAlfaH(tau12), lambda: plain.getAlfaH(tau12), 'numbers'))
    out.append(('getAlfaC', lambda: en.getAlfaC(tau12), lambda: plain.getAlfaC(tau12), 'numbers'))
    out.append(('getGammaHCalefaccion', lambda: en.getGammaHCalefaccion(1234.5, 2345.6),
                lambda: plain.getGammaHCalefaccion(1234.5, 2345.6), 'numbers'))
    out.append(('getGammaCRefrigeracion', lambda: en.getGammaCRefrigeracion(2345.6, 1234.5),
                lambda: plain.getGammaCRefrigeracion(2345.6, 1234.5), 'numbers'))
    out.append(('factorUtilizacionGanaciasCalefaccion', lambda: en.factorUtilizacionGanaciasCalefaccion(0.53, 3.1),
                lambda: plain.factorUtilizacionGanaciasCalefaccion(0.53, 3.1), 'numbers'))
    out.append(('factorUtilizacionGanaciasRefrigeracion',
                lambda: en.factorUtilizacionGanaciasRefrigeracion(1.9, 3.1),
                lambda: plain.factorUtilizacionGanaciasRefrigeracion(1.9, 3.1), 'numbers'))
    # intermittency
    out.append(('factorReductorCalefaccionIntermitente',
                lambda: en.factorReductorCalefaccionIntermitente(150.0, 0.5, 0.42),
                lambda: plain.factorReductorCalefaccionIntermitente(150.0, 0.5, 0.42), 'numbers'))
    out.append(('factorReductorRefrigeracionIntermitente',
                lambda: en.factorReductorRefrigeracionIntermitente(150.0, 0.8, 0.71),
                lambda: plain.factorReductorRefrigeracionIntermitente(150.0, 0.8, 0.71), 'numbers'))
    out.append(('coeficienteReductorFrioIntermitencia', lambda: en.coeficienteReductorFrioIntermitencia(48, 1),
                lambda: plain.coeficienteReductorFrioIntermitencia(48, 1), 'numbers'))
    # reduced set-point chain (a year of monthly values)
    tc, tr, te = [20.0] * 12, [16.0] * 12, TE
    d1 = plain.reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te)
    d2 = plain.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te)
    f3 = plain.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0)
    d4 = plain.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12)
    out.append(('reduccionDelSaltoTermicoAdimensionalConsignaReducida',
                lambda: en.reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te),
                lambda: plain.reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te), 'numbers'))
    out.append(('reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
                lambda: en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te),
                lambda: plain.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te), 'numbers'))
    out.append(('tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
                lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0),
                lambda: plain.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0),
                'numbers'))
    out.append(('reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido',
                lambda: en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12),
                lambda: plain.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12),
                'numbers'))
    out.append(('factorReductor', lambda: en.factorReductor([8] * 12, [5] * 12, d4),
                lambda: plain.factorReductor([8] * 12, [5] * 12, d4), 'numbers'))
    # the arguments of the one-number and twelve-value rows, for the empty call of the same arity
    EMPTY_ARGS.update({
        'getCapacidadCalorificaInterna': (120.0, 'Pesado'), 'getConstanteTiempoEdificio': (3.1e7, s12, s12),
        'getAlfaH': (tau12,), 'getAlfaC': (tau12,), 'getGammaHCalefaccion': (1234.5, 2345.6),
        'getGammaCRefrigeracion': (2345.6, 1234.5), 'factorUtilizacionGanaciasCalefaccion': (0.53, 3.1),
        'factorUtilizacionGanaciasRefrigeracion': (1.9, 3.1),
        'factorReductorCalefaccionIntermitente': (150.0, 0.5, 0.42),
        'factorReductorRefrigeracionIntermitente': (150.0, 0.8, 0.71),
        'coeficienteReductorFrioIntermitencia': (48, 1),
        'reduccionDelSaltoTermicoAdimensionalConsignaReducida': (tc, tr, te),
        'reduccionDelSaltoTermicoAdimensionalLibreOscilacion': (tc, g12, te),
        'tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida': (d1, d2, tau12, 8.0),
        'reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido': (f3, d2, d1, 8.0, tau12),
        'factorReductor': ([8] * 12, [5] * 12, d4),
    })
    return out, len(months)


EMPTY_ARGS = {}  # filled by cases()


# Rows of twelve monthly values (the others in the 'numbers' group take one number).
TWELVE = ('getConstanteTiempoEdificio', 'getAlfaH', 'getAlfaC', 'factorReductor',
          'reduccionDelSaltoTermicoAdimensionalConsignaReducida', 'reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
          'tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
          'reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido')
NOTES = {
    'determinacionConsignaCalefaccionCalculo (float subclass values)':
        'object road: every value is a host number object',
    'getGammaHCalefaccion': 'floor: the call itself', 'getGammaCRefrigeracion': 'floor: the call itself',
    'getCapacidadCalorificaInterna': 'floor: the call itself',
    'factorUtilizacionGanaciasCalefaccion': 'floor: the call itself and two float powers',
    'factorUtilizacionGanaciasRefrigeracion': 'floor: the call itself and two float powers',
    'factorReductorCalefaccionIntermitente': 'floor: the call itself',
    'factorReductorRefrigeracionIntermitente': 'floor: the call itself',
    'coeficienteReductorFrioIntermitencia': 'floor: the call itself',
}


def main():
    quick = '--quick' in sys.argv
    rows, nmonths = cases()
    table = benchtable.Table('energyNeeds: dynamics, set-points, intermittency, reduced set-point chain '
                             '(bench/bench_energyNeeds_part2.py%s)' % (' --quick' if quick else ''), en,
                             'best of %d repeats, time per row; set-point rows make %d month calls each'
                             % (3 if quick else 5, nmonths))
    for name, fm, fp, group in rows:
        # both sides must agree before they are timed
        a, b = fm(), fp()
        if repr(a) != repr(b):
            raise SystemExit('%s: module %r != plain %r' % (name, a, b))
        tm, tp = best(fm, quick), best(fp, quick)
        if group == 'numbers':
            group = 'twelve values' if name in TWELVE else 'one number'
        note = NOTES.get(name, '')
        if name in EMPTY_ARGS:
            empty = benchtable.empty_call_note(lambda f: best(f, quick), tm, EMPTY_ARGS[name])
            note = '; '.join(x for x in (note, empty) if x)
        table.add(name, group, tm, tp, note)
    table.show()


if __name__ == '__main__':
    main()
