"""Stand-in of the host's appendix-E envelope rules, for tests.

These are not the real tables: each rule is a simple closed formula with the
shape of the real one (monotone in the same direction, so that back-calculation
searches over them converge), and every call is appended to shellData.journal as
('annexRules', 'call', <function>, (args, kwargs)).

Formulas:
  cubiertaTerreno(U, profundidad)         1 / (1/U + profundidad / 2.0)
      buried roof: the earth cover (conductivity 2.0 W/mK) adds its resistance.
  camaraSanitaria(B, R)                   1 / (0.5 + 0.1 * B + R)
      floor over a crawl space: falls with B and with the floor resistance R.
  particionesInterioresCaso1(Api, Ae, caso, indice)
      CASO1_BASE[caso] * r / (r + 0.5) + 0.04 * indice, with r = Api / Ae;
      an unknown case key raises KeyError, like a missing table row.
  particionesInterioresCaso2(Api, U, Ae, indice, V)
      b = Hue / (Hiu + Hue), Hiu = Api * U, Hue = Ae * 0.5 + 0.34 * n * V,
      with n = CASO2_RENOVACIONES[indice] air changes per hour.
  particionesInterioresResistencias(U, posicion)
      1 / (1/U + RESISTENCIAS_SUPERFICIALES[posicion])
"""

import copy

from shellData import record

CASO1_BASE = {'Ninguno': 0.9, 'AisladoParticion': 0.95, 'AisladoCerramiento': 0.6}
CASO2_RENOVACIONES = {0: 0.5, 1: 1.0, 2: 2.0}
RESISTENCIAS_SUPERFICIALES = {'HorizontalInferior': 0.34, 'HorizontalSuperior': 0.2,
                              'Vertical': 0.26}


def _record(name, args, kwargs):
    record('annexRules', 'call', name, (copy.deepcopy(args), copy.deepcopy(kwargs)))


def cubiertaTerreno(U, profundidad):
    _record('cubiertaTerreno', (), {'U': U, 'profundidad': profundidad})
    return 1.0 / (1.0 / U + profundidad / 2.0)


def camaraSanitaria(B, R):
    _record('camaraSanitaria', (B, R), {})
    return 1.0 / (0.5 + 0.1 * B + R)


def particionesInterioresCaso1(Api, Ae, caso, indice):
    _record('particionesInterioresCaso1', (Api, Ae, caso, indice), {})
    r = float(Api) / Ae
    return CASO1_BASE[caso] * r / (r + 0.5) + 0.04 * indice


def particionesInterioresCaso2(Api, U, Ae, indice, V):
    _record('particionesInterioresCaso2', (Api, U, Ae, indice, V), {})
    hiu = Api * U
    hue = Ae * 0.5 + 0.34 * CASO2_RENOVACIONES[indice] * V
    return hue / (hiu + hue)


def particionesInterioresResistencias(U, posicion):
    _record('particionesInterioresResistencias', (U, posicion), {})
    return 1.0 / (1.0 / U + RESISTENCIAS_SUPERFICIALES[posicion])
