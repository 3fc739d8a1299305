# -*- coding: utf-8 -*-
"""Partitions to unheated spaces: dispatch by mode and by kind of space, and the
three handlers built on the reduction factor of the partition."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import (RetrofitCase, Resultado, elemento, espia, sistema, proyecto, annexRules,
                          INF, CAMARA, GARAJE, LOCAL)

P = 'anadirAislamiento_particionInterior_'
SUP = 'anadirAislamiento_particionInteriorHorizontalSuperior'
VERT = 'anadirAislamiento_particionInteriorVertical'
INFERIOR = 'anadirAislamiento_particionInteriorHorizontalInferior'
AIRE = 'anadirAislamiento_cerramientoContactoAire'


class ModeDispatch(RetrofitCase):
    POR_MODO = {
        SUP: (P + 'PorDefecto', P + 'Conocida', P + 'Estimada'),
        VERT: (P + 'PorDefecto', P + 'Conocida', P + 'Estimada'),
        INFERIOR: (INF + 'Defecto', INF + 'Conocida', INF + 'Estimada'),
    }

    def test_chooses_by_mode(self):
        for despacho, (defecto, conocida, estimada) in sorted(self.POR_MODO.items()):
            Espia, llamadas = espia(excepto=(despacho,))
            for modo, metodo, lecturas in [('Por defecto', defecto, 1), (u'Por defecto', defecto, 1),
                                           ('Conocidas', conocida, 2), (u'Conocidas', conocida, 2),
                                           ('Estimadas', estimada, 3), (u'Estimadas', estimada, 3)]:
                del llamadas[:]
                self.setUp()
                r = getattr(Espia('el', modoDefinicionU=modo), despacho)(0.03, 0.04)
                self.assertIsInstance(r, Resultado)
                self.assertEqual(llamadas, [(metodo, (0.03, 0.04), {})], (despacho, modo))
                self.assertEqual(self.leidos().count('modoDefinicionU'), lecturas)

    def test_defaults_pass_on(self):
        for despacho in self.POR_MODO:
            Espia, llamadas = espia(excepto=(despacho,))
            getattr(Espia('el', modoDefinicionU='Estimadas'), despacho)()
            getattr(Espia('el', modoDefinicionU='Estimadas'), despacho)(0.5)
            getattr(Espia('el', modoDefinicionU='Estimadas'), despacho)(conductividadNuevoAislamiento=2)
            self.assertEqual([l[1] for l in llamadas], [(0.0, 1.0), (0.5, 1.0), (0.0, 2)])

    def test_unknown_mode_returns_element_unchanged(self):
        for despacho in self.POR_MODO:
            Espia, llamadas = espia(excepto=(despacho,))
            for modo in ['Conocida', 'estimadas', None, '', 0, 'Por defect\xc3\xb3', u'Por defect\xf3']:
                self.setUp()
                el = Espia('el', modoDefinicionU=modo)
                self.assertIs(getattr(el, despacho)(0.03, 0.04), el)
                self.assertEqual(llamadas, [])
                self.assertEqual(self.leidos().count('modoDefinicionU'), 3)
                self.assertEqual(self.escritos(), [])

    def test_same_result_for_upper_and_vertical(self):
        resultados = []
        for despacho in (SUP, VERT):
            for modo in ('Por defecto', 'Conocidas', 'Estimadas'):
                el = elemento(modoDefinicionU=modo, superficie=20.0, superficieCerramiento=40.0,
                              U=0.5, uConocida=0.5, proyecto=proyecto(),
                              modoDefinicionUparticion=u'Estimada', tieneAislamientoElCerramiento=False,
                              enContactoCon='vertical' if despacho == VERT else 'horizontal superior')
                resultados.append(getattr(el, despacho)(0.04, 0.04)._valores()['uConocida'])
        self.assertEqual(resultados[:3], resultados[3:])


class UnheatedSpaceDispatch(RetrofitCase):
    CASOS = [
        # dispatcher, kind, method chosen (None: element returned unchanged), reads of the kind
        (INF + 'Defecto', CAMARA, INF + 'camaraSanitaria_Defecto', 1),
        (INF + 'Defecto', GARAJE, INF + 'garajeEspacioEnterrado_Defecto', 2),
        (INF + 'Defecto', 'Garaje/espacio enterrado', INF + 'garajeEspacioEnterrado_Defecto', 2),
        (INF + 'Defecto', LOCAL, AIRE, 3),
        (INF + 'Conocida', CAMARA, INF + 'camaraSanitaria_Conocida', 1),
        (INF + 'Conocida', GARAJE, INF + 'garajeEspacioEnterrado_Conocida', 2),
        (INF + 'Conocida', 'Local en superficie', AIRE, 3),
        (INF + 'Estimada', CAMARA, INF + 'camaraSanitaria_Estimada', 1),
        (INF + 'Estimada', GARAJE, INF + 'garajeEspacioEnterrado_Estimada', 2),
        (INF + 'Estimada', LOCAL, None, 2),
        (INF + 'Defecto', u'C\xe1mara sanitaria', None, 3),
        (INF + 'Conocida', 'Camara Sanitaria', None, 3),
        (INF + 'Defecto', None, None, 3),
        (INF + 'Estimada', u'', None, 2),
        (INF + 'Conocida', u'Garaje', None, 3),
    ]

    def test_chooses_by_kind(self):
        for despacho, tipo, metodo, lecturas in self.CASOS:
            Espia, llamadas = espia(excepto=(despacho,))
            self.setUp()
            el = Espia('el', tipoEspacioNoHabitable=tipo)
            r = getattr(el, despacho)(0.03, 0.04)
            if metodo is None:
                self.assertIs(r, el, (despacho, tipo))
                self.assertEqual(llamadas, [])
            else:
                self.assertIsInstance(r, Resultado)
                self.assertEqual(llamadas, [(metodo, (0.03, 0.04), {})], (despacho, tipo))
            self.assertEqual(self.leidos().count('tipoEspacioNoHabitable'), lecturas, (despacho, tipo))
            self.assertEqual(self.escritos(), [])

    def test_accented_kind_as_bytes_raises(self):
        for despacho in (INF + 'Defecto', INF + 'Conocida', INF + 'Estimada'):
            for tipo in ('C\xc3\xa1mara Sanitaria', 'C\xe1mara Sanitaria', '\xff'):
                Espia, llamadas = espia(excepto=(despacho,))
                self.setUp()
                with self.assertRaises(UnicodeDecodeError):
                    getattr(Espia('el', tipoEspacioNoHabitable=tipo), despacho)(0.03, 0.04)
                self.assertEqual(llamadas, [])
                self.assertEqual(self.leidos().count('tipoEspacioNoHabitable'), 1)

    def test_whole_chain_from_the_entry(self):
        cadena = ('anadirAislamientoACerramiento', INFERIOR, INF + 'Defecto', INF + 'Conocida',
                  INF + 'Estimada')
        Espia, llamadas = espia(excepto=cadena)
        for modo, tipo, metodo in [('Por defecto', CAMARA, INF + 'camaraSanitaria_Defecto'),
                                   ('Conocidas', GARAJE, INF + 'garajeEspacioEnterrado_Conocida'),
                                   ('Estimadas', CAMARA, INF + 'camaraSanitaria_Estimada'),
                                   ('Conocidas', LOCAL, AIRE)]:
            del llamadas[:]
            el = Espia('el', enContactoCon='horizontal inferior', modoDefinicionU=modo,
                       tipoEspacioNoHabitable=tipo)
            r = el.anadirAislamientoACerramiento(0.03, 0.04)
            self.assertEqual(r.metodo, metodo)
            self.assertEqual(llamadas, [(metodo, (0.03, 0.04), {})])

    def test_floor_over_local_space_known_mode_is_an_air_element(self):
        el = elemento(enContactoCon='horizontal inferior', modoDefinicionU='Conocidas',
                      tipoEspacioNoHabitable=LOCAL, U=0.5, definidoPorCapas=False, uConocida=0.5)
        self.assertIs(el.anadirAislamientoACerramiento(0.04, 0.04), el)
        self.assertEqual(self.escritos(), [('el', 'uConocida', 0.333)])
        el = elemento(enContactoCon='horizontal inferior', modoDefinicionU='Estimadas',
                      tipoEspacioNoHabitable=LOCAL, U=0.5)
        self.assertIs(el.anadirAislamientoACerramiento(0.04, 0.04), el)
        self.assertEqual(self.pasos(), [('el', 'set', 'uConocida')])


class DefaultAndKnownPartitions(RetrofitCase):
    CASOS = [
        # regulation, thickness, conductivity -> new U, first factor's key and index
        (u'Actual', 0.04, 0.04, 0.2794117647058823, 'AisladoParticion', 0),
        (u'Anterior', 0.04, 0.04, 0.27777777777777773, 'Ninguno', 1),
        ('Anterior', 0.04, 0.04, 0.27777777777777773, 'Ninguno', 1),
        (u'Actual', 0.0, 1.0, 0.5, 'AisladoParticion', 0),
        (u'Anterior', 0.0, 1.0, 0.49479166666666663, 'Ninguno', 1),
        (None, 0.0, 1.0, 0.5, 'AisladoParticion', 0),
        (u'anterior', 0.0, 1.0, 0.5, 'AisladoParticion', 0),
    ]

    def test_default_mode_converts(self):
        for norma, e, c, nueva, caso, indice in self.CASOS:
            self.setUp()
            el = elemento(superficie=20.0, U=0.5, proyecto=proyecto(norma), uConocida=9.0)
            nuevo = getattr(el, P + 'PorDefecto')(e, c)
            self.assertEqual(nuevo._etiqueta, 'el.conocido')
            self.assertEqual(self.tablas(), [
                ('particionesInterioresCaso1', (20.0, 20.0, caso, indice), {}),
                ('particionesInterioresCaso1', (20.0, 20.0, 'AisladoParticion', 0), {})])
            self.assertIs(type(self.tablas()[0][1][2]), str)
            self.assertEqual(self.pasos()[-2:], [('el', 'call', 'convertirACerramientoConocido'),
                                                 ('el.conocido', 'set', 'uConocida')])
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)], norma)
            self.assertEqual(self.leidos(), [P + 'PorDefecto', 'superficie', 'superficie',
                                             'proyecto', 'U'])
            self.assertNotIn('uConocida', self.leidos())

    def test_known_mode_in_place(self):
        for norma, e, c, nueva, caso, indice in self.CASOS:
            self.setUp()
            el = elemento(superficie=20.0, uConocida=0.5, proyecto=proyecto(norma))
            self.assertIs(getattr(el, P + 'Conocida')(e, c), el)
            self.assertEqual(self.escritos(), [('el', 'uConocida', nueva)], norma)
            self.assertEqual(self.llamadasHost(), [])
            self.assertEqual([t[1][2:] for t in self.tablas()], [(caso, indice), ('AisladoParticion', 0)])
            self.assertEqual(self.leidos('datosGenerales'), ['normativaVigente'])

    def test_whole_number_division(self):
        def nueva(e, c):
            el = elemento(superficie=20.0, uConocida=0.5, proyecto=proyecto())
            return getattr(el, P + 'Conocida')(e, c)._valores()['uConocida']
        self.assertEqual(nueva(5, 2), nueva(2.0, 1.0))
        self.assertEqual(nueva(1, 2), nueva(0.0, 1.0))
        self.assertNotEqual(nueva(5, 2), nueva(5.0, 2))

    def test_regulation_as_undecodable_bytes_raises(self):
        el = elemento(superficie=20.0, U=0.5, proyecto=proyecto('Anteri\xc3\xb3r'))
        with self.assertRaises(UnicodeDecodeError):
            getattr(el, P + 'PorDefecto')(0.04, 0.04)
        self.assertEqual(self.tablas(), [])

    def test_failures_before_any_write_or_conversion(self):
        b = annexRules.particionesInterioresCaso1(20.0, 20.0, 'AisladoParticion', 0)
        casos = [
            (dict(U=0), (0.04, 0.04), ZeroDivisionError),
            (dict(U=0.5), (0.04, 0), ZeroDivisionError),
            (dict(U=-b), (1.0, 1.0), ZeroDivisionError),   # 1/Ui + added is zero
            (dict(), (0.04, 0.04), AttributeError),
            (dict(U=0.5, superficie=0.0), (0.04, 0.04), ZeroDivisionError),   # the table divides by Ae
        ]
        for metodo, actual in ((P + 'PorDefecto', 'U'), (P + 'Conocida', 'uConocida')):
            for atributos, args, error in casos:
                self.setUp()
                datos = dict(superficie=20.0, proyecto=proyecto())
                datos.update((actual if k == 'U' else k, v) for k, v in atributos.items())
                with self.assertRaises(error):
                    getattr(elemento(**datos), metodo)(*args)
                self.assertEqual(self.escritos(), [], (metodo, atributos))
                self.assertEqual(self.llamadasHost(), [])

    def test_zero_reduction_factor(self):
        with self.sustituir(annexRules, 'particionesInterioresCaso1', lambda *a: 0):
            for metodo in (P + 'PorDefecto', P + 'Conocida'):
                el = elemento(superficie=20.0, U=0.5, uConocida=0.5, proyecto=proyecto())
                with self.assertRaises(ZeroDivisionError):
                    getattr(el, metodo)(0.04, 0.04)
        self.assertEqual(self.pasos(), [])

    def test_value_is_not_rounded(self):
        el = elemento(superficie=20.0, uConocida=0.5, proyecto=proyecto())
        getattr(el, P + 'Conocida')(0.04, 0.04)
        self.assertNotEqual(el._valores()['uConocida'], round(el._valores()['uConocida'], 3))


class EstimatedPartition(RetrofitCase):
    H = P + 'Estimada'
    CASOS = [
        # own partition data, enclosure insulated -> new U, factor of the known U, host calls
        (dict(modoDefinicionUparticion=u'Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=True,
              UParticionConocida=2.0), True, 0.19999999999999998, 'AisladoCerramiento'),
        (dict(modoDefinicionUparticion=u'Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=1,
              UParticionConocida=2.0), False, 0.31666666666666665, 'AisladoParticion'),
        (dict(modoDefinicionUparticion='Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=False,
              sistemaConstructivoParticion=sistema('scp', U=1.0)), True, 0.15, 'AisladoCerramiento'),
        (dict(modoDefinicionUparticion='Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=None,
              sistemaConstructivoParticion=sistema('scp', U=1.0)), False, 0.2375, 'AisladoParticion'),
    ]

    def test_known_partition_u(self):
        for atributos, aislado, nueva, caso in self.CASOS:
            self.setUp()
            el = elemento(superficie=20.0, superficieCerramiento=40.0,
                          tieneAislamientoElCerramiento=aislado, **atributos)
            nuevo = getattr(el, self.H)(0.04, 0.04)
            self.assertEqual(nuevo._etiqueta, 'el.conocido')
            self.assertEqual(self.tablas(), [('particionesInterioresCaso1', (20.0, 40.0, caso, 0), {})])
            self.assertEqual(self.llamadasHost(), [('el', 'convertirACerramientoConocido', (), {})])
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])
            self.assertNotIn('U', self.leidos())
            # conversion first, then the factor after the retrofit
            self.assertEqual(self.pasos(), [('el', 'call', 'convertirACerramientoConocido'),
                                            ('annexRules', 'call', 'particionesInterioresCaso1'),
                                            ('el.conocido', 'set', 'uConocida')])

    def test_searched_from_the_element_u(self):
        for modo, caso, indice, aislado, nueva in [
                (u'Estimada', 'AisladoCerramiento', 1, True, 0.17857142857142858),
                (u'Estimada', 'AisladoCerramiento', 1, False, 0.28273809523809523),
                (None, 'Ninguno', 1, True, 0.15151515151515152),
                ('Conocidas', 'Ninguno', 1, False, 0.2398989898989899)]:
            self.setUp()
            extra = {'_caso': caso, '_indice': indice} if caso != 'Ninguno' else {}
            el = elemento(superficie=20.0, superficieCerramiento=40.0, U=0.5, modoDefinicionUparticion=modo,
                          tieneAislamientoElCerramiento=aislado, **extra)
            nuevo = getattr(el, self.H)(0.04, 0.04)
            self.assertEqual(self.pasos(), [
                ('el', 'call', 'getCasoAislamiento'), ('el', 'call', 'getIndiceGradoVentilacion'),
                ('annexRules', 'call', 'particionesInterioresCaso1'),
                ('el', 'call', 'convertirACerramientoConocido'),
                ('annexRules', 'call', 'particionesInterioresCaso1'),
                ('el.conocido', 'set', 'uConocida')])
            self.assertEqual(self.tablas()[0][1], (20.0, 40.0, caso, indice))
            self.assertEqual(self.tablas()[1][1][2:], ('AisladoCerramiento' if aislado else 'AisladoParticion', 0))
            self.assertEqual(nuevo._valores()['uConocida'], nueva)

    def test_failures(self):
        base = dict(superficie=20.0, superficieCerramiento=40.0, modoDefinicionUparticion=u'Conocida',
                    UparticionConocidaDefinidaPorTransmitanciaTermica=True, tieneAislamientoElCerramiento=False)
        for cambios, args in [(dict(UParticionConocida=0), (0.04, 0.04)),
                              (dict(UParticionConocida=2.0), (0.04, 0)),
                              (dict(UParticionConocida=-1.0), (1.0, 1.0)),
                              (dict(modoDefinicionUparticion='x', U=0.0), (0.04, 0.04))]:
            self.setUp()
            el = elemento(**dict(base, **cambios))
            with self.assertRaises(ZeroDivisionError):
                getattr(el, self.H)(*args)
            self.assertEqual(self.escritos(), [])
            self.assertNotIn('convertirACerramientoConocido', [c[1] for c in self.llamadasHost()])

    def test_factor_failure_after_conversion_returns_nothing(self):
        el = elemento(superficie=20.0, superficieCerramiento=40.0, modoDefinicionUparticion=u'Conocida',
                      UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0,
                      tieneAislamientoElCerramiento=False)

        def falla(*a):
            raise LookupError('tabla')
        with self.sustituir(annexRules, 'particionesInterioresCaso1', falla):
            with self.assertRaises(LookupError):
                getattr(el, self.H)(0.04, 0.04)
        self.assertEqual(self.llamadasHost(), [('el', 'convertirACerramientoConocido', (), {})])
        self.assertEqual(self.escritos(), [])

    def test_host_method_failure_passes(self):
        el = elemento(superficie=20.0, superficieCerramiento=40.0, U=0.5, modoDefinicionUparticion=None,
                      _fallos={'getIndiceGradoVentilacion': KeyError('indice')})
        with self.assertRaises(KeyError):
            getattr(el, self.H)(0.04, 0.04)
        self.assertEqual(self.tablas(), [])


class RequiredArguments(RetrofitCase):
    def test_three_handlers_take_exactly_both_values(self):
        el = elemento(superficie=20.0, uConocida=0.5, U=0.5, proyecto=proyecto())
        for nombre in (P + 'PorDefecto', P + 'Conocida', P + 'Estimada'):
            metodo = getattr(el, nombre)
            for args, kw in [((), {}), ((0.04,), {}), ((0.04, 0.04, 1), {}),
                             ((0.04,), {'espesorNuevoAislamiento': 0.04}),
                             ((), {'espesorNuevoAislamiento': 0.04})]:
                with self.assertRaises(TypeError):
                    metodo(*args, **kw)
        self.assertEqual(self.escritos(), [])
        r = getattr(el, P + 'Conocida')(conductividadNuevoAislamiento=0.04, espesorNuevoAislamiento=0.04)
        self.assertIs(r, el)


if __name__ == '__main__':
    unittest.main()
