# -*- coding: utf-8 -*-
"""solarTables: the July irradiation table and the glazing-with-blinds
transmittance lookup."""
import decimal
import unittest

from support.leakcheck import assert_no_leak

import Quillmar.librerias.interfazTrd_v3200.solarTables as st
from s1support import run_fresh

f = st.transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas
NOMBRE = 'transmitanciaTotalDeEnergiaSolarAcristalamientosConPersianas'

# Zone, then Norte, NE, Este, SE, Sur, SO, Oeste, NO, Techo.
COLUMNAS = ['Norte', 'NE', 'Este', 'SE', 'Sur', 'SO', 'Oeste', 'NO', 'Techo']
JULIO = '''
    "A1"         60.7    92.08   107.59    86.64    53.96    86.32    106.2    90.43   195.58
    "A2"        61.64   100.05   119.62    95.52    56.26     91.6   113.03    94.66   216.93
    "A3"        59.39    96.73   127.81   117.82    89.53   115.84    124.7     94.3   220.36
    "A3c"       65.16   104.09   123.24    96.75    55.46    94.84   119.85   101.22   220.08
    "A4"        61.12    99.25   132.86    123.7    94.78   123.83   133.97   100.69   235.35
    "A4c"       66.24   106.01   127.09   100.74    58.43   102.22   129.54    108.0   235.08
    "B1c"       62.03     94.7   111.24    89.32    54.32    86.49   107.33     92.0   195.57
    "B2c"        62.8     98.2   116.52     92.9    55.18    94.02   118.23     99.5    216.9
    "B2"         62.8     98.2   116.52     92.9    55.18    94.02   118.23     99.5    216.9
    "B3"        57.92    92.03   121.85   114.45    89.73   114.64   122.02    92.07   220.33
    "B3c"       64.72   103.16   122.46    96.54    55.97    95.26   120.03    101.0   220.11
    "B4"         61.0    101.7   135.64   125.09    94.13   121.94   131.14    98.48   235.31
    "B4c"       66.06   106.88   128.05   101.19    57.89    99.94   126.41    105.8   235.08
    "C1"        56.85    88.49   114.47   106.12    81.72   101.55   108.06     84.0   195.77
    "C1c"       61.18    91.62   107.19    86.49    54.19    88.17   109.31    92.94   195.57
    "C2"        58.23    96.61   128.05   117.89    88.17   111.22   118.78    90.17   217.19
    "C2c"       63.06   101.03   119.95    94.85    55.33    91.94   114.83     96.7   216.91
    "C3"        59.61    97.05   128.62   118.69    89.37   115.69   125.22    95.24   220.34
    "C3c"       63.15   100.28   119.36    95.02    56.22    96.18   120.49   100.72    220.1
    "C4"        60.36   101.78   136.41   126.01    94.84   121.68   130.08    97.16   235.35
    "C4c"       64.95   107.93   129.02   101.38    57.65    97.95   122.21   101.72   235.05
    "D1"        56.51    88.53   114.54   106.15    81.96   101.33   107.19    82.96    195.8
    "D1c"       59.36    89.55   105.74     86.9     55.6    85.63   103.96     88.3   195.59
    "D2"        58.27    94.76   125.48   116.31    88.51   113.39   121.59    92.18   217.18
    "D2c"       62.98    98.35   116.78    93.15    55.16    94.32   118.89   100.17   216.92
    "D3"        58.91    94.22   124.81   116.03    89.15   115.91   125.24    94.95   220.32
    "D3c"       63.79   102.24   121.33    95.77    55.79    94.87    118.9    99.71    220.1
    "E1"        56.67    88.95   114.88   106.34    82.09   101.16   106.71    82.58   195.79
    "E1c"       60.74    91.03   106.12    85.63    53.95    85.66   105.32    89.87   195.58
    "alpha1"    60.59    92.34   108.38    87.67     54.6    85.65    104.9    89.43   195.56
    "alpha2"    62.89     99.0   117.97    94.19     56.0    94.88   119.03    99.82   216.93
    "alpha3"    63.76   101.98    121.5    96.44     56.3    95.45   119.73   100.47   220.11
    "alpha4"    64.62   104.21   125.36    100.0    58.41   100.76   126.69   105.33   235.08
'''
FILAS = [(l.split()[0].strip('"'), [float(v) for v in l.split()[1:]])
         for l in JULIO.strip().splitlines()]
ORDEN_ORIENTACIONES = ['Este', 'NE', 'NO', 'Norte', 'Oeste', 'SE', 'SO', 'Sur', 'Techo']


def literal_como_display():
    """The same table written as a dictionary display, which the interpreter
    builds presized and fills in order: its key order is the reference."""
    filas = []
    for zona, valores in FILAS:
        fila = dict(zip(COLUMNAS, valores))
        filas.append('%r: {%s}' % (unicode(zona), ', '.join(
            '%r: %r' % (unicode(o), fila[o]) for o in ORDEN_ORIENTACIONES)))
    return eval('{%s}' % ', '.join(filas))


class JulyIrradiation(unittest.TestCase):
    d = st.diccionarioIrradiacionJulio

    def test_values(self):
        self.assertEqual(len(self.d), 33)
        for zona, valores in FILAS:
            fila = self.d[zona]
            self.assertEqual(len(fila), 9, zona)
            for orientacion, valor in zip(COLUMNAS, valores):
                v = fila[orientacion]
                self.assertIs(type(v), float, (zona, orientacion))
                self.assertEqual(repr(v), repr(valor), (zona, orientacion))

    def test_keys_are_unicode_and_iterate_as_a_display_builds_them(self):
        referencia = literal_como_display()
        self.assertEqual(list(self.d), list(referencia))
        for zona in self.d:
            self.assertIs(type(zona), unicode)
            self.assertEqual(list(self.d[zona]), list(referencia[zona]), zona)
            for orientacion in self.d[zona]:
                self.assertIs(type(orientacion), unicode)

    def test_key_sets(self):
        self.assertEqual(self.d['B2'], self.d['B2c'])
        distintas = [z for z, _ in FILAS if z not in ('B2', 'B2c')]
        filas = [tuple(sorted(self.d[z].items())) for z in distintas]
        self.assertEqual(len(set(filas)), len(filas))
        for ausente in ('A1c', 'A2c', 'B1', u'a1', 'A5'):
            self.assertRaises(KeyError, self.d.__getitem__, ausente)
        self.assertEqual(self.d['C3']['Techo'], 220.34)
        self.assertIs(type(self.d['A4c']['NO']), float)
        self.assertEqual(self.d['A4c']['NO'], 108.0)

    def test_one_table_for_every_reader(self):
        r = run_fresh(self, '''
import Quillmar.librerias.interfazTrd_v3200.solarTables as a
from Quillmar.librerias.interfazTrd_v3200.solarTables import diccionarioIrradiacionJulio as b
result = a.diccionarioIrradiacionJulio is b
''')
        self.assertTrue(r)


class Raises(object):
    """U whose comparison raises."""

    def __gt__(self, otro):
        raise ArithmeticError('sin orden')

    __lt__ = __gt__


class BadTruth(object):
    def __nonzero__(self):
        raise ValueError('sin verdad')


class GtGivesBadTruth(object):
    def __gt__(self, otro):
        return BadTruth()


class CountingU(object):
    """Records each threshold it is compared with."""

    def __init__(self, mayor_que):
        self.mayor_que = mayor_que
        self.vistos = []

    def __gt__(self, otro):
        self.vistos.append(otro)
        return otro in self.mayor_que


class BlindsTransmittance(unittest.TestCase):

    CASES = [
        # U, color (None: default), expected
        (5.01, None, 0.06), (5.01, 'negro', 0.19), (100, u'pastel', 0.11),
        (5.0, None, 0.05), (5, 'oscuro', 0.11), (3, 'pastel', 0.08), (2.51, 'negro', 0.14),
        (2.5, None, 0.03), (2.5, 'oscuro', 0.08), (1.81, 'negro', 0.1), (2, 'pastel', 0.05),
        (1.8, 'oscuro', 0.06), (1.8, 'negro', 0.08), (1.8, None, 0.03), (0, 'pastel', 0.05),
        (-3.5, 'negro', 0.08), (True, None, 0.03), (10L ** 30, 'blanco', 0.06),
        (decimal.Decimal('5.5'), 'negro', 0.19), (decimal.Decimal('2.6'), 'negro', 0.14),
        (float('nan'), 'negro', 0.08), (float('inf'), 'negro', 0.19), (float('-inf'), 'blanco', 0.03),
        # None orders below every number, texts above.
        (None, 'negro', 0.08), ('0.5', 'negro', 0.19), (u'1', 'blanco', 0.06),
    ]

    def test_cases(self):
        for U, color, esperado in self.CASES:
            r = f(U) if color is None else f(U, color)
            self.assertIs(type(r), float, (U, color))
            self.assertEqual(r, esperado, (U, color))

    def test_keywords_and_text_kinds(self):
        self.assertEqual(f(U=3, color='negro'), 0.14)
        self.assertEqual(f(color=u'negro', U=3), 0.14)
        self.assertEqual(f(3, color='negro'), 0.14)
        self.assertEqual(f(u'U' and 3, **{u'color': u'negro'}), 0.14)
        self.assertEqual(f(**{u'U': 6}), 0.06)
        self.assertEqual(f(3, 'oscuro'), f(3, u'oscuro'))

    def test_thresholds_tested_in_order_until_one_holds(self):
        u = CountingU(mayor_que=(2.5,))
        self.assertEqual(f(u, 'negro'), 0.14)
        self.assertEqual(u.vistos, [5.0, 2.5])
        self.assertTrue(all(type(v) is float for v in u.vistos))
        u = CountingU(mayor_que=())
        self.assertEqual(f(u, 'negro'), 0.08)
        self.assertEqual(u.vistos, [5.0, 2.5, 1.8])

    def test_unknown_colour(self):
        for color in ('Blanco', 'white', u'NEGRO', '', 'negro ', u'bl\xe1nco', 'bl\xc3\xa1nco', 1):
            with self.assertRaises(KeyError) as cm:
                f(3, color)
            self.assertEqual(cm.exception.args, (color,))
        self.assertRaises(TypeError, f, 3, ['negro'])
        self.assertRaises(TypeError, f, 3, {})

    def test_errors_of_u_pass_through(self):
        with self.assertRaises(ArithmeticError):
            f(Raises())
        with self.assertRaises(ValueError):
            f(GtGivesBadTruth(), 'negro')
        # The colour is looked up only after the class is chosen.
        with self.assertRaises(ArithmeticError):
            f(Raises(), ['no', 'hashable'])

    def test_binding_errors(self):
        casos = [
            ((), {}, '%s() takes at least 1 positional argument (0 given)'),
            ((), {'color': 'negro'}, '%s() takes at least 1 positional argument (0 given)'),
            ((), {'colour': 'negro'}, '%s() takes at least 1 positional argument (0 given)'),
            ((1, 'negro', 3), {}, '%s() takes at most 2 positional arguments (3 given)'),
            ((1,), {'U': 2}, "%s() got multiple values for keyword argument 'U'"),
            ((1, 'negro'), {'color': 'negro'}, "%s() got multiple values for keyword argument 'color'"),
            ((1,), {'colour': 'negro'}, "%s() got an unexpected keyword argument 'colour'"),
            ((), {'U': 1, 'u': 2}, "%s() got an unexpected keyword argument 'u'"),
        ]
        for args, kw, texto in casos:
            with self.assertRaises(TypeError) as cm:
                f(*args, **kw)
            self.assertEqual(str(cm.exception), texto % NOMBRE, (args, kw))

    def test_function_identity(self):
        self.assertEqual(f.__name__, NOMBRE)
        self.assertEqual(f.__module__, 'Quillmar.librerias.interfazTrd_v3200.solarTables')
        # The doc text is a UTF-8 byte text.
        self.assertIs(type(f.__doc__), str)
        self.assertEqual(f.__doc__,
                         ' DA-HE1  CTE 2018 - tabla 12\n'
                         '        U: Transmitancia t\xc3\xa9rmica\n'
                         '        color = blanco,pastel,oscuro,negro\n'
                         '        Actualizamos valores de Vidrio triple bajo emisivo seg\xc3\xban'
                         ' documento Enero 2020\n    ')

    def test_no_leaks(self):
        u = 3.2
        color = u'pastel'
        assert_no_leak(self, lambda: f(u, color), watch=(u, color))
        assert_no_leak(self, lambda: f(U=u), watch=(u,))
        malo = 'violeta'
        assert_no_leak(self, lambda: f(u, malo), watch=(u, malo), expect=KeyError)
        raro = Raises()
        assert_no_leak(self, lambda: f(raro), watch=(raro,), expect=ArithmeticError)
        assert_no_leak(self, lambda: f(u, color, 1), watch=(u, color), expect=TypeError)


if __name__ == '__main__':
    unittest.main()
