# -*- coding: utf-8 -*-
"""Entry dispatch by contact and the handler of elements in contact with air."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import (RetrofitCase, Resultado, elemento, espia, sistema)

ENTRADA = 'anadirAislamientoACerramiento'
AIRE = 'anadirAislamiento_cerramientoContactoAire'


class EntryDispatch(RetrofitCase):
    CASOS = [
        # contact, method chosen, how many reads of enContactoCon it takes
        ('aire', AIRE, 1),
        (u'aire', AIRE, 1),
        ('terreno', 'anadirAislamiento_cerramientoContactoTerreno', 2),
        (u'terreno', 'anadirAislamiento_cerramientoContactoTerreno', 2),
        ('horizontal superior', 'anadirAislamiento_particionInteriorHorizontalSuperior', 3),
        ('horizontal inferior', 'anadirAislamiento_particionInteriorHorizontalInferior', 4),
        (u'horizontal inferior', 'anadirAislamiento_particionInteriorHorizontalInferior', 4),
        ('vertical', 'anadirAislamiento_particionInteriorVertical', 5),
    ]

    def test_chooses_handler_by_contact_and_returns_its_result(self):
        Espia, llamadas = espia(excepto=(ENTRADA,))
        for contacto, metodo, lecturas in self.CASOS:
            del llamadas[:]
            self.setUp()
            el = Espia('el', enContactoCon=contacto)
            r = el.anadirAislamientoACerramiento(0.05, 0.035)
            self.assertIsInstance(r, Resultado, contacto)
            self.assertEqual(r.metodo, metodo, contacto)
            self.assertEqual(llamadas, [(metodo, (0.05, 0.035), {})], contacto)
            self.assertEqual(self.leidos().count('enContactoCon'), lecturas, contacto)

    def test_default_and_keyword_arguments_pass_on_by_position(self):
        Espia, llamadas = espia(excepto=(ENTRADA,))
        el = Espia('el', enContactoCon='vertical')
        el.anadirAislamientoACerramiento()
        el.anadirAislamientoACerramiento(0.2)
        el.anadirAislamientoACerramiento(conductividadNuevoAislamiento=0.5, espesorNuevoAislamiento=3)
        self.assertEqual([c[1:] for c in llamadas],
                         [((0.0, 1.0), {}), ((0.2, 1.0), {}), ((3, 0.5), {})])

    def test_unknown_contact_returns_element_unchanged(self):
        Espia, llamadas = espia(excepto=(ENTRADA,))
        for contacto in ['Aire', 'AIRE', '', None, 0, 'aire ', u'vértical',
                         'v\xc3\xa9rtical', ['aire'], 'horizontal']:
            self.setUp()
            el = Espia('el', enContactoCon=contacto, U=0.5)
            self.assertIs(el.anadirAislamientoACerramiento(0.04, 0.04), el)
            self.assertEqual(llamadas, [])
            self.assertEqual(self.escritos(), [])
            self.assertEqual(self.leidos(), [ENTRADA] + ['enContactoCon'] * 5)

    def test_missing_contact_raises_attribute_error(self):
        with self.assertRaises(AttributeError):
            elemento(U=0.5).anadirAislamientoACerramiento(0.04, 0.04)

    def test_handler_error_passes_unchanged(self):
        el = elemento(enContactoCon='aire', U=0, modoDefinicionU='Conocidas')
        with self.assertRaises(ZeroDivisionError):
            el.anadirAislamientoACerramiento(0.04, 0.04)

    def test_end_to_end_through_the_entry(self):
        el = elemento(enContactoCon=u'aire', U=0.5, modoDefinicionU='Conocidas',
                      definidoPorCapas=False)
        self.assertIs(el.anadirAislamientoACerramiento(0.04, 0.04), el)
        self.assertEqual(el._valores()['uConocida'], 0.333)


class AirHandler(RetrofitCase):
    def air(self, el, *args, **kw):
        return el.anadirAislamiento_cerramientoContactoAire(*args, **kw)

    def test_in_place_modes(self):
        # U, thickness, conductivity, mode, layered -> new U, writes on the element
        casos = [
            (0.5, 0.04, 0.04, 'Conocidas', True, 0.333,
             [('definidoPorCapas', False), ('masaM2Conocida', 120.0), ('uConocida', 0.333)]),
            (0.5, 0.04, 0.04, u'Conocidas', False, 0.333, [('uConocida', 0.333)]),
            (0.5, 0.04, 0.04, None, 1, 0.333,
             [('definidoPorCapas', False), ('masaM2Conocida', 120.0), ('uConocida', 0.333)]),
            (0.5, 0.04, 0.04, 'otra', [], 0.333, [('uConocida', 0.333)]),
            (0.5, 0.04, 0.04, 'por defecto', 'x', 0.333,
             [('definidoPorCapas', False), ('masaM2Conocida', 120.0), ('uConocida', 0.333)]),
            (2.0, 0.1, 0.035, 'Conocidas', False, 0.298, [('uConocida', 0.298)]),
            # whole numbers divide with the floor: 1/1 = 1, 1/2 = 0
            (1, 1, 2, 'Conocidas', False, 1.0, [('uConocida', 1.0)]),
            (1, 0.04, 0.04, 'Conocidas', False, 0.5, [('uConocida', 0.5)]),
            # half away from zero, on the float held
            (0.0625, 0.0, 1.0, 'Conocidas', False, 0.063, [('uConocida', 0.063)]),
            (0.1235, 0.0, 1.0, 'Conocidas', False, 0.123, [('uConocida', 0.123)]),
        ]
        for U, e, c, modo, capas, nueva, escritos in casos:
            self.setUp()
            el = elemento(U=U, modoDefinicionU=modo, definidoPorCapas=capas,
                          sistemaConstructivo=sistema(masaM2=120.0), uConocida=9.0,
                          masaM2Conocida=7.0)
            self.assertIs(self.air(el, e, c), el)
            self.assertEqual(self.escritos(), [('el', n, v) for n, v in escritos], (U, modo))
            self.assertEqual(el._valores()['uConocida'], nueva)
            self.assertIs(type(el._valores()['uConocida']), float)
            self.assertEqual(self.llamadasHost(), [])
            leidos = ['anadirAislamiento_cerramientoContactoAire', 'U', 'modoDefinicionU',
                      'definidoPorCapas']
            if capas:
                leidos.append('sistemaConstructivo')
            self.assertEqual(self.leidos(), leidos)

    def test_default_and_estimated_modes_convert(self):
        casos = [('Por defecto', 0.5, 0.04, 0.04, 0.333), (u'Por defecto', 0.5, 0.04, 0.04, 0.333),
                 ('Estimadas', 0.8, 0.03, 0.03, 0.444), (u'Estimadas', 2.0, 0.0, 1.0, 2.0)]
        for modo, U, e, c, nueva in casos:
            self.setUp()
            el = elemento(U=U, modoDefinicionU=modo, definidoPorCapas=True, uConocida=9.0)
            nuevo = self.air(el, e, c)
            self.assertIsNot(nuevo, el)
            self.assertEqual(nuevo._etiqueta, 'el.conocido')
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)], modo)
            self.assertEqual(self.llamadasHost(), [('el', 'convertirACerramientoConocido', (), {})])
            self.assertEqual(el._valores()['uConocida'], 9.0)
            self.assertEqual(el._valores()['definidoPorCapas'], True)
            self.assertNotIn('definidoPorCapas', self.leidos())

    def test_defaults_add_nothing(self):
        el = elemento(U=0.37, modoDefinicionU='Conocidas', definidoPorCapas=False)
        self.air(el)
        self.assertEqual(el._valores()['uConocida'], 0.37)
        el = elemento(U=0.37, modoDefinicionU='Conocidas', definidoPorCapas=False)
        self.air(el, conductividadNuevoAislamiento=0.02)
        self.assertEqual(el._valores()['uConocida'], 0.37)
        el = elemento(U=0.37, modoDefinicionU='Por defecto')
        self.assertIsNot(self.air(el), el)

    def test_failures_before_any_write(self):
        casos = [
            (dict(U=0), (0.04, 0.04), ZeroDivisionError),
            (dict(U=0.5), (0.04, 0), ZeroDivisionError),
            (dict(U=0.5), (0.04, 0.0), ZeroDivisionError),
            (dict(U=2), (0.0, 1.0), ZeroDivisionError),      # 1/2 floors to 0, total 0.0
            (dict(U=4), (1, 2), ZeroDivisionError),          # 0 + 0
            (dict(U=-2.0), (1.0, 2.0), ZeroDivisionError),   # -0.5 + 0.5
            (dict(U='0.5'), (0.04, 0.04), TypeError),
            (dict(), (0.04, 0.04), AttributeError),
        ]
        for atributos, args, error in casos:
            self.setUp()
            el = elemento(modoDefinicionU='Conocidas', definidoPorCapas=True,
                          sistemaConstructivo=sistema(masaM2=1.0), **atributos)
            with self.assertRaises(error):
                self.air(el, *args)
            self.assertEqual(self.pasos(), [], atributos)

    def test_failure_after_first_write_keeps_it(self):
        el = elemento(U=0.5, modoDefinicionU='Conocidas', definidoPorCapas=True,
                      sistemaConstructivo=sistema(), uConocida=9.0)
        with self.assertRaises(AttributeError):
            self.air(el, 0.04, 0.04)
        self.assertEqual(self.escritos(), [('el', 'definidoPorCapas', False)])
        self.assertEqual(el._valores()['uConocida'], 9.0)

    def test_conversion_failure_passes(self):
        el = elemento(U=0.5, modoDefinicionU='Estimadas',
                      _fallos={'convertirACerramientoConocido': RuntimeError('conv')})
        with self.assertRaises(RuntimeError):
            self.air(el, 0.04, 0.04)
        self.assertEqual(self.escritos(), [])

    def test_override_of_conversion_in_subclass_is_used(self):
        from hostEnvelope import Cerramiento

        class Otro(Cerramiento):
            def convertirACerramientoConocido(self):
                return marca
        marca = elemento()
        el = Otro('el', U=0.5, modoDefinicionU='Por defecto')
        self.assertIs(self.air(el, 0.04, 0.04), marca)
        self.assertEqual(marca._valores()['uConocida'], 0.333)


if __name__ == '__main__':
    unittest.main()
