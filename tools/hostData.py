# -*- coding: utf-8 -*-
"""Writes the sample host data files "calendarios.dump" and "clima.dump".

    python2.7 tools/hostData.py [directory]     # default: host/datos

The host ships these two pickle streams in its data directory (hostPaths'
`rutaActual`); the add-on's calendarData and climateData load them once.
This script makes small, deterministic stand-ins with the same shape:

- "calendarios.dump", pickle protocol 0, three objects:
  `calendarios` (use name -> schedule name -> 24 hourly values),
  `periodosAnuales` (period name -> list of months, 1 = January),
  `periodosDiarios` (day kind -> list of weekdays, 1 = Monday);
- "clima.dump", pickle protocol 2, two objects:
  `climas` (zone key -> location data),
  `valoresMensuales` (zone key -> series name -> 12 monthly values).

Must run under Python 2.7: the files are the host interpreter's pickles.
"""
import os
import pickle
import sys

MESES = range(1, 13)


def _horario(inicio, fin, dentro, fuera):
    return [dentro if inicio <= h < fin else fuera for h in range(24)]


def calendarios():
    usos = {
        u'Residencial': {
            u'consignaCalefaccion': _horario(8, 23, 20.0, 17.0),
            u'consignaRefrigeracion': _horario(16, 24, 25.0, 27.0),
            u'ocupacion': _horario(0, 24, 1.0, 0.0),
        },
        u'Intensidad Media - 8h': {
            u'consignaCalefaccion': _horario(8, 16, 21.0, None),
            u'consignaRefrigeracion': _horario(8, 16, 25.0, None),
            u'ocupacion': _horario(8, 16, 1.0, 0.0),
        },
        u'Intensidad Alta - 12h': {
            u'consignaCalefaccion': _horario(8, 20, 21.0, None),
            u'consignaRefrigeracion': _horario(8, 20, 25.0, None),
            u'ocupacion': _horario(8, 20, 1.0, 0.0),
        },
    }
    periodosAnuales = {
        u'Invierno': [1, 2, 3, 4, 5, 10, 11, 12],
        u'Verano': [6, 7, 8, 9],
    }
    periodosDiarios = {
        u'Laborable': [1, 2, 3, 4, 5],
        u'Sabado': [6],
        u'Festivo': [7],
    }
    return [usos, periodosAnuales, periodosDiarios]


def clima():
    zonas = [
        # zone, latitude, altitude (m), January and July mean temperatures
        (u'A3', 36.7, 10, 11.9, 26.1),
        (u'B4', 37.4, 10, 10.9, 27.6),
        (u'C1', 43.4, 10, 9.5, 19.6),
        (u'D3', 40.4, 650, 6.2, 26.1),
        (u'E1', 42.6, 900, 3.1, 20.9),
        (u'alpha3', 28.5, 10, 17.9, 24.5),
    ]
    climas = {}
    valores = {}
    for zona, latitud, altitud, enero, julio in zonas:
        climas[zona] = {u'latitud': latitud, u'altitud': altitud,
                        u'canarias': zona.startswith(u'alpha')}
        semi = (julio - enero) / 2.0
        media = (julio + enero) / 2.0
        # A cosine through the year with its minimum in January.
        temperaturas = [round(media - semi * _coseno_mes(m), 1) for m in MESES]
        valores[zona] = {u'temperaturaExterior': temperaturas,
                         u'diasMes': [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]}
    return [climas, valores]


def _coseno_mes(mes):
    # cos(2*pi*(mes-1)/12) from a table, so the values do not depend on libm.
    tabla = [1.0, 0.866, 0.5, 0.0, -0.5, -0.866, -1.0, -0.866, -0.5, 0.0, 0.5, 0.866]
    return tabla[mes - 1]


def escribe(ruta, objetos, protocolo):
    with open(ruta, 'wb') as f:
        for objeto in objetos:
            pickle.dump(objeto, f, protocolo)


def main(argv):
    if sys.version_info[:2] != (2, 7):
        sys.stderr.write('run this with python2.7\n')
        return 2
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    destino = argv[0] if argv else os.path.join(raiz, 'host', 'datos')
    if not os.path.isdir(destino):
        os.makedirs(destino)
    escribe(os.path.join(destino, 'calendarios.dump'), calendarios(), 0)
    escribe(os.path.join(destino, 'clima.dump'), clima(), 2)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
