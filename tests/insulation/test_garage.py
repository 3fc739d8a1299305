# -*- coding: utf-8 -*-
"""Floors over garages and buried spaces: the search of the partition U, its bound,
the regulation's ventilation index and the three modes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import RetrofitCase, elemento, sistema, proyecto, annexRules

G = 'anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_'


def sumaCorrida(n, inicio=0.1, paso=0.01):
    valores = [inicio]
    for _ in range(n - 1):
        valores.append(valores[-1] + paso)
    return valores


class KnownAndDefaultModes(RetrofitCase):
    # 50 m2 floor, mean clear height 2.5: enclosure area 50.0, volume 125.0.
    CASOS = [
        # regulation, element U, thickness, conductivity -> factors of the search, last U tried,
        # improved partition U, new U (2 places), search index
        (u'Actual', 0.09, 0.05, 0.04, 1, 0.1, 0.08888888888888889, 0.08, 0),
        (u'Actual', 0.5, 0.05, 0.04, 96, 1.0500000000000007, 0.4540540540540542, 0.3, 0),
        (u'Actual', 0.5, 0.0, 1.0, 96, 1.0500000000000007, 1.0500000000000007, 0.49, 0),
        (u'Actual', 0.8, 0.05, 0.04, 533, 5.419999999999929, 0.6971061093247577, 0.4, 0),
        (u'Anterior', 0.09, 0.05, 0.04, 1, 0.1, 0.08888888888888889, 0.08, 1),
        ('Anterior', 0.5, 0.05, 0.04, 68, 0.7700000000000006, 0.3923566878980893, 0.28, 1),
        (u'Anterior', 0.5, 0.0, 1.0, 68, 0.7700000000000006, 0.7700000000000006, 0.42, 1),
        (u'Anterior', 0.8, 0.05, 0.04, 182, 1.9100000000000015, 0.5638376383763839, 0.35, 1),
        (None, 0.09, 0.05, 0.04, 1, 0.1, 0.08888888888888889, 0.08, 0),
    ]

    def test_cases(self):
        for norma, U, e, c, pasos, ultimo, mejorada, nueva, indice in self.CASOS:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                el = elemento(superficie=50.0, U=U, uConocida=9.0, proyecto=proyecto(norma, 2.5))
                r = getattr(el, G + modo)(e, c)
                llamadas = [l[1] for l in self.tablas('particionesInterioresCaso2')]
                self.assertEqual(len(llamadas), pasos + 1, (norma, U, modo))
                self.assertEqual([l[1] for l in llamadas[:-1]], sumaCorrida(pasos))
                self.assertEqual(repr(llamadas[-2][1]), repr(ultimo))
                for l in llamadas[:-1]:
                    self.assertEqual((l[0], l[2], l[3], l[4]), (50.0, 50.0, indice, 125.0))
                self.assertEqual(llamadas[-1], (50.0, mejorada, 50.0, 0, 125.0))
                self.assertEqual(self.leidos().count('U'), pasos)
                self.assertEqual(self.leidos()[:7], [G + modo, 'proyecto', 'superficie', 'superficie',
                                                     'proyecto', 'superficie', 'U'])
                self.assertEqual(self.leidos('proyecto'), ['datosGenerales', 'alturaMediaLibre'])
                if modo == 'Conocida':
                    self.assertIs(r, el)
                    self.assertEqual(self.escritos(), [('el', 'uConocida', nueva)])
                    self.assertEqual(self.llamadasHost(), [])
                else:
                    self.assertEqual(r._etiqueta, 'el.conocido')
                    self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])
                    self.assertEqual(el._valores()['uConocida'], 9.0)
                    self.assertEqual(self.pasos()[-3:], [('annexRules', 'call', 'particionesInterioresCaso2'),
                                                         ('el', 'call', 'convertirACerramientoConocido'),
                                                         ('el.conocido', 'set', 'uConocida')])

    def test_running_sum_is_carried(self):
        el = elemento(superficie=50.0, U=0.5, proyecto=proyecto())
        getattr(el, G + 'Conocida')(0.05, 0.04)
        probados = [l[1][1] for l in self.tablas('particionesInterioresCaso2')]
        self.assertEqual(repr(probados[5]), '0.15000000000000002')

    def test_tolerance_is_inclusive(self):
        # factors scripted per call, for an element U of -0.01: an error of exactly 0.01
        # (a factor of 0) ends the search, one a little above it does not
        for guion in ([0.0, 0.5], [1e-16, 0.0, 0.5], [1.0, 1e-16, 0.0, 0.5]):
            self.setUp()
            valores = list(guion)
            probados = []

            def regla(Api, U, Ae, indice, V):
                probados.append(U)
                return valores.pop(0)
            with self.sustituir(annexRules, 'particionesInterioresCaso2', regla):
                el = elemento(superficie=50.0, U=-0.01, proyecto=proyecto())
                getattr(el, G + 'Conocida')(0.0, 1.0)
            self.assertEqual(valores, [], guion)
            self.assertEqual(probados[:-1], sumaCorrida(len(guion) - 1))
            self.assertEqual(el._valores()['uConocida'], round(0.5 * probados[-1], 2))

    def test_rounding(self):
        for bm, esperado in [(0.125, 0.13), (2.675, 2.67), (-0.125, -0.13)]:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                valores = [0.9, bm]    # 0.1 x 0.9 is within 0.01 of U; then U x bMejorada with U = 1.0
                with self.sustituir(annexRules, 'particionesInterioresCaso2', lambda *a: valores.pop(0)):
                    el = elemento(superficie=50.0, U=0.09, proyecto=proyecto())
                    r = getattr(el, G + modo)(-9.0, 1.0)   # 1 / (10 - 9) = 1.0
                self.assertEqual(r._valores()['uConocida'], esperado)

    def test_failures_write_and_convert_nothing(self):
        casos = [
            (dict(U=0.5, proyecto=proyecto()), (0.05, 0), ZeroDivisionError),
            (dict(U=0.09, proyecto=proyecto()), (-10.0, 1.0), ZeroDivisionError),   # 1/0.1 - 10
            (dict(U=0.5), (0.05, 0.04), AttributeError),
            (dict(U=0.5, proyecto=object()), (0.05, 0.04), AttributeError),
            (dict(U=0.5, proyecto=proyecto('Anterio\xcc\x81r')), (0.05, 0.04), UnicodeDecodeError),
        ]
        for atributos, args, error in casos:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                el = elemento(superficie=50.0, uConocida=9.0, **atributos)
                with self.assertRaises(error):
                    getattr(el, G + modo)(*args)
                self.assertEqual(self.escritos(), [])
                self.assertEqual(self.llamadasHost(), [])


class SearchBound(RetrofitCase):
    def test_search_stops_at_ten(self):
        # U x b of the stand-in stays below 0.85 up to a partition U of 10 (and above 0.09)
        for U in (0.9, 0.05, 2.0, float('inf')):
            for modo in ('Conocida', 'Defecto', 'Estimada'):
                self.setUp()
                el = elemento(superficie=50.0, superficieCerramiento=50.0, volumenEspacioNoHabitable=125.0,
                              _indice=0, U=U, uConocida=9.0, proyecto=proyecto(),
                              modoDefinicionUparticion=u'Estimada')
                with self.assertRaises(ValueError) as ctx:
                    getattr(el, G + modo)(0.05, 0.04)
                self.assertIn('10 W/m2K', str(ctx.exception))
                self.assertEqual(self.escritos(), [])
                self.assertNotIn('convertirACerramientoConocido', [l[1] for l in self.llamadasHost()])
                probados = [l[1][1] for l in self.tablas('particionesInterioresCaso2')]
                self.assertEqual(len(probados), 991)
                self.assertAlmostEqual(probados[-1], 10.0, places=9)

    def test_match_just_inside_the_bound(self):
        # U x b reaches 0.8462 only near a partition U of 9.93
        el = elemento(superficie=50.0, U=0.8562, proyecto=proyecto())
        getattr(el, G + 'Conocida')(0.0, 1.0)
        probados = [l[1][1] for l in self.tablas('particionesInterioresCaso2')][:-1]
        self.assertTrue(9.9 < probados[-1] <= 10.0, probados[-1])


class EstimatedMode(RetrofitCase):
    H = G + 'Estimada'
    BASE = dict(superficie=50.0, superficieCerramiento=80.0, volumenEspacioNoHabitable=200.0)

    def test_known_partition(self):
        casos = [
            (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0), [],
             0.5714285714285714, 0.4518828451882846),
            (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=False,
                  sistemaConstructivoParticion=sistema('scp', U=4.0)),
             [('particionesInterioresResistencias', (4.0, 'HorizontalInferior'), {})],
             0.5434782608695652, 0.4342232229012544),
        ]
        for atributos, resistencias, mejorada, nueva in casos:
            self.setUp()
            el = elemento(modoDefinicionUparticion=u'Conocida', U=99.0, **dict(self.BASE, **atributos))
            r = getattr(el, self.H)(0.05, 0.04)
            self.assertEqual(self.tablas('particionesInterioresResistencias'), resistencias)
            if resistencias:
                self.assertIs(type(resistencias[0][1][1]), str)
            self.assertEqual([l[1] for l in self.tablas('particionesInterioresCaso2')],
                             [(50.0, mejorada, 80.0, 1, 200.0)])
            self.assertNotIn('U', self.leidos())
            self.assertEqual(self.llamadasHost(), [('el', 'getIndiceGradoVentilacion', (), {}),
                                                   ('el', 'convertirACerramientoConocido', (), {})])
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])

    def test_searched_with_the_host_index(self):
        for indice, pasos, nueva in [(1, 55, 0.30530035335689054), (0, 65, 0.30515463917525776)]:
            self.setUp()
            el = elemento(modoDefinicionUparticion=None, U=0.5, _indice=indice, **self.BASE)
            r = getattr(el, self.H)(0.05, 0.04)
            llamadas = [l[1] for l in self.tablas('particionesInterioresCaso2')]
            self.assertEqual(len(llamadas), pasos + 1)
            self.assertEqual([l[1] for l in llamadas[:-1]], sumaCorrida(pasos))
            self.assertTrue(all(l[3] == indice and l[2] == 80.0 and l[4] == 200.0 for l in llamadas))
            # the host's index is asked for anew for every factor, the improved one included
            self.assertEqual([l[1] for l in self.llamadasHost()],
                             ['getIndiceGradoVentilacion'] * (pasos + 1) + ['convertirACerramientoConocido'])
            for lectura in ('superficie', 'superficieCerramiento', 'volumenEspacioNoHabitable'):
                self.assertEqual(self.leidos().count(lectura), pasos + 1)
            self.assertEqual(r._valores()['uConocida'], nueva)
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])

    def test_not_rounded(self):
        valores = [0.123456789]
        with self.sustituir(annexRules, 'particionesInterioresCaso2', lambda *a: valores.pop(0)):
            el = elemento(modoDefinicionUparticion=u'Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=1,
                          UParticionConocida=1.0, **self.BASE)
            r = getattr(el, self.H)(0.0, 1.0)
        self.assertEqual(r._valores()['uConocida'], 0.123456789)

    def test_failures(self):
        for cambios, args, error in [
                (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=0), (0.05, 0.04),
                 ZeroDivisionError),
                (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0), (0.05, 0),
                 ZeroDivisionError),
                (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=False), (0.05, 0.04), AttributeError),
                (dict(UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0,
                      _fallos={'getIndiceGradoVentilacion': KeyError('i')}), (0.05, 0.04), KeyError)]:
            self.setUp()
            el = elemento(modoDefinicionUparticion=u'Conocida', **dict(self.BASE, **cambios))
            with self.assertRaises(error):
                getattr(el, self.H)(*args)
            self.assertEqual(self.escritos(), [])
            self.assertNotIn('convertirACerramientoConocido', [l[1] for l in self.llamadasHost()])


if __name__ == '__main__':
    unittest.main()
