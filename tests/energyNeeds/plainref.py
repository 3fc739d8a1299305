# -*- coding: utf-8 -*-
"""Plain Python 2.7 model of the energyNeeds functions of the frame, transmission,
ventilation and solar/internal gains groups.

The tests compare the compiled module with this model value by value (type and
bit pattern) on many inputs; the benchmark times it as the plain-Python base.
It is written the way the host's own Python would be: same order of operations,
same reads of host objects, same use of zip/sum.
"""
from math import log as ln, exp

diccPeridosTiempo = {}
diccPeridosTiempo["periodo"] = (u"Enero", u"Febrero", u"Marzo", u"Abril", u"Mayo", u"Junio",
                                u"Julio", u"Agosto", u"Septiembre", u"Octubre", u"Noviembre",
                                u"Diciembre", u"Anno")
diccPeridosTiempo["dias"] = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365)
diccPeridosTiempo["horas"] = (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760)
minut = 60
megaSeg = 5.9999999999999995e-05
diccPeridosTiempo["t"] = tuple([h * minut * megaSeg for h in
                                (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760)])


def _ueq(x, lit):
    """x == lit for a unicode literal, a byte text decoded strictly first."""
    if isinstance(x, str):
        x = x.decode()  # default encoding, raises UnicodeDecodeError
    return x == lit


def _une(x, lit):
    """x != lit for a unicode literal, a byte text decoded strictly first."""
    if isinstance(x, str):
        x = x.decode()
    return x != lit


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
    areaC, orientacion, superficie, Uc = a[0], a[1], a[2], a[3]
    if _ueq(orientacion, u"Cubierta"):
        return areaC, orientacion, superficie, Uc, 1.0, orientacion
    if _ueq(orientacion, u"Suelo") or _ueq(orientacion, u"Medianera") or \
            _ueq(orientacion, u"Partición Interior"):
        return None
    return areaC, orientacion, superficie, Uc, 0.5, u"Fachada"


def getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p=None, clima=None):
    Fshobk = 1.0
    gananciasSolares = [0.0] * 12
    listadoAreasCaptadoras = [c.areaCaptadoraSolarEfectiva() for c in p.cerramientosIso
                              if _une(c.orientacion, u"Suelo")]
    for a in listadoAreasCaptadoras:
        r = _opaco(a)
        if r is None:
            continue
        areaC, orientacion, superficie, Uc, factorDeForma, key = r
        perdidasCielo = potenciaPorRadiacionTermicaAlCielo(float(factorDeForma), Uc, superficie)
        g = [Fshobk * areaC * iSolk - perdidasCielo
             for iSolk in clima.radiacionPorOrientacion(orientacionTRD5=orientacion)]
        gananciasSolares = [x + y for x, y in zip(gananciasSolares, g)]
    tiempos = diccPeridosTiempo["t"]
    return [g * t for g, t in zip(gananciasSolares, tiempos)]


def getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(p=None, clima=None):
    Fshobk = 1.0
    aux = {u"Fachada": [0.0] * 12, u"Cubierta": [0.0] * 12, u"Suelo": [0.0] * 12,
           u"Partición Interior": [0.0] * 12, u"Medianera": [0.0] * 12}
    listadoAreasCaptadoras = [c.areaCaptadoraSolarEfectiva() for c in p.cerramientosIso]
    for a in listadoAreasCaptadoras:
        r = _opaco(a)
        if r is None:
            continue
        areaC, orientacion, superficie, Uc, factorDeForma, key = r
        perdidasCielo = potenciaPorRadiacionTermicaAlCielo(float(factorDeForma), Uc, superficie)
        g = [Fshobk * areaC * iSolk - perdidasCielo
             for iSolk in clima.radiacionPorOrientacion(orientacionTRD5=orientacion)]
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


def media(lista):
    s = float(sum(lista))
    n = len(lista)
    if n == 0:
        raise ZeroDivisionError("float division")
    return s / n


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
