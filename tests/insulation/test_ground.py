# -*- coding: utf-8 -*-
"""Elements in contact with the ground: dispatch by type and mode, and the seven handlers."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import (RetrofitCase, Resultado, elemento, espia, annexRules, valueTables,
                          insulationRetrofit)

DESPACHO = 'anadirAislamiento_cerramientoContactoTerreno'
T = 'anadirAislamiento_terreno_'


class GroundDispatch(RetrofitCase):
    CASOS = [
        ('Fachada', 'Por defecto', 'fachadaDefecto'),
        (u'Fachada', u'Por defecto', 'fachadaDefecto'),
        ('Cubierta', 'Por defecto', 'cubiertaDefecto'),
        ('Suelo', 'Por defecto', 'sueloDefecto'),
        (u'Fachada', 'Estimadas', 'fachadaEstimadas'),
        ('Cubierta', u'Estimadas', 'cubiertaEstimada'),
        ('Suelo', 'Estimadas', 'sueloEstimadas'),
        ('Cubierta', u'Conocidas', 'cubiertaConocida'),
        ('Cubierta', 'Conocidas', 'cubiertaConocida'),
    ]
    SIN_RAMA = [
        ('Fachada', 'Conocidas'), ('Suelo', 'Conocidas'), ('Muro', 'Estimadas'),
        ('fachada', 'Por defecto'), ('Cubierta', 'conocidas'), (None, 'Por defecto'),
        ('Suelo', None), (u'Fachadá', 'Por defecto'), (3, 'Estimadas'), ('Cubierta', 'Conocida'),
    ]

    def test_chooses_handler_by_type_then_mode(self):
        Espia, llamadas = espia(excepto=(DESPACHO,))
        for tipo, modo, handler in self.CASOS:
            del llamadas[:]
            el = Espia('el', tipo=tipo, modoDefinicionU=modo)
            r = getattr(el, DESPACHO)(0.05, 0.035)
            self.assertIsInstance(r, Resultado)
            self.assertEqual(llamadas, [(T + handler, (0.05, 0.035), {})], (tipo, modo))

    def test_type_read_every_step_mode_only_on_type_match(self):
        Espia, llamadas = espia(excepto=(DESPACHO,))
        el = Espia('el', tipo='Cubierta', modoDefinicionU='Conocidas')
        getattr(el, DESPACHO)()
        self.assertEqual(llamadas, [(T + 'cubiertaConocida', (0.0, 1.0), {})])
        self.assertEqual([n for n in self.leidos() if n in ('tipo', 'modoDefinicionU')],
                         ['tipo', 'tipo', 'modoDefinicionU', 'tipo', 'tipo', 'tipo',
                          'modoDefinicionU', 'tipo', 'tipo', 'modoDefinicionU'])

    def test_unlisted_combination_returns_element_unchanged(self):
        Espia, llamadas = espia(excepto=(DESPACHO,))
        for tipo, modo in self.SIN_RAMA:
            self.setUp()
            el = Espia('el', tipo=tipo, modoDefinicionU=modo)
            self.assertIs(getattr(el, DESPACHO)(0.05, 0.035), el)
            self.assertEqual(llamadas, [])
            self.assertEqual(self.escritos(), [])

    def test_undecodable_byte_type_raises(self):
        Espia, llamadas = espia(excepto=(DESPACHO,))
        el = Espia('el', tipo='Fachad\xc3\xa1', modoDefinicionU='Por defecto')
        with self.assertRaises(UnicodeDecodeError):
            getattr(el, DESPACHO)(0.05, 0.035)
        self.assertEqual(llamadas, [])
        self.assertEqual(self.leidos().count('tipo'), 1)

    def test_missing_type_raises_attribute_error(self):
        Espia, llamadas = espia(excepto=(DESPACHO,))
        with self.assertRaises(AttributeError):
            getattr(Espia('el', modoDefinicionU='Por defecto'), DESPACHO)()

    def test_entry_reaches_ground_handlers(self):
        el = elemento(enContactoCon='terreno', tipo='Cubierta', modoDefinicionU='Conocidas',
                      uConocida=0.5)
        self.assertIs(el.anadirAislamientoACerramiento(0.06, 0.03), el)
        self.assertEqual(el._valores()['uConocida'], 0.25)


class DefaultModeConversions(RetrofitCase):
    def test_buried_facade(self):
        for e, c, r in [(0.05, 0.03, 1.667), (0.1, 0.04, 2.5), (0.0, 1.0, 0.0), (5, 2, 2.0)]:
            self.setUp()
            el = elemento(tipo='Fachada')
            nuevo = getattr(el, T + 'fachadaDefecto')(e, c)
            self.assertEqual(nuevo._etiqueta, 'el.estimado')
            self.assertEqual(self.llamadasHost(), [
                ('el', 'convertirACerramientoEstimado', (),
                 {'tieneAislamiento': True, 'definidoPorTipoAislamiento': False,
                  'resistenciaAislamiento': r, 'profundidadEnterrado': 0.5})])
            kw = self.llamadasHost()[0][3]
            self.assertIs(kw['tieneAislamiento'], True)
            self.assertIs(kw['definidoPorTipoAislamiento'], False)
            self.assertIs(type(kw['resistenciaAislamiento']), float)
            self.assertEqual(self.escritos(), [])

    def test_buried_roof(self):
        el = elemento(tipo='Cubierta', enContactoCon='terreno', espesorCapaProteccionTierra=2.0)
        nuevo = getattr(el, T + 'cubiertaDefecto')(0.05, 0.04)
        self.assertEqual(nuevo._etiqueta, 'el.conocido')
        self.assertEqual(self.tablas(), [
            ('valueTables', ('Cubierta', 'terreno', [[1.25]], 'Estimado'), {}),
            ('cubiertaTerreno', (), {'U': 0.5405405405405405, 'profundidad': 0.5})])
        self.assertIs(type(self.tablas()[0][1][3]), str)
        self.assertEqual(self.pasos(), [
            ('valueTables', 'call', 'valueTables'), ('annexRules', 'call', 'cubiertaTerreno'),
            ('el', 'call', 'convertirACerramientoConocido'),
            ('el.conocido', 'set', 'uConocida'), ('el.conocido', 'set', 'masaM2Conocida')])
        self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', 0.48),
                                           ('el.conocido', 'masaM2Conocida', 1306.25)])
        self.assertNotIn('espesorCapaProteccionTierra', self.leidos())

    def test_buried_roof_rounds_to_two_places(self):
        for dado, esperado in [(2.675, 2.67), (0.125, 0.13), (0.375, 0.38), (1.005, 1.0), (-0.125, -0.13)]:
            self.setUp()
            el = elemento(tipo='Cubierta', enContactoCon='terreno')
            with self.sustituir(annexRules, 'cubiertaTerreno', lambda U, profundidad: dado):
                nuevo = getattr(el, T + 'cubiertaDefecto')(0.05, 0.04)
            self.assertEqual(nuevo._valores()['uConocida'], esperado, dado)

    def test_buried_roof_table_failure_converts_nothing(self):
        el = elemento(tipo='Tejado', enContactoCon='terreno')
        with self.assertRaises(KeyError):
            getattr(el, T + 'cubiertaDefecto')(0.05, 0.04)
        self.assertEqual(self.llamadasHost(), [])

    def test_floor(self):
        # longitud, altura, superficie, profundidad, e, c -> perimeter, key holding the resistance
        casos = [
            (10.0, 5.0, 50.0, 0.5, 0.05, 0.03, 30.0, 'resistenciaAislamiento', 1.667),
            (10.0, 5.0, 50.0, 0.51, 0.05, 0.03, 30.0, 'resistenciaForjado', 1.667),
            (10, 0, 25, 0.2, 0.1, 0.04, 20.0, 'resistenciaAislamiento', 2.5),
            (0, 5.0, 16.0, 1.5, 0.1, 0.04, 16.0, 'resistenciaForjado', 2.5),
            (None, 5.0, 2.25, 0, 0.0, 1.0, 6.0, 'resistenciaAislamiento', 0.0),
        ]
        for lon, alt, sup, prof, e, c, perimetro, clave, r in casos:
            self.setUp()
            el = elemento(longitud=lon, altura=alt, superficie=sup, profundidad=prof)
            nuevo = getattr(el, T + 'sueloDefecto')(e, c)
            self.assertEqual(nuevo._etiqueta, 'el.estimado')
            kw = {'tieneAislamiento': True, 'perimetro': perimetro,
                  'tipoInstalacionAislamiento': u'Continuo', 'modoDefinirResistencia': u'Conocida',
                  'definidoPorEspesorAislamiento': False, clave: r, 'profundidadEnterrado': prof}
            llamadas = self.llamadasHost()
            self.assertEqual(llamadas, [('el', 'convertirACerramientoEstimado', (), kw)])
            self.assertIs(type(llamadas[0][3]['tipoInstalacionAislamiento']), unicode)
            self.assertIs(type(llamadas[0][3]['modoDefinirResistencia']), unicode)
            self.assertEqual(self.escritos(), [])
            if not lon:
                self.assertNotIn('altura', self.leidos())
            if lon and alt:
                self.assertNotIn('superficie', self.leidos())
            self.assertEqual(self.leidos().count('profundidad'), 2)

    def test_floor_failures(self):
        casos = [(dict(longitud=0, altura=1.0, superficie=-4.0, profundidad=0.2), ValueError),
                 (dict(longitud=2.0, altura=1.0), AttributeError),
                 (dict(longitud=2.0, altura=1.0, profundidad='x'), None)]
        for atributos, error in casos:
            self.setUp()
            el = elemento(**atributos)
            if error is None:   # a text compares above any number in this interpreter
                getattr(el, T + 'sueloDefecto')(0.05, 0.03)
                self.assertIn('resistenciaForjado', self.llamadasHost()[0][3])
                continue
            with self.assertRaises(error):
                getattr(el, T + 'sueloDefecto')(0.05, 0.03)
            self.assertEqual(self.llamadasHost(), [])


class EstimatedBuriedFacade(RetrofitCase):
    H = T + 'fachadaEstimadas'

    def test_cases(self):
        # attributes, e, c -> resistance written, table calls
        casos = [
            (dict(tieneAislamiento=False), 0.1, 0.04, 2.5, []),
            (dict(tieneAislamiento=0, resistenciaAislamiento=7.0), 0.05, 0.03, 1.667, []),
            (dict(tieneAislamiento=True, definidoPorTipoAislamiento=True,
                  arrayDatosAislamiento=[[0.5], [0.25]]), 0.05, 0.03, 2.917,
             [('valueTables', ('Fachada', 'terreno', [[0.5], [0.25]], 'Estimado'), {})]),
            (dict(tieneAislamiento=True, definidoPorTipoAislamiento=False,
                  resistenciaAislamiento=1.25), 0.05, 0.03, 2.917, []),
            (dict(tieneAislamiento=True, definidoPorTipoAislamiento=False,
                  resistenciaAislamiento=1.0625), 0.0, 1.0, 1.063, []),
            (dict(tieneAislamiento=True, definidoPorTipoAislamiento=False,
                  resistenciaAislamiento=1), 5, 2, 3.0, []),
        ]
        for atributos, e, c, r, tablas in casos:
            self.setUp()
            el = elemento(tipo='Fachada', enContactoCon='terreno', **atributos)
            self.assertIs(getattr(el, self.H)(e, c), el)
            self.assertEqual(self.tablas(), tablas)
            self.assertEqual(self.escritos(), [('el', 'tieneAislamiento', True),
                                               ('el', 'definidoPorTipoAislamiento', False),
                                               ('el', 'resistenciaAislamiento', r)], atributos)
            self.assertIs(type(el._valores()['resistenciaAislamiento']), float)
            self.assertEqual(self.llamadasHost(), [])

    def test_failures_write_nothing(self):
        base = dict(tipo='Fachada', enContactoCon='terreno', tieneAislamiento=True,
                    definidoPorTipoAislamiento=True, arrayDatosAislamiento=[[0.5]])
        el = elemento(**base)
        with self.assertRaises(ZeroDivisionError):
            getattr(el, self.H)(0.05, 0)
        cero = valueTables.ValoresCerramiento(0, 100.0)
        with self.sustituir(valueTables, 'valueTables', lambda *a: cero):
            with self.assertRaises(ZeroDivisionError):
                getattr(elemento(**base), self.H)(0.05, 0.03)
        sin = dict(base, definidoPorTipoAislamiento=False)
        with self.assertRaises(AttributeError):
            getattr(elemento(**sin), self.H)(0.05, 0.03)
        self.assertEqual(self.escritos(), [])


class EstimatedBuriedRoof(RetrofitCase):
    H = T + 'cubiertaEstimada'

    def test_insulated_and_bare(self):
        casos = [
            (dict(tieneAislamiento=True, arrayDatosAislamiento=[[9.9], [1.0]]), 0.06, 0.03,
             [('valueTables', ('Cubierta', 'terreno', [[1.0]], 'Estimado'), {}),
              ('valueTables', ('Cubierta', 'terreno', [[3.6]], 'Estimado'), {}),
              ('cubiertaTerreno', (), {'U': 0.23809523809523808, 'profundidad': 0.8})],
             0.22, 1858.0),
            (dict(tieneAislamiento=False), 0.06, 0.03,
             [('valueTables', ('Cubierta', 'terreno', [[2.0]], 'Estimado'), {}),
              ('cubiertaTerreno', (), {'U': 0.3846153846153846, 'profundidad': 0.8})],
             0.33, 1850.0),
        ]
        for atributos, e, c, tablas, u, masa in casos:
            self.setUp()
            el = elemento(tipo='Cubierta', enContactoCon='terreno',
                          espesorCapaProteccionTierra=0.8, **atributos)
            nuevo = getattr(el, self.H)(e, c)
            self.assertEqual(nuevo._etiqueta, 'el.conocido')
            self.assertEqual(self.tablas(), tablas)
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', u),
                                               ('el.conocido', 'masaM2Conocida', masa)])
            self.assertEqual(self.leidos().count('espesorCapaProteccionTierra'), 2)
            self.assertEqual(self.pasos()[-3:], [
                ('el', 'call', 'convertirACerramientoConocido'),
                ('el.conocido', 'set', 'uConocida'), ('el.conocido', 'set', 'masaM2Conocida')])
            if not atributos['tieneAislamiento']:
                self.assertNotIn('arrayDatosAislamiento', self.leidos())

    def test_short_insulation_data_raises_index_error(self):
        el = elemento(tipo='Cubierta', enContactoCon='terreno', tieneAislamiento=True,
                      arrayDatosAislamiento=[[1.0]], espesorCapaProteccionTierra=0.8)
        with self.assertRaises(IndexError):
            getattr(el, self.H)(0.06, 0.03)
        self.assertEqual(self.pasos(), [])


class EstimatedFloor(RetrofitCase):
    H = T + 'sueloEstimadas'

    def test_cases(self):
        casos = [
            (dict(tieneAislamiento=True, definidoPorEspesorAislamiento=True,
                  espesorAislamiento=0.046, profundidad=0.3), 0.04, 0.04,
             [('resistenciaAislamiento', 2.0)]),
            (dict(tieneAislamiento=True, definidoPorEspesorAislamiento=True,
                  espesorAislamiento=0.03, profundidad=0.5), 0.05, 0.035,
             [('resistenciaAislamiento', 2.081)]),
            (dict(tieneAislamiento=True, definidoPorEspesorAislamiento=False,
                  resistenciaForjado=0.5, profundidad=0.51), 0.05, 0.025,
             [('tipoInstalacionAislamiento', u'Continuo'), ('resistenciaForjado', 2.5)]),
            (dict(tieneAislamiento=None, profundidad=2), 0.05, 0.03,
             [('tipoInstalacionAislamiento', u'Continuo'), ('resistenciaForjado', 1.667)]),
            (dict(tieneAislamiento=False, profundidad=-1.0), 0.0, 1.0,
             [('resistenciaAislamiento', 0.0)]),
        ]
        for atributos, e, c, finales in casos:
            self.setUp()
            el = elemento(**atributos)
            self.assertIs(getattr(el, self.H)(e, c), el)
            esperado = [('tieneAislamiento', True), ('modoDefinirResistencia', u'Conocida'),
                        ('definidoPorEspesorAislamiento', False)] + finales
            self.assertEqual([w[1:] for w in self.escritos()], esperado, atributos)
            for escrito in self.escritos():
                if isinstance(escrito[2], basestring):
                    self.assertIs(type(escrito[2]), unicode)
            self.assertEqual(self.llamadasHost(), [])

    def test_depth_read_after_three_writes(self):
        el = elemento(tieneAislamiento=False)
        with self.assertRaises(AttributeError):
            getattr(el, self.H)(0.05, 0.03)
        self.assertEqual([w[1] for w in self.escritos()],
                         ['tieneAislamiento', 'modoDefinirResistencia',
                          'definidoPorEspesorAislamiento'])

    def test_failures_before_writes(self):
        for atributos, args in [(dict(tieneAislamiento=False, profundidad=0.2), (0.05, 0)),
                                (dict(tieneAislamiento=True, definidoPorEspesorAislamiento=False,
                                      profundidad=0.2), (0.05, 0.03))]:
            self.setUp()
            with self.assertRaises((ZeroDivisionError, AttributeError)):
                getattr(elemento(**atributos), self.H)(*args)
            self.assertEqual(self.escritos(), [])


class KnownBuriedRoof(RetrofitCase):
    H = T + 'cubiertaConocida'

    def test_cases(self):
        for u, e, c, nueva in [(0.5, 0.06, 0.03, 0.25), (0.125, 0.0, 1.0, 0.13),
                               (0.8, 0.05, 0.04, 0.4), (0.4, 0.03, 0.04, 0.31), (1, 1, 1, 0.0), (2.0, 5, 2, 0.4)]:
            self.setUp()
            el = elemento(uConocida=u, definidoPorTipoAislamiento=True)
            self.assertIs(getattr(el, self.H)(e, c), el)
            self.assertEqual(self.escritos(), [('el', 'definidoPorTipoAislamiento', False),
                                               ('el', 'uConocida', nueva)], (u, e, c))

    def test_zero_total_fails_after_first_write(self):
        for u, e, c in [(-0.5, 2.0, 1.0), (2, 0.0, 1.0), (2, 1, 2)]:
            self.setUp()
            el = elemento(uConocida=u)
            with self.assertRaises(ZeroDivisionError):
                getattr(el, self.H)(e, c)
            self.assertEqual(self.escritos(), [('el', 'definidoPorTipoAislamiento', False)])
            self.assertEqual(el._valores()['uConocida'], u)

    def test_zero_known_u_writes_nothing(self):
        for u, args in [(0, (0.05, 0.03)), (0.5, (0.05, 0))]:
            self.setUp()
            with self.assertRaises(ZeroDivisionError):
                getattr(elemento(uConocida=u), self.H)(*args)
            self.assertEqual(self.escritos(), [])


if __name__ == '__main__':
    unittest.main()
