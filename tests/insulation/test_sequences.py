# -*- coding: utf-8 -*-
"""Whole sequence of what each handler does on the host, in one order: attribute
reads, host calls, envelope-table calls and writes interleaved.  The order is what
decides which writes survive a failure and which calls happen before it, so each
row pins one road through a method from first read to last write."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shellData
from retrofit_kit import RetrofitCase, elemento, sistema, proyecto, INF, CAMARA, GARAJE, LOCAL

T = 'anadirAislamiento_terreno_'
P = 'anadirAislamiento_particionInterior_'
CAM = INF + 'camaraSanitaria_'
GAR = INF + 'garajeEspacioEnterrado_'
AIRE = 'anadirAislamiento_cerramientoContactoAire'


def pasos(*textos):
    """Events written as 'kind name' (on the element 'el') or 'who kind name'."""
    salida = []
    for texto in textos:
        partes = texto.split()
        salida.append(tuple(partes) if len(partes) == 3 else ('el',) + tuple(partes))
    return salida


def busquedaGaraje(n, indiceDelHost=False):
    """n steps of the garage search: the factor for the value tried, then the element's U."""
    if indiceDelHost:
        paso = ('get superficie', 'get superficieCerramiento', 'call getIndiceGradoVentilacion',
                'get volumenEspacioNoHabitable', 'annexRules call particionesInterioresCaso2', 'get U')
    else:
        paso = ('get superficie', 'annexRules call particionesInterioresCaso2', 'get U')
    return paso * n


CASOS = [
    # method, element attributes, arguments, events in order
    (AIRE, dict(U=0.5, modoDefinicionU='Conocidas', definidoPorCapas=True,
                sistemaConstructivo=sistema(masaM2=120.0)), (0.04, 0.04),
     pasos('get ' + AIRE, 'get U', 'get modoDefinicionU', 'get definidoPorCapas', 'set definidoPorCapas',
           'get sistemaConstructivo', 'sc get masaM2', 'set masaM2Conocida', 'set uConocida')),
    (AIRE, dict(U=0.5, modoDefinicionU='Estimadas', definidoPorCapas=True), (0.04, 0.04),
     pasos('get ' + AIRE, 'get U', 'get modoDefinicionU', 'call convertirACerramientoConocido',
           'el.conocido set uConocida')),
    ('anadirAislamientoACerramiento',
     dict(enContactoCon='horizontal inferior', modoDefinicionU='Conocidas', tipoEspacioNoHabitable=LOCAL,
          U=0.5, definidoPorCapas=False), (0.04, 0.04),
     pasos('get anadirAislamientoACerramiento', 'get enContactoCon', 'get enContactoCon', 'get enContactoCon',
           'get enContactoCon', 'get ' + INF[:-1], 'get modoDefinicionU', 'get modoDefinicionU',
           'get ' + INF + 'Conocida', 'get tipoEspacioNoHabitable', 'get tipoEspacioNoHabitable',
           'get tipoEspacioNoHabitable', 'get ' + AIRE, 'get U', 'get modoDefinicionU', 'get definidoPorCapas',
           'set uConocida')),
    ('anadirAislamiento_cerramientoContactoTerreno',
     dict(tipo=u'Cubierta', modoDefinicionU='Por defecto', enContactoCon='terreno'), (0.05, 0.04),
     pasos('get anadirAislamiento_cerramientoContactoTerreno', 'get tipo', 'get tipo', 'get modoDefinicionU',
           'get ' + T + 'cubiertaDefecto', 'get tipo', 'get enContactoCon', 'valueTables call valueTables',
           'annexRules call cubiertaTerreno', 'call convertirACerramientoConocido',
           'el.conocido set uConocida', 'el.conocido set masaM2Conocida')),
    (T + 'fachadaDefecto', dict(), (0.05, 0.03),
     pasos('get ' + T + 'fachadaDefecto', 'call convertirACerramientoEstimado')),
    (T + 'sueloDefecto', dict(longitud=10.0, altura=5.0, profundidad=0.3), (0.05, 0.03),
     pasos('get ' + T + 'sueloDefecto', 'get longitud', 'get altura', 'get longitud', 'get altura',
           'get profundidad', 'get profundidad', 'call convertirACerramientoEstimado')),
    (T + 'sueloDefecto', dict(longitud=0, superficie=25.0, profundidad=0.8), (0.05, 0.03),
     pasos('get ' + T + 'sueloDefecto', 'get longitud', 'get superficie', 'get profundidad',
           'get profundidad', 'call convertirACerramientoEstimado')),
    (T + 'fachadaEstimadas', dict(tipo='Fachada', enContactoCon='terreno', tieneAislamiento=True,
                                  definidoPorTipoAislamiento=True, arrayDatosAislamiento=[[0.5]]), (0.05, 0.03),
     pasos('get ' + T + 'fachadaEstimadas', 'get tieneAislamiento', 'get definidoPorTipoAislamiento',
           'get tipo', 'get enContactoCon', 'get arrayDatosAislamiento', 'valueTables call valueTables',
           'set tieneAislamiento', 'set definidoPorTipoAislamiento', 'set resistenciaAislamiento')),
    (T + 'fachadaEstimadas', dict(tieneAislamiento=True, definidoPorTipoAislamiento=False,
                                  resistenciaAislamiento=1.0), (0.05, 0.03),
     pasos('get ' + T + 'fachadaEstimadas', 'get tieneAislamiento', 'get definidoPorTipoAislamiento',
           'get resistenciaAislamiento', 'set tieneAislamiento', 'set definidoPorTipoAislamiento',
           'set resistenciaAislamiento')),
    (T + 'cubiertaEstimada', dict(tipo='Cubierta', enContactoCon='terreno', tieneAislamiento=True,
                                  arrayDatosAislamiento=[[0.5], [1.0]], espesorCapaProteccionTierra=0.8),
     (0.06, 0.03),
     pasos('get ' + T + 'cubiertaEstimada', 'get tieneAislamiento', 'get tipo', 'get enContactoCon',
           'get arrayDatosAislamiento', 'valueTables call valueTables', 'get tipo', 'get enContactoCon',
           'valueTables call valueTables', 'get espesorCapaProteccionTierra', 'annexRules call cubiertaTerreno',
           'call convertirACerramientoConocido', 'el.conocido set uConocida',
           'get espesorCapaProteccionTierra', 'el.conocido set masaM2Conocida')),
    (T + 'sueloEstimadas', dict(tieneAislamiento=True, definidoPorEspesorAislamiento=True,
                                espesorAislamiento=0.046, profundidad=0.8), (0.04, 0.04),
     pasos('get ' + T + 'sueloEstimadas', 'get tieneAislamiento', 'get definidoPorEspesorAislamiento',
           'get espesorAislamiento', 'set tieneAislamiento', 'set modoDefinirResistencia',
           'set definidoPorEspesorAislamiento', 'get profundidad', 'set tipoInstalacionAislamiento',
           'set resistenciaForjado')),
    (T + 'sueloEstimadas', dict(tieneAislamiento=True, definidoPorEspesorAislamiento=False,
                                resistenciaForjado=0.5, profundidad=0.5), (0.04, 0.04),
     pasos('get ' + T + 'sueloEstimadas', 'get tieneAislamiento', 'get definidoPorEspesorAislamiento',
           'get resistenciaForjado', 'set tieneAislamiento', 'set modoDefinirResistencia',
           'set definidoPorEspesorAislamiento', 'get profundidad', 'set resistenciaAislamiento')),
    (T + 'cubiertaConocida', dict(uConocida=0.5), (0.06, 0.03),
     pasos('get ' + T + 'cubiertaConocida', 'get uConocida', 'set definidoPorTipoAislamiento',
           'set uConocida')),
    (P + 'PorDefecto', dict(superficie=20.0, U=0.5, proyecto=proyecto(u'Anterior')), (0.04, 0.04),
     pasos('get ' + P + 'PorDefecto', 'get superficie', 'get superficie', 'get proyecto',
           'proyecto get datosGenerales', 'datosGenerales get normativaVigente',
           'annexRules call particionesInterioresCaso1', 'get U', 'annexRules call particionesInterioresCaso1',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
    (P + 'Conocida', dict(superficie=20.0, uConocida=0.5, proyecto=proyecto()), (0.04, 0.04),
     pasos('get ' + P + 'Conocida', 'get superficie', 'get superficie', 'get proyecto',
           'proyecto get datosGenerales', 'datosGenerales get normativaVigente',
           'annexRules call particionesInterioresCaso1', 'get uConocida',
           'annexRules call particionesInterioresCaso1', 'set uConocida')),
    (P + 'Estimada', dict(superficie=20.0, superficieCerramiento=40.0, U=0.5, modoDefinicionUparticion=None,
                          tieneAislamientoElCerramiento=True), (0.04, 0.04),
     pasos('get ' + P + 'Estimada', 'get superficie', 'get superficieCerramiento',
           'get modoDefinicionUparticion', 'call getCasoAislamiento', 'call getIndiceGradoVentilacion',
           'annexRules call particionesInterioresCaso1', 'get U', 'get tieneAislamientoElCerramiento',
           'call convertirACerramientoConocido', 'annexRules call particionesInterioresCaso1',
           'el.conocido set uConocida')),
    (P + 'Estimada', dict(superficie=20.0, superficieCerramiento=40.0, modoDefinicionUparticion=u'Conocida',
                          UparticionConocidaDefinidaPorTransmitanciaTermica=False,
                          sistemaConstructivoParticion=sistema('scp', U=1.0),
                          tieneAislamientoElCerramiento=False), (0.04, 0.04),
     pasos('get ' + P + 'Estimada', 'get superficie', 'get superficieCerramiento',
           'get modoDefinicionUparticion', 'get UparticionConocidaDefinidaPorTransmitanciaTermica',
           'get sistemaConstructivoParticion', 'scp get U', 'get tieneAislamientoElCerramiento',
           'call convertirACerramientoConocido', 'annexRules call particionesInterioresCaso1',
           'el.conocido set uConocida')),
    # 100 m2: B = 5.0 and the stand-in rule gives 1 / (1 + R); U 0.99 is met at the second value
    (CAM + 'Conocida', dict(superficie=100.0, U=0.99), (0.05, 0.04),
     pasos('get ' + CAM + 'Conocida', 'get superficie', 'get superficie',
           'annexRules call camaraSanitaria', 'get U', 'annexRules call camaraSanitaria', 'get U',
           'annexRules call camaraSanitaria', 'set uConocida')),
    (CAM + 'Defecto', dict(superficie=100.0, U=1.0), (0.05, 0.04),
     pasos('get ' + CAM + 'Defecto', 'get superficie', 'get superficie',
           'annexRules call camaraSanitaria', 'get U', 'annexRules call camaraSanitaria',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
    (CAM + 'Estimada', dict(superficie=100.0, perimetro=50.0, modoDefinicionUparticion=u'Conocida',
                            UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0),
     (0.05, 0.04),
     pasos('get ' + CAM + 'Estimada', 'get superficie', 'get perimetro', 'get modoDefinicionUparticion',
           'get UparticionConocidaDefinidaPorTransmitanciaTermica', 'get UParticionConocida',
           'annexRules call camaraSanitaria', 'call convertirACerramientoConocido',
           'el.conocido set uConocida')),
    (CAM + 'Estimada', dict(superficie=100.0, perimetro=40.0, modoDefinicionUparticion=u'Estimada', U=1.0),
     (0.05, 0.04),
     pasos('get ' + CAM + 'Estimada', 'get superficie', 'get perimetro', 'get modoDefinicionUparticion',
           'annexRules call camaraSanitaria', 'get U', 'annexRules call camaraSanitaria',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
    # 50 m2 under 2.5 m: U 0.09 is met by the first value, 0.1
    (GAR + 'Conocida', dict(superficie=50.0, U=0.09, proyecto=proyecto()), (0.05, 0.04),
     pasos('get ' + GAR + 'Conocida', 'get proyecto', 'proyecto get datosGenerales',
           'datosGenerales get normativaVigente', 'get superficie', 'get superficie', 'get proyecto',
           'proyecto get alturaMediaLibre', *busquedaGaraje(1)) +
     pasos('get superficie', 'annexRules call particionesInterioresCaso2', 'set uConocida')),
    (GAR + 'Defecto', dict(superficie=50.0, U=0.5, proyecto=proyecto()), (0.05, 0.04),
     pasos('get ' + GAR + 'Defecto', 'get proyecto', 'proyecto get datosGenerales',
           'datosGenerales get normativaVigente', 'get superficie', 'get superficie', 'get proyecto',
           'proyecto get alturaMediaLibre', *busquedaGaraje(96)) +
     pasos('get superficie', 'annexRules call particionesInterioresCaso2',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
    (GAR + 'Estimada', dict(superficie=50.0, superficieCerramiento=80.0, volumenEspacioNoHabitable=200.0,
                            U=0.5, modoDefinicionUparticion=None), (0.05, 0.04),
     pasos('get ' + GAR + 'Estimada', 'get modoDefinicionUparticion', *busquedaGaraje(55, True)) +
     pasos('get superficie', 'get superficieCerramiento', 'call getIndiceGradoVentilacion',
           'get volumenEspacioNoHabitable', 'annexRules call particionesInterioresCaso2',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
    (GAR + 'Estimada', dict(superficie=50.0, superficieCerramiento=80.0, volumenEspacioNoHabitable=200.0,
                            modoDefinicionUparticion=u'Conocida',
                            UparticionConocidaDefinidaPorTransmitanciaTermica=False,
                            sistemaConstructivoParticion=sistema('scp', U=4.0)), (0.05, 0.04),
     pasos('get ' + GAR + 'Estimada', 'get modoDefinicionUparticion',
           'get UparticionConocidaDefinidaPorTransmitanciaTermica', 'get sistemaConstructivoParticion',
           'scp get U', 'annexRules call particionesInterioresResistencias',
           'get superficie', 'get superficieCerramiento', 'call getIndiceGradoVentilacion',
           'get volumenEspacioNoHabitable', 'annexRules call particionesInterioresCaso2',
           'call convertirACerramientoConocido', 'el.conocido set uConocida')),
]


class WholeSequences(RetrofitCase):
    def test_each_road_in_order(self):
        for metodo, atributos, args, esperado in CASOS:
            self.setUp()
            getattr(elemento(**atributos), metodo)(*args)
            hecho = [e[:3] for e in shellData.journal]
            self.assertEqual(hecho, esperado, '%s %s' % (metodo, sorted(atributos)))

    def test_failure_stops_the_sequence_where_it_happens(self):
        # The events up to the failing step happen, nothing after it.
        casos = [
            # partition U recovered after the first factor: a missing U fails after that call
            (P + 'PorDefecto', dict(superficie=20.0, proyecto=proyecto()), AttributeError,
             pasos('get ' + P + 'PorDefecto', 'get superficie', 'get superficie', 'get proyecto',
                   'proyecto get datosGenerales', 'datosGenerales get normativaVigente',
                   'annexRules call particionesInterioresCaso1', 'get U')),
            # the insulated-enclosure flag is read before the conversion
            (P + 'Estimada', dict(superficie=20.0, superficieCerramiento=40.0, U=0.5,
                                  modoDefinicionUparticion=None), AttributeError,
             pasos('get ' + P + 'Estimada', 'get superficie', 'get superficieCerramiento',
                   'get modoDefinicionUparticion', 'call getCasoAislamiento', 'call getIndiceGradoVentilacion',
                   'annexRules call particionesInterioresCaso1', 'get U', 'get tieneAislamientoElCerramiento')),
            # the crawl-space rule runs before the element's U is read
            (CAM + 'Conocida', dict(superficie=100.0), AttributeError,
             pasos('get ' + CAM + 'Conocida', 'get superficie', 'get superficie',
                   'annexRules call camaraSanitaria', 'get U')),
            # the floor slab's mass is read after the layered flag was cleared
            (AIRE, dict(U=0.5, modoDefinicionU='Conocidas', definidoPorCapas=True), AttributeError,
             pasos('get ' + AIRE, 'get U', 'get modoDefinicionU', 'get definidoPorCapas',
                   'set definidoPorCapas', 'get sistemaConstructivo')),
        ]
        for metodo, atributos, error, esperado in casos:
            self.setUp()
            with self.assertRaises(error):
                getattr(elemento(**atributos), metodo)(0.04, 0.04)
            self.assertEqual([e[:3] for e in shellData.journal], esperado, metodo)

    def test_undecodable_byte_text_stops_at_its_comparison(self):
        # Every comparison with a unicode literal that meets a byte text holding
        # a non-ASCII byte raises UnicodeDecodeError right after that read; nothing follows it.
        malo = 'Conocid\xc3\xa1'
        casos = [
            (P + 'Conocida', dict(superficie=20.0, uConocida=0.5, proyecto=proyecto(malo)),
             pasos('get ' + P + 'Conocida', 'get superficie', 'get superficie', 'get proyecto',
                   'proyecto get datosGenerales', 'datosGenerales get normativaVigente')),
            (P + 'Estimada', dict(superficie=20.0, superficieCerramiento=40.0, U=0.5,
                                  modoDefinicionUparticion=malo),
             pasos('get ' + P + 'Estimada', 'get superficie', 'get superficieCerramiento',
                   'get modoDefinicionUparticion')),
            (GAR + 'Estimada', dict(superficie=50.0, U=0.5, modoDefinicionUparticion=malo),
             pasos('get ' + GAR + 'Estimada', 'get modoDefinicionUparticion')),
            (GAR + 'Defecto', dict(superficie=50.0, U=0.5, proyecto=proyecto(malo)),
             pasos('get ' + GAR + 'Defecto', 'get proyecto', 'proyecto get datosGenerales',
                   'datosGenerales get normativaVigente')),
            (INF + 'Defecto', dict(tipoEspacioNoHabitable='C\xe1mara Sanitaria'),
             pasos('get ' + INF + 'Defecto', 'get tipoEspacioNoHabitable')),
            ('anadirAislamiento_cerramientoContactoTerreno', dict(tipo='Cubiert\xe1', modoDefinicionU='Conocidas'),
             pasos('get anadirAislamiento_cerramientoContactoTerreno', 'get tipo')),
        ]
        for metodo, atributos, esperado in casos:
            self.setUp()
            with self.assertRaises(UnicodeDecodeError):
                getattr(elemento(**atributos), metodo)(0.04, 0.04)
            self.assertEqual([e[:3] for e in shellData.journal], esperado, metodo)

    def test_byte_literals_never_fail_on_non_ascii(self):
        # Contact and definition mode are compared with byte literals: a non-ASCII byte
        # or unicode text simply matches nothing, and the element comes back untouched.
        for metodo, nombre in [('anadirAislamientoACerramiento', 'enContactoCon'),
                               (INF[:-1], 'modoDefinicionU'),
                               ('anadirAislamiento_particionInteriorVertical', 'modoDefinicionU'),
                               ('anadirAislamiento_particionInteriorHorizontalSuperior', 'modoDefinicionU')]:
            for valor in ('a\xc3\xadre', u'a\xedre', '\xff'):
                self.setUp()
                el = elemento(**{nombre: valor})
                self.assertIs(getattr(el, metodo)(0.04, 0.04), el)
                self.assertEqual(self.pasos(), [])


if __name__ == '__main__':
    unittest.main()
