# -*- coding: utf-8 -*-
"""An example host session: imports the add-on's compiled modules from the
staged tree and prints what they hold, then runs the add-on's main jobs on
local defaults: the monthly energy needs (monthly_needs.py), an insulation
retrofit (retrofit.py), a CAE request answered in-process (cae_action.py),
and local data files with version checks against a loopback server started
and stopped by the example (local_data.py).  No settings file and no outside
server are needed.

    PYTHONPATH=build/stage python2.7 examples/session.py

The host's directory modules are the stand-ins staged beside the modules:
the base directory is the staged tree itself and the data files are its
sample "calendarios.dump" and "clima.dump".
"""
from __future__ import print_function

import sys


def linea(*partes):
    """Prints one line; unicode texts go out as UTF-8 whatever the console."""
    texto = u' '.join(p if isinstance(p, unicode) else str(p).decode('utf-8') for p in partes)
    print(texto.encode('utf-8'))


def titulo(texto):
    print()
    print(texto)
    print('-' * len(texto))


def directorios():
    titulo('Directories and font face')
    from Quillmar import fixedPaths
    linea('base directory  :', fixedPaths.Directorio)
    linea('plug-in folder  :', fixedPaths.nombreCarpetaPlugins)
    linea('image directory :', fixedPaths.DirectorioImagenes)
    linea('font face       :', fixedPaths.tipoLetra)


def estado_compartido():
    titulo('Shared slots')
    from Quillmar import sharedState
    print('project slot    :', sharedState.proyecto)
    sharedState.esVersionActualComplemento = True
    print('version current :', sharedState.esVersionActualComplemento)


def combustibles():
    titulo('Fuel names')
    from Quillmar.librerias.interfazTrd_v3200.fuelList import diccCombustibles
    for clave, nombre in sorted(diccCombustibles.items()):
        linea(u'{0:<20} {1}'.format(clave, nombre))


def datos_del_host():
    titulo('Calendars and climates from the host data files')
    from Quillmar.librerias.interfazTrd_v3200.ISO52016 import calendarData, climateData
    linea('calendars       :', u', '.join(sorted(calendarData.calendarios)))
    linea('annual periods  :', u', '.join(sorted(calendarData.periodosAnuales)))
    linea('daily periods   :', u', '.join(sorted(calendarData.periodosDiarios)))
    linea('climates        :', u', '.join(sorted(climateData.climas)))


def tablas_solares(zona=u'D3'):
    titulo('July irradiation of zone %s' % zona)
    from Quillmar.librerias.interfazTrd_v3200 import solarTables
    fila = solarTables.diccionarioIrradiacionJulio[zona]
    for orientacion in (u'Norte', u'NE', u'Este', u'SE', u'Sur', u'SO', u'Oeste', u'NO', u'Techo'):
        print('{0:<8} {1:8.2f}'.format(orientacion, fila[orientacion]))

    titulo('Glazing with blinds: total solar energy transmittance')
    g = solarTables.transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas
    for U in (5.7, 3.3, 2.1, 1.4):
        valores = ['{0}={1}'.format(c, g(U, c)) for c in ('blanco', 'pastel', 'oscuro', 'negro')]
        print('U = {0:<4}'.format(U), '  '.join(valores))


def persianas():
    titulo('Blinds-lowered time records')
    from Quillmar.librerias.interfazTrd_v3200 import blindsSchedule
    registros = blindsSchedule.listadoInstanciasPersianasBajadas
    por_umbral = {}
    for r in registros:
        por_umbral[r.umbralActivacionProteccionSolar] = por_umbral.get(r.umbralActivacionProteccionSolar, 0) + 1
    print('records         :', len(registros))
    for umbral in sorted(por_umbral):
        print('  threshold {0:.0f} W/m2: {1}'.format(umbral, por_umbral[umbral]))
    r = registros[0]
    linea(u'first record    : {0} {1:.0f} {2}, January {3}, July {4}'.format(
        r.zonaClimatica, r.umbralActivacionProteccionSolar, r.orientacion, r.enero, r.julio))


def main():
    directorios()
    estado_compartido()
    combustibles()
    datos_del_host()
    tablas_solares()
    persianas()
    import monthly_needs; monthly_needs.main()
    import retrofit; retrofit.main()
    import cae_action; cae_action.main()
    import local_data; local_data.main()
    return 0


if __name__ == '__main__':
    sys.exit(main())
