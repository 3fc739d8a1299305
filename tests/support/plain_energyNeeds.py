# -*- coding: utf-8 -*-
"""The energyNeeds module written in plain Python 2.7: all 46 functions, in
the compiled module's order, the way the host's own Python would write them
(same order of operations, same reads of host objects, same use of zip, sum,
max and min, calls between functions through this module's globals).

The tests compare the compiled module with it value by value (type and bit
pattern, errors by type and text); the benchmarks time it as the plain-Python
base.  Where the host's plain lines would not behave as the module must, the
line is written to the module's behaviour and says why.
"""
from math import log as ln, exp
from operator import truediv as _truediv

diccPeridosTiempo = {}
diccPeridosTiempo["periodo"] = (u"Enero", u"Febrero", u"Marzo", u"Abril", u"Mayo", u"Junio",
                                u"Julio", u"Agosto", u"Septiembre", u"Octubre", u"Noviembre",
                                u"Diciembre", u"Anno")
diccPeridosTiempo["dias"] = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365)
diccPeridosTiempo["horas"] = (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760)
minut = 60
megaSeg = 5.9999999999999995e-05
diccPeridosTiempo["t"] = tuple(h * minut * megaSeg for h in
                               (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760))


def _ueq(x, lit):
    """x == lit for a unicode literal, a byte text decoded strictly first (the
    interpreter's == only warns and answers False where the decoding fails)."""
    if isinstance(x, str):
        x = x.decode()  # default encoding, raises UnicodeDecodeError
    return x == lit


def _une(x, lit):
    """x != lit for a unicode literal, a byte text decoded strictly first."""
    if isinstance(x, str):
        x = x.decode()
    return x != lit


# ---------------------------------------------------------------- frame, transmission, ventilation

def tokWh(megaJulio):
    return megaJulio / 3.6


def getCoeficientesTransferenciaCalorPorTransmisionCerramientos(p=None, tipoCerramiento='',
                                                                 temperaturasInteriores=[],
                                                                 temperaturasExteriores=[]):
    listadoCerramientos = [c for c in p.cerramientosIso if c.getTipoCerramiento() == tipoCerramiento]
    if listadoCerramientos == []:
        return [0.0] * 12
    listadoSuperficies = []
    for c in listadoCerramientos:
        if hasattr(c, 'superficieNeta'):
            listadoSuperficies.append(c.superficieNeta)
        elif hasattr(c, 'superficie'):
            listadoSuperficies.append(c.superficie)
        else:
            listadoSuperficies.append(0.0)
    listadoUCerramientos = [[c.uCorregida(tI, tE) for tI, tE in zip(temperaturasInteriores, temperaturasExteriores)]
                            for c in listadoCerramientos]
    return getHx(listSuperficies=listadoSuperficies, listUCerramientos=listadoUCerramientos, btrx=1)


def getCoeficientesTransferenciaCalorPorPuentesTermicos(p=None):
    if not hasattr(p, 'puentesTermicosIso'):
        return [0.0] * 12
    listadoPuentesTermicos = p.puentesTermicosIso
    if len(listadoPuentesTermicos) == 0:
        return [0.0] * 12
    listadoLongitudes = [pt.longitud for pt in listadoPuentesTermicos]
    listadoFi = [pt.fi for pt in listadoPuentesTermicos]
    listadoFis = [[fi] * 12 for fi in listadoFi]
    return getHx(listSuperficies=listadoLongitudes, listUCerramientos=listadoFis, btrx=1)


def getHx(listSuperficies=[], listUCerramientos=[], btrx=1.0):
    sumaInicial = [0.0] * 12
    for superficie, listaU in zip(listSuperficies, listUCerramientos):
        sumaInicial = [s + superficie * u for s, u in zip(sumaInicial, listaU)]
    hx = [btrx * s for s in sumaInicial]
    return hx


def getCoeficientesTransferenciaCalorPorTransmisionHuecos(p=None, temperaturasInteriores=[],
                                                          temperaturasExteriores=[]):
    if not hasattr(p, 'huecosIso'):
        return [0.0] * 12
    listadoHuecos = p.huecosIso
    listadoSuperficies = [h.superficie for h in listadoHuecos]
    listadoUHuecos = [[h.uCorregida(tI, tE) for tI, tE in zip(temperaturasInteriores, temperaturasExteriores)]
                      for h in listadoHuecos]
    return getHx(listSuperficies=listadoSuperficies, listUCerramientos=listadoUHuecos, btrx=1)


def getTransferenciaTotalDeCalorPorTransmision(htr=[], thetaIntSet=[], thetaExt=[]):
    tiempos = diccPeridosTiempo["t"][0:12]
    qtr = [tr * (tInt - tExt) * t for tr, tInt, tExt, t in zip(htr, thetaIntSet, thetaExt, tiempos)]
    return qtr


def getHve(listadoCaudalesVentilacion=[], listadoFactoresAjuste=[]):
    return 1211.224 * sum([q * f for q, f in zip(listadoCaudalesVentilacion, listadoFactoresAjuste)])


def getTransferenciaTotalDeCalorPorVentilacion(hVe=[], thetaIntSet=[], thetaExt=[]):
    return getTransferenciaTotalDeCalorPorTransmision(htr=hVe, thetaIntSet=thetaIntSet, thetaExt=thetaExt)


# ---------------------------------------------------------------- solar and internal gains

def getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p=None, clima=None):
    if not hasattr(p, 'huecosIso'):
        return [0] * 12
    listadoHuecos = p.huecosIso
    Fshobk = 1.0
    gananciasSolares = [0.0] * 12
    listadoAreasCaptadoras = [h.areaCaptadoraSolarEfectiva() for h in listadoHuecos]
    for a in listadoAreasCaptadoras:
        listadoAreas = a[0]
        orientacion = a[1]
        huecoOLucernario = a[2]
        Uc = a[3]
        if huecoOLucernario == "Hueco":
            factorDeForma = 0.5
        else:
            factorDeForma = 1.0
        superficie = float(a[4])
        perdidasCielo = potenciaPorRadiacionTermicaAlCielo(factorDeForma, Uc, superficie)
        g = [Fshobk * area * iSolk - perdidasCielo
             for area, iSolk in zip(listadoAreas, clima.radiacionPorOrientacion(orientacionTRD5=orientacion))]
        gananciasSolares = [x + y for x, y in zip(gananciasSolares, g)]
    tiempos = diccPeridosTiempo["t"]
    return [g * t for g, t in zip(gananciasSolares, tiempos)]


def getAreaSolarEfectivaElementoOpaco(absortividadSolar=0.6, rSe=0.0414, Uc=1.0, Ac=10):
    return absortividadSolar * rSe * Uc * Ac


def _opaco(a):
    """The four leading items of an opaque element's collecting-area result,
    its sky-view factor and the entry of the by-type result; None for the
    element types that take no sun (all four items are read first)."""
    areaC, orientacion, superficie, Uc = a[0], a[1], a[2], a[3]
    if _ueq(orientacion, u"Cubierta"):
        return areaC, orientacion, superficie, Uc, 1.0, orientacion
    if _ueq(orientacion, u"Suelo") or _ueq(orientacion, u"Medianera") or \
            _ueq(orientacion, u"Partición Interior"):
        return None
    return areaC, orientacion, superficie, Uc, 0.5, u"Fachada"


def _gananciaOpaco(r, clima):
    """An opaque element's monthly gain net of its radiation to the sky."""
    areaC, orientacion, superficie, Uc, factorDeForma, key = r
    Fshobk = 1.0
    perdidasCielo = potenciaPorRadiacionTermicaAlCielo(float(factorDeForma), Uc, superficie)
    return [Fshobk * areaC * iSolk - perdidasCielo
            for iSolk in clima.radiacionPorOrientacion(orientacionTRD5=orientacion)]


def getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p=None, clima=None):
    gananciasSolares = [0.0] * 12
    listadoAreasCaptadoras = [c.areaCaptadoraSolarEfectiva() for c in p.cerramientosIso
                              if _une(c.orientacion, u"Suelo")]
    for a in listadoAreasCaptadoras:
        r = _opaco(a)
        if r is None:
            continue
        g = _gananciaOpaco(r, clima)
        gananciasSolares = [x + y for x, y in zip(gananciasSolares, g)]
    tiempos = diccPeridosTiempo["t"]
    return [g * t for g, t in zip(gananciasSolares, tiempos)]


def getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p=None, clima=None):
    aux = {u"Fachada": [0.0] * 12, u"Cubierta": [0.0] * 12, u"Suelo": [0.0] * 12,
           u"Partición Interior": [0.0] * 12, u"Medianera": [0.0] * 12}
    listadoAreasCaptadoras = [c.areaCaptadoraSolarEfectiva() for c in p.cerramientosIso]
    for a in listadoAreasCaptadoras:
        r = _opaco(a)
        if r is None:
            continue
        key = r[5]
        g = _gananciaOpaco(r, clima)
        aux[key] = [x + y for x, y in zip(aux[key], g)]
    tiempos = diccPeridosTiempo["t"]
    res = {}
    for key in aux:
        res[key] = [g * t for g, t in zip(aux[key], tiempos)]
    return res


def getTransferenciaDeCalorPorOcupacionSensible(potenciaMediaMensual=[]):
    if potenciaMediaMensual == []:
        return [0.0] * 12
    tiempos = diccPeridosTiempo["t"]
    return [pot * t for pot, t in zip(potenciaMediaMensual, tiempos)]


def getTransferenciaDeCalorPorIluminacion(potenciaMediaMensual=[]):
    if potenciaMediaMensual == []:
        return [0.0] * 12
    tiempos = diccPeridosTiempo["t"]
    return [pot * t for pot, t in zip(potenciaMediaMensual, tiempos)]


def potenciaPorRadiacionTermicaAlCielo(FSky=1.0, Uc=0.9, Ac=10.0):
    Rse = 0.0414
    hlr = 4.14
    deltaTSky = 12.3
    return FSky * Rse * Uc * Ac * hlr * deltaTSky


# ---------------------------------------------------------------- utilisation factors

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


def getAlfaH(constanteDeTiempo=[]):
    alfaH0 = 1.0
    constanteDeTiempoH0 = 15.0
    return [alfaH0 + cT / constanteDeTiempoH0 for cT in constanteDeTiempo]


def getAlfaC(constanteDeTiempo=[]):
    alfaC0 = 1.0
    constanteDeTiempoC0 = 15.0
    return [alfaC0 + cT / constanteDeTiempoC0 for cT in constanteDeTiempo]


def getGammaHCalefaccion(qHgn, qHht):
    if qHht > 0:
        gammaH = qHgn / qHht
    else:
        gammaH = 0
    return gammaH


def getGammaCRefrigeracion(qCgn, qCht):
    if qCht > 0:
        gammaC = qCgn / qCht
    else:
        gammaC = 0
    return gammaC


# ---------------------------------------------------------------- set-point runs and filters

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
    listaEnRachas3 = devuelveRachas(listaValores, temperaturaConsigna)
    return listaEnRachas3


def media(lista):
    s = float(sum(lista))
    n = len(lista)
    if n == 0:
        # the module's text (the interpreter's own says "float division by zero")
        raise ZeroDivisionError("float division")
    return s / n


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


# ---------------------------------------------------------------- set-points and fractions

def determinacionConsignaCalefaccionContinua(listaValoresMensualesConsigna):
    return max(listaValoresMensualesConsigna)


def determinacionConsignaRefrigeracionContinua(listaValoresMensualesConsigna):
    return min(listaValoresMensualesConsigna)


def determinacionFraccionHorasEnConsignaCalefaccion(listaValoresMensualesConsigna):
    L = listaValoresMensualesConsigna
    temperaturaConsignaCalefaccion = determinacionConsignaCalefaccionContinua(L)
    nHoras = L.count(temperaturaConsignaCalefaccion)
    fraccionHorasEnConsignaCalefaccion = float(nHoras) / len(L)
    return fraccionHorasEnConsignaCalefaccion


def determinacionFraccionDiasEnConsignaRefrigeracion(listaValoresMensualesConsigna):
    L = listaValoresMensualesConsigna
    temperaturaConsignaRefrigeracion = determinacionConsignaRefrigeracionContinua(L)
    nDiasTotales = len(L)
    nDias = 0
    for i in range(0, len(L), 24):
        try:
            if temperaturaConsignaRefrigeracion in L[i:i + 24]:
                nDias = nDias + 1.0
        except:
            pass
    fraccionDiasEnConsignaRefrigeracion = nDias / (nDiasTotales / 24.0)
    return fraccionDiasEnConsignaRefrigeracion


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


# ---------------------------------------------------------------- time constant, intermittency, capacity

def getConstanteTiempoEdificio(cm=0.0, hTradj=[], hVeadj=[]):
    tau = []
    for hT, hV in zip(hTradj, hVeadj):
        if hT + hV:
            tau.append((cm / 3600) / (hT + hV))
        else:
            tau.append(8760)
    return tau


def factorReductorCalefaccionIntermitente(constanteDeTiempo=15.0, gammaH=1.0, fraccionHoras=0.42):
    bHred = 3.0
    tauH0 = 15.0
    aHred = 1 - bHred * (tauH0 / constanteDeTiempo) * gammaH * (1 - fraccionHoras)
    if aHred <= fraccionHoras:
        aHred = fraccionHoras
    if aHred > 1.0:
        aHred = 1.0
    return aHred


def factorReductorRefrigeracionIntermitente(constanteDeTiempo=15.0, gammaC=1.0, fraccionDias=0.71):
    bCred = 3.0
    tauC0 = 15.0
    aCred = 1 - bCred * (tauC0 / constanteDeTiempo) * gammaC * (1 - fraccionDias)
    if aCred <= fraccionDias:
        aCred = fraccionDias
    if aCred > 1.0:
        aCred = 1.0
    return aCred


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
    capacidadCalorifica = superficie * constante
    return capacidadCalorifica


# ---------------------------------------------------------------- series grouping

def agrupaValoresHorariosEnDias(valoresHorarios):
    valoresDiarios = []
    for i in xrange(0, len(valoresHorarios), 24):
        valoresDiarios.append(media(valoresHorarios[i:i + 24]))
    return valoresDiarios


def agrupaValoresDiariosEnMeses(valoresDiarios):
    listaDias = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    valoresMensuales = [valoresDiarios[0:31]]
    diasPasados = 0 + 31
    for n in listaDias[1:]:
        valoresMensuales.append(valoresDiarios[diasPasados:diasPasados + n])
        diasPasados += n
    return valoresMensuales


# ---------------------------------------------------------------- reduced set-point chain

def reduccionDelSaltoTermicoAdimensionalConsignaReducida(temperaturasConsigna=[20] * 12,
                                                         temperaturasReducida=[10] * 12,
                                                         temperaturasExteriores=[0] * 12):
    deltaTSetpointReducido = []
    for tC, tR, tE in zip(temperaturasConsigna, temperaturasReducida, temperaturasExteriores):
        if tC <= tE:
            deltaT = 1.0
            if tR <= tE:
                deltaT = 0.0
        else:
            # a real quotient, also of two ints (not float(tR - tE) / ...: that
            # rounds a large int before dividing and overflows beyond a float)
            deltaT = _truediv(tR - tE, tC - tE)
        deltaTSetpointReducido.append(deltaT)
    return deltaTSetpointReducido


def reduccionDelSaltoTermicoAdimensionalLibreOscilacion(temperaturasConsigna=[20] * 12,
                                                        gammasModoContinuo=[0.5] * 12,
                                                        temperaturasExteriores=[0] * 12):
    deltaTLibreOscilacion = []
    for tC, gamma, tE in zip(temperaturasConsigna, gammasModoContinuo, temperaturasExteriores):
        if tC <= tE:
            deltaT = 1.0
        else:
            deltaT = gamma
        if deltaT < 0:
            deltaT = 0.0
        elif deltaT > 1:
            deltaT = 1.0
        deltaTLibreOscilacion.append(deltaT)
    return deltaTLibreOscilacion


def tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(deltaTSetpointReducido=[0.5] * 12,
                                                               deltaTLibreOscilacion=[0.8] * 12,
                                                               constanteDeTiempo=[15.0] * 12,
                                                               tiempoConsignaReducida=8.0):
    if tiempoConsignaReducida <= 0.0:
        return [0.0] * 12
    fHRedLow = []
    for dTSPR, dTLO, cT in zip(deltaTSetpointReducido, deltaTLibreOscilacion, constanteDeTiempo):
        if dTSPR <= dTLO:
            fH = 1.0
            if dTLO == 1.0:
                fH = 0.0
        else:
            tiempoLibreOscilacion = (cT * -1) * ln((dTSPR - dTLO) / (1 - dTLO))
            fH = tiempoLibreOscilacion / tiempoConsignaReducida
        fHRedLow.append(fH)
    return fHRedLow


def reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(fHRedLow=[0.5] * 12,
                                                                 deltaTLibreOscilacion=[0.5] * 12,
                                                                 deltaTSetpointReducido=[0.5] * 12,
                                                                 tiempoConsignaReducida=8.0,
                                                                 constanteDeTiempo=[15.0] * 12):
    t = tiempoConsignaReducida
    if t <= 0.0:
        return [1.0] * 12
    deltaTPeriodoTemperaturaReducida = []
    for fH, dTLO, dTSR, cT in zip(fHRedLow, deltaTLibreOscilacion, deltaTSetpointReducido, constanteDeTiempo):
        if fH >= 1:
            deltaTPeriodo = dTLO + ((1 - dTLO) / (t / cT)) * (1 - exp((-t) / cT))
        else:
            deltaTPeriodo = ((1 - dTSR) / (t / cT) + fH * dTLO) + (1 - fH) * dTSR
        deltaTPeriodoTemperaturaReducida.append(deltaTPeriodo)
    return deltaTPeriodoTemperaturaReducida


def factorReductor(duracionPeriodoReducido=[8] * 12, numeroVecesSeRepiteALaSemana=[1] * 12,
                   deltaTPeriodoTemperaturaReducida=[0.5] * 12):
    aHRed = []
    for d, n, deltaT in zip(duracionPeriodoReducido, numeroVecesSeRepiteALaSemana, deltaTPeriodoTemperaturaReducida):
        fHRed = float(d * n) / 168.0
        aH = (1.0 - fHRed) + fHRed * deltaT
        if aH > 1.0:
            aH = 1.0
        aHRed.append(aH)
    return aHRed


def coeficienteReductorFrioIntermitencia(duracionReduccionFinDesemana=48, numeroVecesSeRepiteALaSemana=1):
    bCRed = 0.3
    fCRedWknd = float(duracionReduccionFinDesemana * numeroVecesSeRepiteALaSemana) / 24.0 / 7.0
    aCRed = (1.0 - fCRedWknd) + fCRedWknd * bCRed
    return aCRed
