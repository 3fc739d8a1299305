# -*- coding: utf-8 -*-
"""Floors over crawl spaces: the search of the floor resistance, its bound, and the
three modes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import RetrofitCase, elemento, sistema, annexRules

C = 'anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_'
NAN = float('nan')


def sumaCorrida(n, inicio=0, paso=0.01):
    """The first n values of a running sum inicio, inicio+paso, ... in double precision."""
    valores = [inicio]
    for _ in range(n - 1):
        valores.append(valores[-1] + paso)
    return valores


class SearchedResistance(RetrofitCase):
    # Square floor of 100 m2: B = 5.0, and the stand-in rule gives 1 / (1.0 + R).
    CASOS = [
        # element U, thickness, conductivity -> rule calls of the search, last R tried, new U (2 places)
        (1.0, 0.05, 0.04, 1, 0, 0.44),
        (0.995, 0.05, 0.04, 1, 0, 0.44),
        (NAN, 0.05, 0.04, 1, 0, 0.44),           # a NaN error is not above the tolerance
        (0.5, 0.05, 0.04, 98, 0.9700000000000006, 0.31),
        (0.3, 0.05, 0.04, 224, 2.2299999999999964, 0.22),
        (0.0488, 0.05, 0.04, 1602, 16.009999999999703, 0.05),
        (0.5, 0.0, 1.0, 98, 0.9700000000000006, 0.51),
        (0.5, 5, 2, 98, 0.9700000000000006, 0.25),
    ]

    def test_known_and_default_modes(self):
        for U, e, c, pasos, ultimo, nueva in self.CASOS:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                el = elemento(superficie=100.0, U=U, uConocida=9.0)
                r = getattr(el, C + modo)(e, c)
                llamadas = self.tablas('camaraSanitaria')
                self.assertEqual(len(llamadas), pasos + 1, (U, modo))
                probados = [l[1][1] for l in llamadas[:-1]]
                self.assertEqual(probados, sumaCorrida(pasos))
                self.assertIs(type(probados[0]), int)
                self.assertEqual(repr(probados[-1]), repr(ultimo))
                self.assertTrue(all(l[1][0] == 5.0 for l in llamadas))
                self.assertEqual(llamadas[-1][1][1], ultimo + e / c)
                self.assertEqual(self.leidos().count('U'), pasos)
                self.assertEqual(self.leidos()[:3], [C + modo, 'superficie', 'superficie'])
                if modo == 'Conocida':
                    self.assertIs(r, el)
                    self.assertEqual(self.escritos(), [('el', 'uConocida', nueva)])
                    self.assertEqual(self.llamadasHost(), [])
                else:
                    self.assertEqual(r._etiqueta, 'el.conocido')
                    self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])
                    self.assertEqual(el._valores()['uConocida'], 9.0)
                    self.assertEqual(self.pasos()[-3:], [('annexRules', 'call', 'camaraSanitaria'),
                                                         ('el', 'call', 'convertirACerramientoConocido'),
                                                         ('el.conocido', 'set', 'uConocida')])

    def test_running_sum_is_carried(self):
        el = elemento(superficie=100.0, U=0.5)
        getattr(el, C + 'Conocida')(0.05, 0.04)
        probados = [l[1][1] for l in self.tablas('camaraSanitaria')]
        self.assertEqual(repr(probados[6]), '0.060000000000000005')

    def test_tolerance_is_inclusive(self):
        # rule values scripted per call: the last value is the improved floor's U
        for guion, pasos in [([0.01, 0.3], 1),
                             ([0.010000000000000002, 0.01, 0.3], 2),
                             ([-0.01, 0.3], 1),
                             ([0.5, 0.02, 0.0100001, -0.005, 0.3], 4)]:
            self.setUp()
            valores = list(guion)
            probados = []

            def regla(B, R):
                probados.append(R)
                return valores.pop(0)
            with self.sustituir(annexRules, 'camaraSanitaria', regla):
                el = elemento(superficie=100.0, U=0.0)
                getattr(el, C + 'Conocida')(0.05, 0.04)
            self.assertEqual(probados[:-1], sumaCorrida(pasos), guion)
            self.assertEqual(el._valores()['uConocida'], 0.3)

    def test_result_rounding(self):
        for dado, esperado in [(0.125, 0.13), (2.675, 2.67), (0.3749, 0.37), (1, 1.0)]:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                valores = [1.0, dado]
                with self.sustituir(annexRules, 'camaraSanitaria', lambda B, R: valores.pop(0)):
                    r = getattr(elemento(superficie=100.0, U=1.0), C + modo)(0.05, 0.04)
                self.assertEqual(r._valores()['uConocida'], esperado)
                self.assertIs(type(r._valores()['uConocida']), float)

    def test_failures_write_and_convert_nothing(self):
        casos = [
            (dict(superficie=0.0, U=0.5), (0.05, 0.04), ZeroDivisionError),
            (dict(superficie=-4.0, U=0.5), (0.05, 0.04), ValueError),
            (dict(superficie=100.0, U=0.5), (0.05, 0), ZeroDivisionError),
            (dict(superficie=100.0), (0.05, 0.04), AttributeError),
        ]
        for atributos, args, error in casos:
            for modo in ('Conocida', 'Defecto'):
                self.setUp()
                with self.assertRaises(error):
                    getattr(elemento(**atributos), C + modo)(*args)
                self.assertEqual(self.escritos(), [])
                self.assertEqual(self.llamadasHost(), [])


class SearchBound(RetrofitCase):
    def test_search_stops_at_twenty(self):
        # 1 / (1 + R) stays above 0.047 up to R = 20: an element U of 0.037 cannot be
        # matched, nor one above what a bare floor gives.
        for U in (0.037, 0.02, 5.0, -1.0, float('inf')):
            for modo in ('Conocida', 'Defecto', 'Estimada'):
                self.setUp()
                el = elemento(superficie=100.0, perimetro=40.0, U=U, uConocida=9.0,
                              modoDefinicionUparticion=None)
                with self.assertRaises(ValueError) as ctx:
                    getattr(el, C + modo)(0.05, 0.04)
                self.assertIn('20 m2K/W', str(ctx.exception))
                self.assertEqual(self.escritos(), [])
                self.assertEqual(self.llamadasHost(), [])
                probados = [l[1][1] for l in self.tablas('camaraSanitaria')]
                self.assertEqual(len(probados), 2001)
                self.assertAlmostEqual(probados[-1], 20.0, places=9)

    def test_match_just_inside_the_bound(self):
        el = elemento(superficie=100.0, U=0.0378)
        getattr(el, C + 'Conocida')(0.0, 1.0)
        probados = [l[1][1] for l in self.tablas('camaraSanitaria')][:-1]
        self.assertTrue(19.9 < probados[-1] < 20.0, probados[-1])
        self.assertEqual(el._valores()['uConocida'], 0.05)


class EstimatedMode(RetrofitCase):
    H = C + 'Estimada'

    def test_cases(self):
        # B = 100 / (0.5 * 50) = 4.0; the stand-in rule gives 1 / (0.9 + R)
        casos = [
            (dict(modoDefinicionUparticion=u'Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=True,
                  UParticionConocida=2.0, U=99.0), [1.75], 0.37735849056603776),
            (dict(modoDefinicionUparticion='Conocida', UparticionConocidaDefinidaPorTransmitanciaTermica=0,
                  sistemaConstructivoParticion=sistema('scp', U=4), U=99.0), [1.25], 0.46511627906976744),
            (dict(modoDefinicionUparticion=u'Estimada', U=0.5), None, 0.31055900621118004),
        ]
        for atributos, rmejorada, nueva in casos:
            self.setUp()
            el = elemento(superficie=100.0, perimetro=50.0, **atributos)
            r = getattr(el, self.H)(0.05, 0.04)
            self.assertEqual(r._etiqueta, 'el.conocido')
            llamadas = self.tablas('camaraSanitaria')
            if rmejorada is not None:
                self.assertEqual([l[1] for l in llamadas], [(4.0, rmejorada[0])])
                self.assertNotIn('U', self.leidos())
            else:
                self.assertEqual(len(llamadas), 109)
                self.assertEqual([l[1][1] for l in llamadas[:-1]], sumaCorrida(108))
            self.assertEqual(self.escritos(), [('el.conocido', 'uConocida', nueva)])
            self.assertEqual(self.leidos()[:3], [self.H, 'superficie', 'perimetro'])
            self.assertEqual(self.pasos()[-2:], [('el', 'call', 'convertirACerramientoConocido'),
                                                 ('el.conocido', 'set', 'uConocida')])

    def test_known_partition_of_two_starts_at_half(self):
        for U in (0.1, 0.9, 3.0):
            self.setUp()
            el = elemento(superficie=100.0, perimetro=50.0, modoDefinicionUparticion=u'Conocida',
                          UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0, U=U)
            getattr(el, self.H)()
            self.assertEqual(self.tablas('camaraSanitaria'), [('camaraSanitaria', (4.0, 0.5), {})])

    def test_not_rounded(self):
        valores = [0.123456789]
        with self.sustituir(annexRules, 'camaraSanitaria', lambda B, R: valores.pop(0)):
            el = elemento(superficie=100.0, perimetro=50.0, modoDefinicionUparticion=u'Conocida',
                          UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0)
            r = getattr(el, self.H)(0.05, 0.04)
        self.assertEqual(r._valores()['uConocida'], 0.123456789)

    def test_failures(self):
        base = dict(superficie=100.0, perimetro=50.0, modoDefinicionUparticion=u'Conocida',
                    UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0)
        for cambios, args, error in [(dict(perimetro=0), (0.05, 0.04), ZeroDivisionError),
                                     (dict(UParticionConocida=0), (0.05, 0.04), ZeroDivisionError),
                                     (dict(), (0.05, 0), ZeroDivisionError),
                                     (dict(modoDefinicionUparticion='C\xc3\xb3nocida'), (), UnicodeDecodeError)]:
            self.setUp()
            with self.assertRaises(error):
                getattr(elemento(**dict(base, **cambios)), self.H)(*args)
            self.assertEqual(self.escritos(), [])
            self.assertEqual(self.llamadasHost(), [])

    def test_conversion_failure_passes(self):
        el = elemento(superficie=100.0, perimetro=50.0, modoDefinicionUparticion=u'Conocida',
                      UparticionConocidaDefinidaPorTransmitanciaTermica=True, UParticionConocida=2.0,
                      _fallos={'convertirACerramientoConocido': RuntimeError('conv')})
        with self.assertRaises(RuntimeError):
            getattr(el, self.H)(0.05, 0.04)
        self.assertEqual(self.escritos(), [])


if __name__ == '__main__':
    unittest.main()
