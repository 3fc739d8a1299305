# -*- coding: utf-8 -*-
"""Reference leaks of the retrofit methods, on their success and error paths."""
# memcheck: skip

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shellData
from retrofit_kit import elemento, sistema, proyecto, INF, CAMARA, GARAJE, LOCAL
from support.leakcheck import assert_no_leak

T = 'anadirAislamiento_terreno_'
P = 'anadirAislamiento_particionInterior_'
GAR = INF + 'garajeEspacioEnterrado_'
CAM = INF + 'camaraSanitaria_'

U = 0.5
E = 0.05
K = 0.04


def caso(metodo, args=(E, K), error=None, rondas=200, **atributos):
    return metodo, args, error, rondas, atributos


PARTICION = dict(superficie=20.0, superficieCerramiento=40.0, U=U, uConocida=U, proyecto=proyecto(u'Anterior'),
                 tieneAislamientoElCerramiento=True, modoDefinicionUparticion=None, _caso='Ninguno')
GARAJE_DATOS = dict(superficie=50.0, superficieCerramiento=80.0, volumenEspacioNoHabitable=200.0, U=U,
                    uConocida=U, proyecto=proyecto(), modoDefinicionUparticion=None)
CASOS = [
    caso('anadirAislamientoACerramiento', enContactoCon='aire', U=U, modoDefinicionU='Conocidas',
         definidoPorCapas=True, sistemaConstructivo=sistema(masaM2=100.0)),
    caso('anadirAislamientoACerramiento', enContactoCon='otro'),
    caso('anadirAislamientoACerramiento', enContactoCon='aire', U=0, error=ZeroDivisionError),
    caso('anadirAislamiento_cerramientoContactoAire', U=U, modoDefinicionU=u'Estimadas'),
    caso('anadirAislamiento_cerramientoContactoAire', U=U, modoDefinicionU='Conocidas', definidoPorCapas=1,
         sistemaConstructivo=sistema(), error=AttributeError),
    caso('anadirAislamiento_cerramientoContactoTerreno', tipo='Cubierta', modoDefinicionU='Conocidas', uConocida=U),
    caso('anadirAislamiento_cerramientoContactoTerreno', tipo='Suelo', modoDefinicionU='Conocidas'),
    caso('anadirAislamiento_cerramientoContactoTerreno', tipo='Suel\xc3\xb3', error=UnicodeDecodeError),
    caso(T + 'fachadaDefecto'),
    caso(T + 'cubiertaDefecto', tipo='Cubierta', enContactoCon='terreno'),
    caso(T + 'sueloDefecto', longitud=10.0, altura=5.0, profundidad=0.3),
    caso(T + 'sueloDefecto', longitud=0, superficie=-1.0, error=ValueError),
    caso(T + 'fachadaEstimadas', tipo='Fachada', enContactoCon='terreno', tieneAislamiento=True,
         definidoPorTipoAislamiento=True, arrayDatosAislamiento=[[0.5]]),
    caso(T + 'cubiertaEstimada', tipo='Cubierta', enContactoCon='terreno', tieneAislamiento=True,
         arrayDatosAislamiento=[[0.5], [1.0]], espesorCapaProteccionTierra=0.8),
    caso(T + 'cubiertaEstimada', tieneAislamiento=True, arrayDatosAislamiento=[], tipo='Cubierta',
         enContactoCon='terreno', error=IndexError),
    caso(T + 'sueloEstimadas', tieneAislamiento=True, definidoPorEspesorAislamiento=True,
         espesorAislamiento=0.046, profundidad=0.7),
    caso(T + 'cubiertaConocida', uConocida=U),
    caso(T + 'cubiertaConocida', uConocida=U, args=(E, 0), error=ZeroDivisionError),
    caso(INF[:-1], modoDefinicionU='Estimadas', tipoEspacioNoHabitable=LOCAL),
    caso(INF + 'Defecto', tipoEspacioNoHabitable=LOCAL, U=U, modoDefinicionU='Por defecto'),
    caso(INF + 'Conocida', tipoEspacioNoHabitable='C\xc3\xa1mara', error=UnicodeDecodeError),
    caso('anadirAislamiento_particionInteriorVertical', modoDefinicionU='Por defecto', **PARTICION),
    caso(P + 'PorDefecto', **PARTICION),
    caso(P + 'Conocida', **PARTICION),
    caso(P + 'Conocida', args=(E,), error=TypeError, **PARTICION),
    caso(P + 'Estimada', **PARTICION),
    caso(P + 'Estimada', args=(E, 0), error=ZeroDivisionError, **PARTICION),
    caso(CAM + 'Conocida', superficie=100.0, U=U),
    caso(CAM + 'Defecto', superficie=100.0, U=U),
    caso(CAM + 'Estimada', superficie=100.0, perimetro=50.0, U=U, modoDefinicionUparticion=u'Conocida',
         UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0),
    caso(CAM + 'Defecto', superficie=100.0, U=0.01, error=ValueError, rondas=40),
    caso(GAR + 'Conocida', **GARAJE_DATOS),
    caso(GAR + 'Defecto', **GARAJE_DATOS),
    caso(GAR + 'Estimada', **GARAJE_DATOS),
    caso(GAR + 'Estimada', **dict(GARAJE_DATOS, modoDefinicionUparticion=u'Conocida',
                                  UparticionConocidaDefinidaPorTransmitanciaTermica=False,
                                  sistemaConstructivoParticion=sistema(U=3.0))),
    caso(GAR + 'Conocida', error=ValueError, rondas=40, **dict(GARAJE_DATOS, U=5.0)),
]


class Leaks(unittest.TestCase):
    def test_no_leaks(self):
        for metodo, args, error, rondas, atributos in CASOS:
            valores = list(args) + list(atributos.values())

            def llamar():
                shellData.clearJournal()
                getattr(elemento(**atributos), metodo)(*args)
            try:
                assert_no_leak(self, llamar, watch=valores, expect=error, rounds=rondas)
            except AssertionError as e:
                self.fail('%s %r: %s' % (metodo, sorted(atributos), e))

if __name__ == '__main__':
    unittest.main()
