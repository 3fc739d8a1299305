# -*- coding: utf-8 -*-
"""Benchmark of the energyNeeds dynamics, set-point, intermittency and reduced
set-point functions against the same functions written in plain Python (the
way the host's own Python would be: same operations, same calls through the
module namespace).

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
from math import log as ln, exp

from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchtable  # noqa: E402

# --------------------------------------------------------------------------
# plain Python, written as the host would write it
# --------------------------------------------------------------------------


def media(lista):
    return float(sum(lista)) / len(lista)


def devuelveRachas(listaValoresMensuales, temperaturaConsignaCalefaccion):
    L = listaValoresMensuales
    listaEnRachas = []
    racha = [L[0]]
    for posicion in range(1, len(L)):
        valorAnterior = L[posicion - 1]
        valorActual = L[posicion]
        if valorActual == valorAnterior:
            racha.append(valorActual)
        elif valorActual == temperaturaConsignaCalefaccion:
            listaEnRachas.append(racha)
            racha = [valorActual]
        elif valorAnterior == temperaturaConsignaCalefaccion:
            listaEnRachas.append(racha)
            racha = [valorActual]
        else:
            racha.append(valorActual)
    listaEnRachas.append(racha)
    return listaEnRachas


def serializaListaRachas(listaEnRachas):
    listaValores = []
    for racha in listaEnRachas:
        for valor in racha:
            listaValores.append(valor)
    return listaValores


def filtroModoB(listaEnRachas, temperaturaConsigna, constanteTiempoEdificio):
    listaEnRachas2 = []
    nHorasParaConsideraRachaBreve = constanteTiempoEdificio / 3.0
    for racha in listaEnRachas:
        if len(racha) < nHorasParaConsideraRachaBreve:
            nuevaRacha = [temperaturaConsigna for _ in racha]
            listaEnRachas2.append(nuevaRacha)
        else:
            listaEnRachas2.append(racha)
    listaValores = serializaListaRachas(listaEnRachas2)
    return devuelveRachas(listaValores, temperaturaConsigna)


def filtroModoA(listaEnRachas, temperaturaConsigna, constanteTiempoEdificio):
    listaEnRachas2 = []
    nHorasParaConsiderIntermitencia = constanteTiempoEdificio * 5.0
    for racha in listaEnRachas:
        if len(racha) > nHorasParaConsiderIntermitencia:
            temperaturaMediaDeLaRacha = media(racha)
            if abs(temperaturaConsigna - temperaturaMediaDeLaRacha) <= 3:
                listaEnRachas2.append(racha)
        else:
            listaEnRachas2.append(racha)
    return listaEnRachas2


def filtroModoCalefaccion(listaEnRachas, temperaturaExteriorMedia):
    listaEnRachas2 = []
    for racha in listaEnRachas:
        if media(racha) > temperaturaExteriorMedia:
            listaEnRachas2.append(racha)
    return listaEnRachas2


def filtroModoRefrigeracion(listaEnRachas, temperaturaExteriorMedia):
    listaEnRachas2 = []
    for racha in listaEnRachas:
        if media(racha) < temperaturaExteriorMedia + 30:
            listaEnRachas2.append(racha)
    return listaEnRachas2


def determinacionConsignaCalefaccionContinua(L):
    return max(L)


def determinacionConsignaRefrigeracionContinua(L):
    return min(L)


def determinacionConsignaCalefaccionCalculo(listaValoresMensualesConsigna=[], constanteTiempoEdificio=15,
                                            temperaturaExteriorMedia=0.0):
    temperaturaConsignaCalefaccion = determinacionConsignaCalefaccionContinua(listaValoresMensualesConsigna)
    listaEnRachas = devuelveRachas(listaValoresMensualesConsigna, temperaturaConsignaCalefaccion)
    listaEnRachas = filtroModoB(listaEnRachas, temperaturaConsignaCalefaccion, constanteTiempoEdificio)
    listaEnRachas = filtroModoA(listaEnRachas, temperaturaConsignaCalefaccion, constanteTiempoEdificio)
    listaEnRachas = filtroModoCalefaccion(listaEnRachas, temperaturaExteriorMedia)
    listaTemperaturasConsigna = serializaListaRachas(listaEnRachas)
    try:
        temperaturaConsignaCalculo = media(listaTemperaturasConsigna)
    except:
        temperaturaConsignaCalculo = 0
    return temperaturaConsignaCalculo


def determinacionConsignaRefrigeracionCalculo(listaValoresMensualesConsigna=[], constanteTiempoEdificio=15,
                                              temperaturaExteriorMedia=0.0):
    temperaturaConsignaRefrigeracion = determinacionConsignaRefrigeracionContinua(listaValoresMensualesConsigna)
    listaEnRachas = devuelveRachas(listaValoresMensualesConsigna, temperaturaConsignaRefrigeracion)
    listaEnRachas = filtroModoB(listaEnRachas, temperaturaConsignaRefrigeracion, constanteTiempoEdificio)
    listaEnRachas = filtroModoA(listaEnRachas, temperaturaConsignaRefrigeracion, constanteTiempoEdificio)
    listaEnRachas = filtroModoRefrigeracion(listaEnRachas, temperaturaExteriorMedia)
    listaTemperaturasConsigna = serializaListaRachas(listaEnRachas)
    try:
        temperaturaConsignaCalculo = media(listaTemperaturasConsigna)
    except:
        temperaturaConsignaCalculo = 100.0
    return temperaturaConsignaCalculo


def determinacionFraccionHorasEnConsignaCalefaccion(L):
    temperaturaConsignaCalefaccion = determinacionConsignaCalefaccionContinua(L)
    nHoras = L.count(temperaturaConsignaCalefaccion)
    return float(nHoras) / len(L)


def determinacionFraccionDiasEnConsignaRefrigeracion(L):
    temperaturaConsignaRefrigeracion = determinacionConsignaRefrigeracionContinua(L)
    nDiasTotales = len(L)
    nDias = 0
    for i in range(0, len(L), 24):
        try:
            if temperaturaConsignaRefrigeracion in L[i:i + 24]:
                nDias = nDias + 1.0
        except:
            pass
    return nDias / (nDiasTotales / 24.0)


def getCapacidadCalorificaInterna(superficie=100.0, clase="Medio"):
    diccionarioValores = {}
    diccionarioValores["Muy ligero"] = 80000.0
    diccionarioValores["Ligero"] = 110000.0
    diccionarioValores["Medio"] = 165000.0
    diccionarioValores["Pesado"] = 260000.0
    diccionarioValores["Muy pesado"] = 370000.0
    if clase not in diccionarioValores.keys():
        clase = "Medio"
    constante = diccionarioValores[clase]
    return superficie * constante


def getConstanteTiempoEdificio(cm=0.0, hTradj=[], hVeadj=[]):
    tau = []
    for hT, hV in zip(hTradj, hVeadj):
        if hT + hV:
            tau.append((cm / 3600) / (hT + hV))
        else:
            tau.append(8760)
    return tau


def getAlfaH(constanteDeTiempo=[]):
    alfaH0 = 1.0
    constanteDeTiempoH0 = 15.0
    return [alfaH0 + cT / constanteDeTiempoH0 for cT in constanteDeTiempo]


getAlfaC = getAlfaH


def getGammaHCalefaccion(qHgn, qHht):
    if qHht > 0:
        gammaH = qHgn / qHht
    else:
        gammaH = 0
    return gammaH


getGammaCRefrigeracion = getGammaHCalefaccion


def factorUtilizacionGanaciasCalefaccion(gammaH=1.0, alfaH=1.0):
    if gammaH >= 0.0 and gammaH != 1.0:
        netaHgn = (1.0 - gammaH ** alfaH) / (1.0 - gammaH ** (alfaH + 1))
    elif gammaH == 1.0:
        netaHgn = alfaH / (alfaH + 1.0)
    elif gammaH < 0.0:
        netaHgn = 1.0 / gammaH
    return netaHgn


def factorUtilizacionGanaciasRefrigeracion(gammaC=1.0, alfaC=1.0):
    if gammaC > 0.0 and gammaC != 1.0:
        netaCls = (1.0 - gammaC ** (-alfaC)) / (1.0 - gammaC ** (-(alfaC + 1)))
    elif gammaC == 1.0:
        netaCls = alfaC / (alfaC + 1.0)
    elif gammaC <= 0.0:
        netaCls = 1.0
    return netaCls


def factorReductorCalefaccionIntermitente(constanteDeTiempo=15.0, gammaH=1.0, fraccionHoras=0.42):
    bHred = 3.0
    tauH0 = 15.0
    aHred = 1 - bHred * (tauH0 / constanteDeTiempo) * gammaH * (1 - fraccionHoras)
    if aHred <= fraccionHoras:
        aHred = fraccionHoras
    if aHred > 1.0:
        aHred = 1.0
    return aHred


factorReductorRefrigeracionIntermitente = factorReductorCalefaccionIntermitente


def coeficienteReductorFrioIntermitencia(duracionReduccionFinDesemana=48, numeroVecesSeRepiteALaSemana=1):
    bCRed = 0.3
    fCRedWknd = float(duracionReduccionFinDesemana * numeroVecesSeRepiteALaSemana) / 24.0 / 7.0
    return (1.0 - fCRedWknd) + fCRedWknd * bCRed


def reduccionDelSaltoTermicoAdimensionalConsignaReducida(temperaturasConsigna=[20] * 12,
                                                         temperaturasReducida=[10] * 12,
                                                         temperaturasExteriores=[0] * 12):
    out = []
    for tC, tR, tE in zip(temperaturasConsigna, temperaturasReducida, temperaturasExteriores):
        if tC <= tE:
            deltaT = 1.0
            if tR <= tE:
                deltaT = 0.0
        else:
            deltaT = float(tR - tE) / (tC - tE)
        out.append(deltaT)
    return out


def reduccionDelSaltoTermicoAdimensionalLibreOscilacion(temperaturasConsigna=[20] * 12,
                                                        gammasModoContinuo=[0.5] * 12,
                                                        temperaturasExteriores=[0] * 12):
    out = []
    for tC, gamma, tE in zip(temperaturasConsigna, gammasModoContinuo, temperaturasExteriores):
        if tC <= tE:
            deltaT = 1.0
        else:
            deltaT = gamma
        if deltaT < 0:
            deltaT = 0.0
        elif deltaT > 1:
            deltaT = 1.0
        out.append(deltaT)
    return out


def tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(deltaTSetpointReducido=[0.5] * 12,
                                                               deltaTLibreOscilacion=[0.8] * 12,
                                                               constanteDeTiempo=[15.0] * 12,
                                                               tiempoConsignaReducida=8.0):
    if tiempoConsignaReducida <= 0.0:
        return [0.0] * 12
    out = []
    for dTSPR, dTLO, cT in zip(deltaTSetpointReducido, deltaTLibreOscilacion, constanteDeTiempo):
        if dTSPR <= dTLO:
            fH = 1.0
            if dTLO == 1.0:
                fH = 0.0
        else:
            tiempoLibreOscilacion = (cT * -1) * ln((dTSPR - dTLO) / (1 - dTLO))
            fH = tiempoLibreOscilacion / tiempoConsignaReducida
        out.append(fH)
    return out


def reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(fHRedLow=[0.5] * 12,
                                                                 deltaTLibreOscilacion=[0.5] * 12,
                                                                 deltaTSetpointReducido=[0.5] * 12,
                                                                 tiempoConsignaReducida=8.0,
                                                                 constanteDeTiempo=[15.0] * 12):
    t = tiempoConsignaReducida
    if t <= 0.0:
        return [1.0] * 12
    out = []
    for fH, dTLO, dTSR, cT in zip(fHRedLow, deltaTLibreOscilacion, deltaTSetpointReducido, constanteDeTiempo):
        if fH >= 1:
            d = dTLO + ((1 - dTLO) / (t / cT)) * (1 - exp((-t) / cT))
        else:
            d = ((1 - dTSR) / (t / cT) + fH * dTLO) + (1 - fH) * dTSR
        out.append(d)
    return out


def factorReductor(duracionPeriodoReducido=[8] * 12, numeroVecesSeRepiteALaSemana=[1] * 12,
                   deltaTPeriodoTemperaturaReducida=[0.5] * 12):
    out = []
    for d, n, deltaT in zip(duracionPeriodoReducido, numeroVecesSeRepiteALaSemana, deltaTPeriodoTemperaturaReducida):
        fHRed = float(d * n) / 168.0
        aH = (1.0 - fHRed) + fHRed * deltaT
        if aH > 1.0:
            aH = 1.0
        out.append(aH)
    return out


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
    runs = [(L, max(L), devuelveRachas(L, max(L))) for _, _, L in months]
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
                lambda: [devuelveRachas(L, S) for L, S, _ in runs], 'runs'))
    out.append(('serializaListaRachas', lambda: [en.serializaListaRachas(r) for _, _, r in runs],
                lambda: [serializaListaRachas(r) for _, _, r in runs], 'runs'))
    out.append(('filtroModoB', lambda: [en.filtroModoB(r, S, 15) for _, S, r in runs],
                lambda: [filtroModoB(r, S, 15) for _, S, r in runs], 'runs'))
    out.append(('filtroModoA', lambda: [en.filtroModoA(r, S, 5) for _, S, r in runs],
                lambda: [filtroModoA(r, S, 5) for _, S, r in runs], 'runs'))
    out.append(('filtroModoCalefaccion', lambda: [en.filtroModoCalefaccion(r, 16.0) for _, _, r in runs],
                lambda: [filtroModoCalefaccion(r, 16.0) for _, _, r in runs], 'runs'))
    out.append(('filtroModoRefrigeracion', lambda: [en.filtroModoRefrigeracion(r, 2.0) for _, _, r in runs],
                lambda: [filtroModoRefrigeracion(r, 2.0) for _, _, r in runs], 'runs'))
    # set-points and fractions (one call per month schedule)
    for name in ('determinacionConsignaCalefaccionContinua', 'determinacionConsignaRefrigeracionContinua',
                 'determinacionFraccionHorasEnConsignaCalefaccion',
                 'determinacionFraccionDiasEnConsignaRefrigeracion'):
        out.append((name, over_months(getattr(en, name)), over_months(globals()[name]), 'set-points'))
    for name in ('determinacionConsignaCalefaccionCalculo', 'determinacionConsignaRefrigeracionCalculo'):
        fm, fp = getattr(en, name), globals()[name]
        out.append((name, lambda fm=fm: [fm(L, 15, TE[m]) for _, m, L in months],
                    lambda fp=fp: [fp(L, 15, TE[m]) for _, m, L in months], 'set-points'))
    # object road of the calculation set-point: a schedule of float subclasses
    class F(float):
        pass
    Lf = [F(x) for x in month_schedule('office heating', 0)]
    out.append(('determinacionConsignaCalefaccionCalculo (float subclass values)',
                lambda: en.determinacionConsignaCalefaccionCalculo(Lf, 15, 8.0),
                lambda: determinacionConsignaCalefaccionCalculo(Lf, 15, 8.0), 'set-points'))
    # dynamics (a year of monthly values)
    out.append(('getCapacidadCalorificaInterna', lambda: en.getCapacidadCalorificaInterna(120.0, 'Pesado'),
                lambda: getCapacidadCalorificaInterna(120.0, 'Pesado'), 'numbers'))
    out.append(('getConstanteTiempoEdificio', lambda: en.getConstanteTiempoEdificio(3.1e7, s12, s12),
                lambda: getConstanteTiempoEdificio(3.1e7, s12, s12), 'numbers'))
    tau12 = [t[0] for t in taus]
    out.append(('getAlfaH', lambda: en.getAlfaH(tau12), lambda: getAlfaH(tau12), 'numbers'))
    out.append(('getAlfaC', lambda: en.getAlfaC(tau12), lambda: getAlfaC(tau12), 'numbers'))
    out.append(('getGammaHCalefaccion', lambda: en.getGammaHCalefaccion(1234.5, 2345.6),
                lambda: getGammaHCalefaccion(1234.5, 2345.6), 'numbers'))
    out.append(('getGammaCRefrigeracion', lambda: en.getGammaCRefrigeracion(2345.6, 1234.5),
                lambda: getGammaCRefrigeracion(2345.6, 1234.5), 'numbers'))
    out.append(('factorUtilizacionGanaciasCalefaccion', lambda: en.factorUtilizacionGanaciasCalefaccion(0.53, 3.1),
                lambda: factorUtilizacionGanaciasCalefaccion(0.53, 3.1), 'numbers'))
    out.append(('factorUtilizacionGanaciasRefrigeracion',
                lambda: en.factorUtilizacionGanaciasRefrigeracion(1.9, 3.1),
                lambda: factorUtilizacionGanaciasRefrigeracion(1.9, 3.1), 'numbers'))
    # intermittency
    out.append(('factorReductorCalefaccionIntermitente',
                lambda: en.factorReductorCalefaccionIntermitente(150.0, 0.5, 0.42),
                lambda: factorReductorCalefaccionIntermitente(150.0, 0.5, 0.42), 'numbers'))
    out.append(('factorReductorRefrigeracionIntermitente',
                lambda: en.factorReductorRefrigeracionIntermitente(150.0, 0.8, 0.71),
                lambda: factorReductorRefrigeracionIntermitente(150.0, 0.8, 0.71), 'numbers'))
    out.append(('coeficienteReductorFrioIntermitencia', lambda: en.coeficienteReductorFrioIntermitencia(48, 1),
                lambda: coeficienteReductorFrioIntermitencia(48, 1), 'numbers'))
    # reduced set-point chain (a year of monthly values)
    tc, tr, te = [20.0] * 12, [16.0] * 12, TE
    d1 = reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te)
    d2 = reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te)
    f3 = tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0)
    d4 = reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12)
    out.append(('reduccionDelSaltoTermicoAdimensionalConsignaReducida',
                lambda: en.reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te),
                lambda: reduccionDelSaltoTermicoAdimensionalConsignaReducida(tc, tr, te), 'numbers'))
    out.append(('reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
                lambda: en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te),
                lambda: reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tc, g12, te), 'numbers'))
    out.append(('tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
                lambda: en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0),
                lambda: tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(d1, d2, tau12, 8.0), 'numbers'))
    out.append(('reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido',
                lambda: en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12),
                lambda: reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(f3, d2, d1, 8.0, tau12),
                'numbers'))
    out.append(('factorReductor', lambda: en.factorReductor([8] * 12, [5] * 12, d4),
                lambda: factorReductor([8] * 12, [5] * 12, d4), 'numbers'))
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
