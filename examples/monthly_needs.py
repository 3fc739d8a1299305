# -*- coding: utf-8 -*-
"""The add-on's first real job: the monthly heating and cooling needs (kWh)
of a sample building, composed as the host composes them from the energyNeeds
functions.

    PYTHONPATH=build/stage python2.7 examples/monthly_needs.py

The sample is a small two-storey office (250 m2, 12.5 m x 10 m, 6 m high) in
an inland climate: facades on the four orientations, a roof, a ground floor,
a party wall, a partition to an unheated garage, windows on every facade and
a roof light, thermal bridges, mechanical ventilation with heat recovery plus
infiltration, occupancy and lighting gains, and hourly set-point schedules
with setback at night and at weekends.

Month by month the host:
  1. turns the hourly schedules into calculation set-points (the runs and
     their filters take the setback into account) and the time constant;
  2. computes the heat transfer by transmission and ventilation at those
     set-points, for heating and for cooling;
  3. adds the solar gains of windows and opaque elements and the internal
     gains;
  4. applies the gain utilisation factor (heating) or the loss utilisation
     factor (cooling) and converts MJ to kWh.
"""
from __future__ import print_function

from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

MESES = (u'Ene', u'Feb', u'Mar', u'Abr', u'May', u'Jun', u'Jul', u'Ago', u'Sep', u'Oct', u'Nov', u'Dic')
HORAS = (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744)

# --------------------------------------------------------------------------
# the host's objects, as small as the calculation needs them
# --------------------------------------------------------------------------

# Monthly mean exterior temperature (C) and mean solar irradiance (W/m2,
# averaged over the whole day) on each orientation of an inland site.
TEMPERATURA_EXTERIOR = [6.2, 7.4, 10.7, 12.7, 16.7, 22.2, 25.6, 25.1, 20.8, 15.0, 9.7, 6.7]
IRRADIANCIA = {
    u'Sur':      [118.0, 130.0, 128.0, 108.0, 92.0, 84.0, 92.0, 110.0, 128.0, 132.0, 118.0, 110.0],
    u'Este':     [52.0, 70.0, 96.0, 112.0, 126.0, 136.0, 146.0, 134.0, 108.0, 80.0, 56.0, 46.0],
    u'Oeste':    [52.0, 70.0, 96.0, 112.0, 126.0, 136.0, 146.0, 134.0, 108.0, 80.0, 56.0, 46.0],
    u'Norte':    [24.0, 32.0, 42.0, 54.0, 68.0, 78.0, 76.0, 62.0, 46.0, 34.0, 26.0, 22.0],
    u'Cubierta': [78.0, 110.0, 162.0, 206.0, 250.0, 290.0, 304.0, 268.0, 204.0, 136.0, 88.0, 70.0],
}


class Clima(object):
    def radiacionPorOrientacion(self, orientacionTRD5=None):
        return IRRADIANCIA[orientacionTRD5]


class CerramientoIso(object):
    """An opaque element: type, orientation, net area, U and solar absorptance.
    `b` reduces the U of an element that does not face the outside air."""

    def __init__(self, tipo, orientacion, superficie, U, absortividad=0.6, b=1.0):
        self.tipo = tipo
        self.orientacion = orientacion
        self.superficieNeta = superficie
        self.U = U
        self.absortividad = absortividad
        self.b = b

    def getTipoCerramiento(self):
        return self.tipo

    def uCorregida(self, temperaturaInterior, temperaturaExterior):
        return self.U * self.b

    def areaCaptadoraSolarEfectiva(self):
        texto = u'Cubierta' if self.tipo == u'Cubierta' else (
            self.tipo if self.tipo in (u'Suelo', u'Medianera', u'Partici\xf3n Interior') else self.orientacion)
        aSol = en.getAreaSolarEfectivaElementoOpaco(self.absortividad, 0.04, self.U, self.superficieNeta)
        return [aSol, texto, self.superficieNeta, self.U]


class HuecoIso(object):
    """A window ("Hueco") or roof light: area, U, solar factor, frame share and
    the share of the opening shaded by blinds in summer (June to September)."""

    def __init__(self, orientacion, superficie, U, g=0.6, marco=0.25, sombra_verano=0.0, tipo=u'Hueco'):
        self.orientacion = orientacion
        self.superficie = superficie
        self.U = U
        self.g = g
        self.marco = marco
        self.sombra_verano = sombra_verano
        self.tipo = tipo

    def uCorregida(self, temperaturaInterior, temperaturaExterior):
        return self.U

    def areaCaptadoraSolarEfectiva(self):
        areas = []
        for mes in range(12):
            sombra = self.sombra_verano if 5 <= mes <= 8 else 0.0
            areas.append(self.g * (1.0 - self.marco) * (1.0 - sombra) * self.superficie)
        return [areas, self.orientacion, self.tipo, self.U, self.superficie]


class PuenteTermicoIso(object):
    def __init__(self, longitud, fi):
        self.longitud = longitud
        self.fi = fi


class ContenedorIso(object):
    def __init__(self, cerramientos, huecos, puentes, superficieUtil):
        self.cerramientosIso = cerramientos
        self.huecosIso = huecos
        self.puentesTermicosIso = puentes
        self.superficieUtil = superficieUtil


def edificio_de_ejemplo():
    cerramientos = [
        CerramientoIso(u'Fachada', u'Sur', 51.0, 0.45),
        CerramientoIso(u'Fachada', u'Norte', 67.0, 0.45),
        CerramientoIso(u'Fachada', u'Este', 50.0, 0.45),
        CerramientoIso(u'Fachada', u'Oeste', 35.0, 0.45),
        CerramientoIso(u'Cubierta', u'Cubierta', 123.0, 0.35, absortividad=0.7),
        CerramientoIso(u'Suelo', u'Suelo', 125.0, 0.50, b=0.7),
        CerramientoIso(u'Medianera', u'Oeste', 15.0, 0.60, b=0.0),
        CerramientoIso(u'Partici\xf3n Interior', u'Norte', 20.0, 0.80, b=0.6),
    ]
    huecos = [
        HuecoIso(u'Sur', 24.0, 2.1, sombra_verano=0.6),
        HuecoIso(u'Norte', 8.0, 2.1),
        HuecoIso(u'Este', 10.0, 2.1, sombra_verano=0.4),
        HuecoIso(u'Oeste', 10.0, 2.1, sombra_verano=0.4),
        HuecoIso(u'Cubierta', 2.0, 2.7, g=0.5, marco=0.2, tipo=u'Lucernario'),
    ]
    puentes = [
        PuenteTermicoIso(45.0, 0.40),   # roof edge
        PuenteTermicoIso(45.0, 0.55),   # floor edge
        PuenteTermicoIso(90.0, 0.15),   # floor fronts between storeys
        PuenteTermicoIso(120.0, 0.10),  # window reveals
        PuenteTermicoIso(24.0, 0.05),   # corners
    ]
    return ContenedorIso(cerramientos, huecos, puentes, 250.0)


# --------------------------------------------------------------------------
# hourly schedules of one month (1 January a Monday)
# --------------------------------------------------------------------------
def horario(mes, laborable, resto):
    inicio = sum(HORAS[:mes])
    valores = []
    for h in range(inicio, inicio + HORAS[mes]):
        hora, dia = h % 24, (h // 24) % 7
        valores.append(laborable if dia < 5 and 8 <= hora < 19 else resto)
    return valores


def consignas_horarias():
    """Heating 20 C in working hours, 16 C setback; cooling 25 C in working
    hours, 30 C setback."""
    calefaccion = [horario(m, 20.0, 16.0) for m in range(12)]
    refrigeracion = [horario(m, 25.0, 30.0) for m in range(12)]
    return calefaccion, refrigeracion


# --------------------------------------------------------------------------
# the monthly calculation, as the host composes it
# --------------------------------------------------------------------------
def coeficientes_transmision(p, tInt, tExt):
    """Htr (W/K) month by month: opaque elements of every type, windows and
    thermal bridges."""
    total = [0.0] * 12
    partes = [en.getCoeficientesTransferenciaCalorPorTransmisionCerramientos(p, tipo, tInt, tExt)
              for tipo in (u'Fachada', u'Cubierta', u'Suelo', u'Medianera', u'Partici\xf3n Interior')]
    partes.append(en.getCoeficientesTransferenciaCalorPorTransmisionHuecos(p, tInt, tExt))
    partes.append(en.getCoeficientesTransferenciaCalorPorPuentesTermicos(p))
    for parte in partes:
        total = [a + b for a, b in zip(total, parte)]
    return total


def necesidades_mensuales(p, clima, consignasCal, consignasRef):
    tExt = TEMPERATURA_EXTERIOR

    # ventilation: mechanical with 70 % heat recovery plus infiltration; getHve
    # gives one number, the monthly functions take a series
    hve = en.getHve([0.070, 0.025], [0.3, 1.0])
    hveMensual = [hve] * 12

    # heat capacity and time constant (the element U values do not depend on
    # the temperatures here, so any pair of series gives Htr,adj)
    htrNominal = coeficientes_transmision(p, [20.0] * 12, tExt)
    cm = en.getCapacidadCalorificaInterna(p.superficieUtil, 'Pesado')
    tau = en.getConstanteTiempoEdificio(cm, htrNominal, hveMensual)
    alfaH = en.getAlfaH(tau)
    alfaC = en.getAlfaC(tau)

    # calculation set-points from the hourly schedules
    tCal = [en.determinacionConsignaCalefaccionCalculo(consignasCal[m], tau[m], tExt[m]) for m in range(12)]
    tRef = [en.determinacionConsignaRefrigeracionCalculo(consignasRef[m], tau[m], tExt[m]) for m in range(12)]

    # heat transfer at those set-points (MJ)
    htrCal = coeficientes_transmision(p, tCal, tExt)
    htrRef = coeficientes_transmision(p, tRef, tExt)
    qHtr = en.getTransferenciaTotalDeCalorPorTransmision(htrCal, tCal, tExt)
    qHve = en.getTransferenciaTotalDeCalorPorVentilacion(hveMensual, tCal, tExt)
    qCtr = en.getTransferenciaTotalDeCalorPorTransmision(htrRef, tRef, tExt)
    qCve = en.getTransferenciaTotalDeCalorPorVentilacion(hveMensual, tRef, tExt)

    # gains (MJ): windows, opaque elements, occupancy and lighting
    qSolHuecos = en.getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(p, clima)
    qSolOpacos = en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(p, clima)
    qOcupacion = en.getTransferenciaDeCalorPorOcupacionSensible([420.0] * 12)
    qIluminacion = en.getTransferenciaDeCalorPorIluminacion([560.0, 540.0, 500.0, 460.0, 420.0, 400.0,
                                                             380.0, 360.0, 440.0, 480.0, 540.0, 580.0])

    filas = []
    for m in range(12):
        qHht = qHtr[m] + qHve[m]
        qCht = qCtr[m] + qCve[m]
        qgn = qSolHuecos[m] + qSolOpacos[m] + qOcupacion[m] + qIluminacion[m]
        gammaH = en.getGammaHCalefaccion(qgn, qHht)
        gammaC = en.getGammaCRefrigeracion(qgn, qCht)
        etaH = en.factorUtilizacionGanaciasCalefaccion(gammaH, alfaH[m])
        etaC = en.factorUtilizacionGanaciasRefrigeracion(gammaC, alfaC[m])
        qHnd = max(0.0, qHht - etaH * qgn)
        qCnd = max(0.0, qgn - etaC * qCht)
        filas.append({
            'mes': MESES[m], 'te': tExt[m], 'tH': tCal[m], 'tC': tRef[m], 'tau': tau[m],
            'qHht': en.tokWh(qHht), 'qgn': en.tokWh(qgn), 'etaH': etaH, 'etaC': etaC,
            'gammaH': gammaH, 'gammaC': gammaC,
            'calefaccion': en.tokWh(qHnd), 'refrigeracion': en.tokWh(qCnd),
        })
    return filas


def factores_de_intermitencia(consignasCal, consignasRef, tau, gammaH, gammaC):
    """The reduction factors the host offers next to the needs: EN 13790
    intermittency (fraction of hours / days at the set-point), cooling off at
    weekends, and the ISO 52016-1 reduced set-point chain for heating."""
    fH = [en.determinacionFraccionHorasEnConsignaCalefaccion(h) for h in consignasCal]
    fC = [en.determinacionFraccionDiasEnConsignaRefrigeracion(h) for h in consignasRef]
    aHred = [en.factorReductorCalefaccionIntermitente(tau[m], gammaH[m], fH[m]) for m in range(12)]
    aCred = [en.factorReductorRefrigeracionIntermitente(tau[m], gammaC[m], fC[m]) for m in range(12)]
    finDeSemana = en.coeficienteReductorFrioIntermitencia(61, 1)

    tC = [en.determinacionConsignaCalefaccionContinua(h) for h in consignasCal]
    tR = [min(h) for h in consignasCal]
    dTR = en.reduccionDelSaltoTermicoAdimensionalConsignaReducida(tC, tR, TEMPERATURA_EXTERIOR)
    dTLO = en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion(tC, gammaH, TEMPERATURA_EXTERIOR)
    fHRed = en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(dTR, dTLO, tau, 13.0)
    dTP = en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(fHRed, dTLO, dTR, 13.0, tau)
    aHRedISO = en.factorReductor([13] * 12, [5] * 12, dTP)
    return fH, fC, aHred, aCred, finDeSemana, aHRedISO


def main():
    p = edificio_de_ejemplo()
    clima = Clima()
    consignasCal, consignasRef = consignas_horarias()
    filas = necesidades_mensuales(p, clima, consignasCal, consignasRef)

    print()
    titulo = 'Monthly heating and cooling needs of the sample office (250 m2)'
    print(titulo)
    print('-' * len(titulo))
    print('{0:<4} {1:>6} {2:>6} {3:>6} {4:>6} {5:>9} {6:>9} {7:>5} {8:>5} {9:>11} {10:>11}'.format(
        'mes', 'Te', 'tH', 'tC', 'tau h', 'QHht kWh', 'Qgn kWh', 'etaH', 'etaC', 'heat. kWh', 'cool. kWh'))
    for f in filas:
        # a heating set-point of the integer 0 means no hour of the month
        # is left for heating: heating is off
        if isinstance(f['tH'], int):
            f = dict(f, tH='off', qHht='-')
            formato = u'{mes:<4} {te:6.1f} {tH:>6} {tC:6.2f} {tau:6.1f} {qHht:>9} '
        else:
            formato = u'{mes:<4} {te:6.1f} {tH:6.2f} {tC:6.2f} {tau:6.1f} {qHht:9.0f} '
        formato += u'{qgn:9.0f} {etaH:5.2f} {etaC:5.2f} {calefaccion:11.1f} {refrigeracion:11.1f}'
        print(formato.format(**f).encode('utf-8'))
    calefaccion = sum(f['calefaccion'] for f in filas)
    refrigeracion = sum(f['refrigeracion'] for f in filas)
    print('year heating {0:10.0f} kWh  ({1:.1f} kWh/m2)'.format(calefaccion, calefaccion / 250.0))
    print('year cooling {0:10.0f} kWh  ({1:.1f} kWh/m2)'.format(refrigeracion, refrigeracion / 250.0))

    tau = [f['tau'] for f in filas]
    fH, fC, aHred, aCred, finDeSemana, aHRedISO = factores_de_intermitencia(
        consignasCal, consignasRef, tau, [f['gammaH'] for f in filas], [f['gammaC'] for f in filas])
    print()
    print('Reduction factors for intermittent use (for comparison)')
    print('{0:<4} {1:>7} {2:>7} {3:>7} {4:>7} {5:>9}'.format('mes', 'fHoras', 'fDias', 'aH,red', 'aC,red',
                                                              'aH (ISO)'))
    for m in range(12):
        print(u'{0:<4} {1:7.3f} {2:7.3f} {3:7.3f} {4:7.3f} {5:9.3f}'.format(
            MESES[m], fH[m], fC[m], aHred[m], aCred[m], aHRedISO[m]).encode('utf-8'))
    print('cooling off at weekends (61 h a week): factor {0:.3f}'.format(finDeSemana))
    return filas


if __name__ == '__main__':
    main()
