# -*- coding: utf-8 -*-
"""Internal heat capacity, time constant, numerical parameters, heat-balance
ratios and utilisation factors of energyNeeds."""
import importlib
import unittest

from support.compare import same

en = importlib.import_module('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds')

NAN = float('nan')
INF = float('inf')


class Num(object):
    """A number-like object that records what the module does with it."""

    def __init__(self, v):
        self.v = v

    def __mul__(self, o):
        return ('mul', self.v, o)

    def __div__(self, o):
        return ('div', self.v, o)


class CapacityTest(unittest.TestCase):

    def test_cases(self):
        cases = [
            ((), {}, 100.0 * 165000.0),
            ((50, 'Pesado'), {}, 50 * 260000.0),
            ((50, u'Pesado'), {}, 50 * 260000.0),
            ((2.0, 'Muy ligero'), {}, 160000.0),
            ((2.0, 'Ligero'), {}, 220000.0),
            ((2.0, 'Muy pesado'), {}, 740000.0),
            ((2.0, 'pesado'), {}, 330000.0),
            ((2.0, None), {}, 330000.0),
            ((2.0, 260000.0), {}, 330000.0),
            ((2.0, ['Pesado']), {}, 330000.0),      # unhashable, still just "not a class"
            ((), {'clase': 'Pesado'}, 100.0 * 260000.0),
            ((), {'superficie': 3}, 3 * 165000.0),
            ((-1,), {}, -165000.0),
        ]
        for args, kw, expected in cases:
            got = en.getCapacidadCalorificaInterna(*args, **kw)
            self.assertTrue(same(got, expected), (args, kw, got))

    def test_area_is_the_left_operand(self):
        self.assertEqual(en.getCapacidadCalorificaInterna(Num(2), 'Medio'), ('mul', 2, 165000.0))
        self.assertRaises(TypeError, en.getCapacidadCalorificaInterna, 'x')
        self.assertRaises(TypeError, en.getCapacidadCalorificaInterna, [1])
        self.assertRaises(TypeError, en.getCapacidadCalorificaInterna, 1, 'Medio', 3)

    def test_class_equal_but_not_hashing_alike(self):
        class Eq(object):
            def __eq__(self, o):
                return o == 'Pesado'

            def __hash__(self):
                return 1
        # found among the keys by equality, then looked up by hash: KeyError
        self.assertRaises(KeyError, en.getCapacidadCalorificaInterna, 1.0, Eq())

    def test_doc(self):
        self.assertTrue(en.getCapacidadCalorificaInterna.__doc__.startswith(
            ' Valores por defecto para parámetros dinámicos'))
        self.assertIn('Tabla 12.', en.getCapacidadCalorificaInterna.__doc__)


class TimeConstantTest(unittest.TestCase):

    def test_cases(self):
        cm = 100.0 * 165000.0
        t = (cm / 3600) / 150.0
        cases = [
            ((cm, [100.0] * 12, [50.0] * 12), [t] * 12),
            ((cm, [100.0, 0.0, -50.0], [50.0, 0.0, 0]), [t, 8760, (cm / 3600) / -50.0]),
            ((cm, [100.0, 1.0], [50.0]), [t]),
            ((), []),
            ((cm, (100.0,), iter([50.0])), [t]),
            # an int capacity floors before dividing by the sum
            ((7201, [1], [1]), [1]),
            ((7201, [1.0], [1]), [1.0]),
            ((7201.0, [3], [0]), [7201.0 / 3600 / 3]),
            ((1.0, [NAN], [1.0]), [NAN]),
            ((1.0, [-1.0], [1.0]), [8760]),
        ]
        for args, expected in cases:
            got = en.getConstanteTiempoEdificio(*args)
            self.assertTrue(same(got, expected), (args, got))
        got = en.getConstanteTiempoEdificio(hVeadj=[1.0], hTradj=[1.0], cm=7200.0)
        self.assertEqual(got, [1.0])

    def test_against_the_interpreter_formula(self):
        import random
        rng = random.Random(6)
        for cm in (16500000.0, 7201, 1e-300, -3.0, NAN, 2 ** 40):
            hT = [rng.choice([rng.uniform(-50, 300), 0.0, -0.0, 0, NAN, 12]) for _ in range(200)]
            hV = [rng.choice([rng.uniform(-50, 300), 0.0, -0.0, 0, 40]) for _ in range(200)]
            expected = []
            for a, b in zip(hT, hV):
                expected.append((cm / 3600) / (a + b) if a + b else 8760)
            self.assertTrue(same(en.getConstanteTiempoEdificio(cm, hT, hV), expected), cm)

    def test_errors(self):
        self.assertRaises(TypeError, en.getConstanteTiempoEdificio, 1.0, 5.0, [1.0])
        self.assertRaises(TypeError, en.getConstanteTiempoEdificio, 1.0, [1.0], 5.0)
        self.assertRaises(TypeError, en.getConstanteTiempoEdificio, 'x', [1.0], [1.0])
        self.assertRaises(TypeError, en.getConstanteTiempoEdificio, 1.0, ['a'], [1.0])
        # a month with no transfer never divides, whatever cm is
        self.assertEqual(en.getConstanteTiempoEdificio('x', [0], [0]), [8760])

    def test_result_is_new(self):
        a = en.getConstanteTiempoEdificio()
        a.append(1)
        self.assertEqual(en.getConstanteTiempoEdificio(), [])

    def test_doc(self):
        self.assertEqual(en.getConstanteTiempoEdificio.__doc__.strip().splitlines()[0], 'Apartado 12.2.1.3')


class AlphaTest(unittest.TestCase):

    def test_cases(self):
        for fn in (en.getAlfaH, en.getAlfaC):
            cases = [
                (([30.0, 15, 0],), [3.0, 2.0, 1.0]),
                (([],), []),
                ((), []),
                (((7,),), [1.0 + 7 / 15.0]),
                (([NAN, -15.0],), [NAN, 0.0]),
                ((iter([45]),), [4.0]),
            ]
            for args, expected in cases:
                got = fn(*args)
                self.assertTrue(same(got, expected), (fn.__name__, args, got))
            self.assertEqual(fn(constanteDeTiempo=[15.0]), [2.0])
            self.assertRaises(TypeError, fn, 15.0)
            self.assertRaises(TypeError, fn, ['x'])
            self.assertRaises(TypeError, fn, [1.0], [1.0])

    def test_docs(self):
        self.assertTrue(en.getAlfaH.__doc__.strip().startswith('alfaH es un parámetro adimensional'))
        self.assertTrue(en.getAlfaC.__doc__.strip().startswith('alfaC es un parámetro adimensional'))


class GammaTest(unittest.TestCase):

    def test_cases(self):
        for fn in (en.getGammaHCalefaccion, en.getGammaCRefrigeracion):
            cases = [
                ((50.0, 100.0), 0.5),
                ((50.0, 0.0), 0),
                ((50.0, -10.0), 0),
                ((50.0, 0), 0),
                ((7, 2), 3),            # int floor division
                ((-7, 2), -4),
                ((7, 2.0), 3.5),
                ((0, 5), 0),
                ((NAN, 5.0), NAN),
                ((1.0, NAN), 0),        # NaN is not above 0
                ((1.0, INF), 0.0),
                (('x', -1), 0),         # the gains are not read when nothing is transferred
                ((Num(3), 2), ('div', 3, 2)),
            ]
            for args, expected in cases:
                got = fn(*args)
                self.assertTrue(same(got, expected), (fn.__name__, args, got))
            self.assertRaises(TypeError, fn, 'x', 1.0)

    def test_binding(self):
        for fn, names in ((en.getGammaHCalefaccion, ('qHgn', 'qHht')),
                          (en.getGammaCRefrigeracion, ('qCgn', 'qCht'))):
            name = fn.__name__
            self.assertEqual(fn(**{names[0]: 1.0, names[1]: 4.0}), 0.25)
            with self.assertRaises(TypeError) as cm:
                fn(**{names[0]: 1.0})
            self.assertEqual(str(cm.exception),
                             '%s() takes exactly 2 positional arguments (1 given)' % name)
            with self.assertRaises(TypeError) as cm:
                fn(**{names[1]: 1.0})
            self.assertEqual(str(cm.exception),
                             '%s() takes exactly 2 positional arguments (0 given)' % name)
            with self.assertRaises(TypeError) as cm:
                fn(1.0, 2.0, 3.0)
            self.assertEqual(str(cm.exception),
                             '%s() takes exactly 2 positional arguments (3 given)' % name)
            with self.assertRaises(TypeError) as cm:
                fn(1.0, 2.0, gamma=1)
            self.assertEqual(str(cm.exception),
                             "%s() got an unexpected keyword argument 'gamma'" % name)
            with self.assertRaises(TypeError) as cm:
                fn(1.0, 2.0, **{names[0]: 1})
            self.assertEqual(str(cm.exception),
                             "%s() got multiple values for keyword argument '%s'" % (name, names[0]))

    def test_docs(self):
        self.assertTrue(en.getGammaHCalefaccion.__doc__.strip().startswith(
            'Es la relación del balance calorífico adimensional para el modo calefacción'))
        self.assertTrue(en.getGammaCRefrigeracion.__doc__.strip().startswith(
            'Es la relación del balance calorífico adimensional para el modo refrigeración'))


class UtilisationTest(unittest.TestCase):

    def test_heating_cases(self):
        fn = en.factorUtilizacionGanaciasCalefaccion
        cases = [
            ((), 0.5),
            ((0.5, 3.0), (1.0 - 0.5 ** 3.0) / (1.0 - 0.5 ** 4.0)),
            ((0, 3.0), 1.0),
            ((0.0, 3), 1.0),
            ((-2.0, 3.0), -0.5),
            ((-2.0, 'anything'), -0.5),
            ((1, 3.0), 0.75),
            ((1.0, 3), 0.75),
            ((1.0, 3.0), 0.75),
            ((2.0, 1.0), (1.0 - 2.0) / (1.0 - 4.0)),
            ((INF, 1.0), NAN),
            ((0.25, 0), 0.0),
            ((-0.5, 0.5), -2.0),
        ]
        for args, expected in cases:
            got = fn(*args)
            self.assertTrue(same(got, expected), (args, got, expected))
        self.assertTrue(same(fn(alfaH=3.0, gammaH=0.5), (1.0 - 0.5 ** 3.0) / (1.0 - 0.5 ** 4.0)))

    def test_cooling_cases(self):
        fn = en.factorUtilizacionGanaciasRefrigeracion
        cases = [
            ((), 0.5),
            ((2.0, 3.0), (1.0 - 2.0 ** -3.0) / (1.0 - 2.0 ** -4.0)),
            ((0, 3.0), 1.0),
            ((0.0, 'x'), 1.0),
            ((-5.0, 3.0), 1.0),
            ((-INF, 3.0), 1.0),
            ((1.0, 3.0), 0.75),
            ((1, 3), 3 / 4.0),
            ((0.5, 1.0), (1.0 - 2.0) / (1.0 - 4.0)),
        ]
        for args, expected in cases:
            got = fn(*args)
            self.assertTrue(same(got, expected), (args, got, expected))

    def test_against_the_interpreter_formula(self):
        import random
        rng = random.Random(3)

        def heat(g, a):
            if g >= 0.0 and g != 1.0:
                return (1.0 - g ** a) / (1.0 - g ** (a + 1))
            elif g == 1.0:
                return a / (a + 1.0)
            elif g < 0.0:
                return 1.0 / g

        def cool(g, a):
            if g > 0.0 and g != 1.0:
                return (1.0 - g ** (-a)) / (1.0 - g ** (-(a + 1)))
            elif g == 1.0:
                return a / (a + 1.0)
            elif g <= 0.0:
                return 1.0
        gammas = [0.0, 1e-300, 5e-324, 0.3, 0.999999, 1.0000001, 2.5, 1e10, 1e300, -0.5, INF]
        alphas = [0.0, 1.0, 2.7, 1e-9, 700.0, 1100.0, 1e5, -0.5, -1.0, -3.0, 1e308]
        pairs = [(g, a) for g in gammas for a in alphas]
        pairs += [(rng.uniform(0, 5), rng.uniform(0, 20)) for _ in range(2000)]
        pairs += [(rng.uniform(0, 1) ** 40, rng.uniform(0, 2000)) for _ in range(500)]
        for g, a in pairs:
            for fn, model in ((en.factorUtilizacionGanaciasCalefaccion, heat),
                              (en.factorUtilizacionGanaciasRefrigeracion, cool)):
                try:
                    exp = model(g, a)
                except Exception as e:
                    exp = type(e)
                try:
                    got = fn(g, a)
                except Exception as e:
                    got = type(e)
                self.assertTrue(got == exp if isinstance(exp, type) else same(got, exp),
                                (fn.__name__, g, a, got, exp))

    def test_same_factor_for_reciprocal_ratios(self):
        h = en.factorUtilizacionGanaciasCalefaccion(0.5, 3.0)
        c = en.factorUtilizacionGanaciasRefrigeracion(2.0, 3.0)
        self.assertAlmostEqual(h, 14 / 15.0, places=15)
        self.assertAlmostEqual(c, 14 / 15.0, places=15)

    def test_nan_ratio_leaves_the_result_unset(self):
        for fn, local in ((en.factorUtilizacionGanaciasCalefaccion, 'netaHgn'),
                          (en.factorUtilizacionGanaciasRefrigeracion, 'netaCls')):
            for alfa in (1.0, 3.0):
                with self.assertRaises(UnboundLocalError) as cm:
                    fn(NAN, alfa)
                self.assertEqual(str(cm.exception),
                                 "local variable '%s' referenced before assignment" % local)

    def test_errors(self):
        h = en.factorUtilizacionGanaciasCalefaccion
        c = en.factorUtilizacionGanaciasRefrigeracion
        cases = [
            (h, (0.5, -1.0), ZeroDivisionError),     # 1 - 0.5**0 == 0
            (h, (0.0, -2.0), ZeroDivisionError),     # 0.0 to a negative power
            (h, (0.5, 'x'), TypeError),
            (h, ('x', 1.0), TypeError),              # a text is above every number
            (c, (0.5, -1.0), ZeroDivisionError),
            (c, (2.0, -1), ZeroDivisionError),
            (c, (0.5, 'x'), TypeError),
            (h, (0.5, 0.5, 0.5), TypeError),
        ]
        for fn, args, exc in cases:
            self.assertRaises(exc, fn, *args)

    def test_doc(self):
        self.assertEqual(en.factorUtilizacionGanaciasCalefaccion.__doc__.strip().splitlines()[0],
                         'EN13790 apartado 12.2.1.1')


if __name__ == '__main__':
    unittest.main()
