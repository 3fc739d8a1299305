"""Stand-in of the host's table of estimated enclosure values, for tests.

Not the real table: `valueTables(tipo, enContactoCon, datosAislamiento, modo)`
gives, for the mode "Estimado", a record with
  UCerramiento        = 1 / (RESISTENCIA_BASE[tipo] + R)
  densidadCerramiento = DENSIDAD_BASE[tipo] + 5.0 * R
where R is the sum of the first value of every item of `datosAislamiento`
(each item is a list whose first value is an insulation resistance, m2K/W).
Every call is appended to shellData.journal as
('valueTables', 'call', 'valueTables', (args, kwargs)).
"""

import copy

from shellData import record

RESISTENCIA_BASE = {'Fachada': 0.5, 'Cubierta': 0.6, 'Suelo': 0.7}
DENSIDAD_BASE = {'Fachada': 300.0, 'Cubierta': 400.0, 'Suelo': 350.0}


class ValoresCerramiento(object):
    def __init__(self, UCerramiento, densidadCerramiento):
        self.UCerramiento = UCerramiento
        self.densidadCerramiento = densidadCerramiento

    def __repr__(self):
        return 'ValoresCerramiento(%r, %r)' % (self.UCerramiento, self.densidadCerramiento)


def valueTables(tipo, enContactoCon, datosAislamiento, modo):
    record('valueTables', 'call', 'valueTables',
           (copy.deepcopy((tipo, enContactoCon, datosAislamiento, modo)), {}))
    if modo != 'Estimado':
        raise ValueError('modo desconocido: %r' % (modo,))
    r = 0.0
    for dato in datosAislamiento:
        r += dato[0]
    return ValoresCerramiento(1.0 / (RESISTENCIA_BASE[tipo] + r),
                              DENSIDAD_BASE[tipo] + 5.0 * r)
