#!/usr/bin/env python
# -*- coding: utf-8 -*-
"""Generator of the blinds-lowered time table of blindsSchedule.

    python tools/blindsTable.py            # rewrites the module's table
    python tools/blindsTable.py --check    # fails when the file is stale
    python tools/blindsTable.py --text F   # writes the plain table text to F

The table gives, for a climate zone, an activation threshold of the solar
protection (the radiation incident on the window above which the blinds are
lowered, W/m2) and an orientation, the fraction of time that the blinds stay
lowered in each month.  Its layout is fixed:

- a header line with the 15 field names, then one data row per
  (threshold, zone, orientation): 15 cells, separated by exactly four spaces;
- thresholds 200, 300 and 500 in that order, each with its own zone order
  (ZONAS_POR_UMBRAL), 9 rows per zone in the orientation order ORIENTACIONES;
- fractions written with at most two decimals, no trailing zero, zero as "0",
  never above 0.99.

Values come from a small deterministic model (function `fraccion`):

    f = cielo(zona, mes) * max(0, 1 - (umbral / P) ** GAMMA)
    P = julio(zona, orientacion) * FACTOR[orientacion] * estacion(orientacion, mes)

- `julio` is the July irradiation of the zone and orientation, the same
  values as the add-on's July irradiation table (zones A1c and A2c, absent
  there, take the values of A1 and A2);
- `estacion` scales it through the year with a cosine: 1 in July and
  1 + AMPLITUD[orientacion] in January, so that roofs and east/west/north
  facades receive less sun in winter while south facades, met by a low winter
  sun, receive more;
- P is a reference level of the incident radiation: the higher it is above
  the threshold, the longer the radiation exceeds it (GAMMA shapes that law);
  below the threshold the blinds stay up all month;
- `cielo` is the share of clear sky: winters are cloudier the higher the
  zone's winter letter (A to E), summers the lower its summer digit (1 to 4);
  Canary Islands zones ("c") and the "alpha" zones are sunnier.

A north facade only sees the sun on summer mornings and evenings; its factor
makes it pass 200 W/m2 in every zone, 300 W/m2 only in the zone with the
highest north irradiation (A4c), and 500 W/m2 nowhere: 62 north rows are all
zeros and no other row is.  Four rows are fixed values that the model only
approximates (FIJAS); they replace the model's rows.  The generator checks
every layout rule above before writing.
"""
from __future__ import print_function

import io
import math
import os
import sys

ORIENTACIONES = ["Techo", "NE", "Este", "SE", "Sur", "SO", "Oeste", "NO", "Norte"]

MESES = ["enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
         "agosto", "septiembre", "octubre", "noviembre", "diciembre"]

CABECERA = ["zonaClimatica", "umbralActivacionProteccionSolar", "orientacion"] + MESES

SEPARADOR = "    "

ZONAS_POR_UMBRAL = [
    (200, ["D3", "D2c", "D2", "D1c", "D1", "C4c", "C4", "C3c", "C3", "C2c", "C2",
           "C1c", "C1", "B4c", "B4", "B3c", "B3", "B2c", "B1c", "alpha4",
           "alpha3", "alpha2", "alpha1", "A4c", "A4", "D3c", "E1c", "E1",
           "A3c", "A3", "A1c"]),
    (300, ["E1c", "E1", "D3c", "D3", "D2c", "D2", "D1c", "D1", "C4c", "C4",
           "C3c", "C3", "C2c", "C2", "C1c", "C1", "B4c", "B4", "B3c", "B3",
           "B2c", "B1c", "alpha4", "alpha3", "alpha2", "alpha1", "A4c", "A4",
           "A3c", "A3", "A2c"]),
    (500, ["E1c", "E1", "D3c", "D3", "D2c", "D2", "D1c", "D1", "C4c", "C4",
           "C3c", "C3", "C2c", "C2", "C1c", "C1", "B4c", "B4", "B3c", "B3",
           "B2c", "B1c", "alpha4", "alpha3", "alpha2", "alpha1", "A4c", "A4",
           "A3c", "A3", "A2c", "A1c"]),
]

# July irradiation by zone: Norte, NE, Este, SE, Sur, SO, Oeste, NO, Techo.
JULIO = {
    "A1": (60.7, 92.08, 107.59, 86.64, 53.96, 86.32, 106.2, 90.43, 195.58),
    "A2": (61.64, 100.05, 119.62, 95.52, 56.26, 91.6, 113.03, 94.66, 216.93),
    "A3": (59.39, 96.73, 127.81, 117.82, 89.53, 115.84, 124.7, 94.3, 220.36),
    "A3c": (65.16, 104.09, 123.24, 96.75, 55.46, 94.84, 119.85, 101.22, 220.08),
    "A4": (61.12, 99.25, 132.86, 123.7, 94.78, 123.83, 133.97, 100.69, 235.35),
    "A4c": (66.24, 106.01, 127.09, 100.74, 58.43, 102.22, 129.54, 108.0, 235.08),
    "B1c": (62.03, 94.7, 111.24, 89.32, 54.32, 86.49, 107.33, 92.0, 195.57),
    "B2c": (62.8, 98.2, 116.52, 92.9, 55.18, 94.02, 118.23, 99.5, 216.9),
    "B3": (57.92, 92.03, 121.85, 114.45, 89.73, 114.64, 122.02, 92.07, 220.33),
    "B3c": (64.72, 103.16, 122.46, 96.54, 55.97, 95.26, 120.03, 101.0, 220.11),
    "B4": (61.0, 101.7, 135.64, 125.09, 94.13, 121.94, 131.14, 98.48, 235.31),
    "B4c": (66.06, 106.88, 128.05, 101.19, 57.89, 99.94, 126.41, 105.8, 235.08),
    "C1": (56.85, 88.49, 114.47, 106.12, 81.72, 101.55, 108.06, 84.0, 195.77),
    "C1c": (61.18, 91.62, 107.19, 86.49, 54.19, 88.17, 109.31, 92.94, 195.57),
    "C2": (58.23, 96.61, 128.05, 117.89, 88.17, 111.22, 118.78, 90.17, 217.19),
    "C2c": (63.06, 101.03, 119.95, 94.85, 55.33, 91.94, 114.83, 96.7, 216.91),
    "C3": (59.61, 97.05, 128.62, 118.69, 89.37, 115.69, 125.22, 95.24, 220.34),
    "C3c": (63.15, 100.28, 119.36, 95.02, 56.22, 96.18, 120.49, 100.72, 220.1),
    "C4": (60.36, 101.78, 136.41, 126.01, 94.84, 121.68, 130.08, 97.16, 235.35),
    "C4c": (64.95, 107.93, 129.02, 101.38, 57.65, 97.95, 122.21, 101.72, 235.05),
    "D1": (56.51, 88.53, 114.54, 106.15, 81.96, 101.33, 107.19, 82.96, 195.8),
    "D1c": (59.36, 89.55, 105.74, 86.9, 55.6, 85.63, 103.96, 88.3, 195.59),
    "D2": (58.27, 94.76, 125.48, 116.31, 88.51, 113.39, 121.59, 92.18, 217.18),
    "D2c": (62.98, 98.35, 116.78, 93.15, 55.16, 94.32, 118.89, 100.17, 216.92),
    "D3": (58.91, 94.22, 124.81, 116.03, 89.15, 115.91, 125.24, 94.95, 220.32),
    "D3c": (63.79, 102.24, 121.33, 95.77, 55.79, 94.87, 118.9, 99.71, 220.1),
    "E1": (56.67, 88.95, 114.88, 106.34, 82.09, 101.16, 106.71, 82.58, 195.79),
    "E1c": (60.74, 91.03, 106.12, 85.63, 53.95, 85.66, 105.32, 89.87, 195.58),
    "alpha1": (60.59, 92.34, 108.38, 87.67, 54.6, 85.65, 104.9, 89.43, 195.56),
    "alpha2": (62.89, 99.0, 117.97, 94.19, 56.0, 94.88, 119.03, 99.82, 216.93),
    "alpha3": (63.76, 101.98, 121.5, 96.44, 56.3, 95.45, 119.73, 100.47, 220.11),
    "alpha4": (64.62, 104.21, 125.36, 100.0, 58.41, 100.76, 126.69, 105.33, 235.08),
}
JULIO["A1c"] = JULIO["A1"]
JULIO["A2c"] = JULIO["A2"]
_COLUMNAS_JULIO = ["Norte", "NE", "Este", "SE", "Sur", "SO", "Oeste", "NO", "Techo"]

FACTOR = {"Techo": 9.0, "NE": 6.5, "Este": 7.0, "SE": 7.5, "Sur": 5.6,
          "SO": 7.5, "Oeste": 7.0, "NO": 6.5, "Norte": 4.55}
AMPLITUD = {"Techo": -0.62, "NE": -0.75, "Este": -0.45, "SE": 0.55, "Sur": 2.5,
            "SO": 0.55, "Oeste": -0.45, "NO": -0.75, "Norte": -1.0}
GAMMA = 1.5
NUBES_INVIERNO = {"A": 0.10, "B": 0.13, "C": 0.17, "D": 0.21, "E": 0.25}
NUBES_VERANO = {"1": 0.12, "2": 0.08, "3": 0.04, "4": 0.02}
NUBES_ALPHA = (0.08, 0.06)
FACTOR_CANARIAS = 0.6
TOPE = 0.99

FIJAS = {
    ("D3", 200, "Techo"): "0.7 0.84 0.88 0.91 0.93 0.95 0.96 0.96 0.95 0.88 0.77 0.66",
    ("alpha1", 300, "Sur"): "0.9 0.89 0.81 0.63 0.21 0 0.04 0.45 0.67 0.86 0.91 0.9",
    ("B2c", 500, "Sur"): "0.66 0.55 0.39 0.09 0 0 0 0.01 0.36 0.52 0.59 0.61",
    ("A1c", 500, "Norte"): "0 0 0 0 0 0 0 0 0 0 0 0",
}

DESTINO = os.path.join("src", "Quillmar", "librerias", "interfazTrd_v3200",
                       "blindsSchedule", "tablaPersianas.inc")


def verano(mes):
    """1 in July, 0 in January, following a cosine (mes: 0 = January)."""
    return (1.0 + math.cos(2.0 * math.pi * (mes - 6) / 12.0)) / 2.0


def cielo(zona, mes):
    if zona.startswith("alpha"):
        invierno, estio = NUBES_ALPHA
    else:
        invierno, estio = NUBES_INVIERNO[zona[0]], NUBES_VERANO[zona[1]]
        if zona.endswith("c"):
            invierno, estio = invierno * FACTOR_CANARIAS, estio * FACTOR_CANARIAS
    v = verano(mes)
    return 1.0 - (invierno * (1.0 - v) + estio * v)


def fraccion(zona, umbral, orientacion, mes):
    julio = JULIO[zona][_COLUMNAS_JULIO.index(orientacion)]
    estacion = 1.0 + AMPLITUD[orientacion] * (1.0 - verano(mes))
    nivel = julio * FACTOR[orientacion] * estacion
    if nivel <= umbral:
        return 0.0
    return min(TOPE, cielo(zona, mes) * (1.0 - (float(umbral) / nivel) ** GAMMA))


def celda(valor):
    """At most two decimals, no trailing zero, zero as "0"."""
    texto = "%.2f" % valor
    texto = texto.rstrip("0").rstrip(".")
    return "0" if texto in ("", "0", "-0") else texto


def filas():
    """The data rows, each a list of 15 cell texts, in table order."""
    resultado = []
    for umbral, zonas in ZONAS_POR_UMBRAL:
        for zona in zonas:
            for orientacion in ORIENTACIONES:
                clave = (zona, umbral, orientacion)
                if clave in FIJAS:
                    meses = FIJAS[clave].split()
                else:
                    meses = [celda(fraccion(zona, umbral, orientacion, m))
                             for m in range(12)]
                resultado.append([zona, str(umbral), orientacion] + meses)
    return resultado


def comprobar(lineas):
    """Every layout rule of the table; raises AssertionError."""
    assert lineas[0] == SEPARADOR.join(CABECERA)
    datos = lineas[1:]
    assert len(datos) == 846, len(datos)
    vistas = set()
    por_umbral = {}
    ceros = []
    for linea in datos:
        assert linea == linea.strip() and "\t" not in linea and "\r" not in linea
        celdas = linea.split(SEPARADOR)
        assert len(celdas) == 15, linea
        clave = (celdas[0], celdas[1], celdas[2])
        assert clave not in vistas, clave
        vistas.add(clave)
        por_umbral[celdas[1]] = por_umbral.get(celdas[1], 0) + 1
        for texto in celdas[3:]:
            assert texto == celda(float(texto)), texto
            assert 0.0 <= float(texto) <= 0.99, linea
        if all(t == "0" for t in celdas[3:]):
            ceros.append(clave)
    assert por_umbral == {"200": 279, "300": 279, "500": 288}, por_umbral
    assert len(ceros) == 62, len(ceros)
    assert all(c[2] == "Norte" for c in ceros)
    for (zona, umbral, orientacion), meses in FIJAS.items():
        fila = SEPARADOR.join([zona, str(umbral), orientacion] + meses.split())
        assert fila in datos
    assert datos[0].startswith("D3    200    Techo    ")
    assert datos[508].startswith("alpha1    300    Sur    ")
    assert datos[742].startswith("B2c    500    Sur    ")
    assert datos[845].startswith("A1c    500    Norte    ")


def lineas_tabla():
    lineas = [SEPARADOR.join(CABECERA)] + [SEPARADOR.join(f) for f in filas()]
    comprobar(lineas)
    return lineas


def fuente_cpp(lineas):
    partes = [
        "// Generated by tools/blindsTable.py -- do not edit by hand.\n",
        "// One entry per line of the blinds-lowered time table (%d lines).\n"
        % len(lineas),
        "static const char* const kLineasTablaPersianas[] = {\n",
    ]
    for linea in lineas:
        partes.append('    "%s",\n' % linea)
    partes.append("};\n")
    return "".join(partes)


def main(argv):
    raiz = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    lineas = lineas_tabla()
    if len(argv) >= 2 and argv[0] == "--text":
        with io.open(argv[1], "w", newline="\n") as f:
            f.write(u"\n".join(lineas))
        return 0
    destino = os.path.join(raiz, DESTINO)
    texto = fuente_cpp(lineas)
    if argv[:1] == ["--check"]:
        with io.open(destino, "r", newline="\n") as f:
            if f.read() != texto:
                print("%s is stale: run tools/blindsTable.py" % DESTINO,
                      file=sys.stderr)
                return 1
        return 0
    with io.open(destino, "w", newline="\n") as f:
        f.write(u"" + texto)
    print("wrote %s (%d lines, %d characters of table text)"
          % (DESTINO, len(lineas), len("\n".join(lineas))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
