# -*- coding: utf-8 -*-
"""Parameter names, argument binding and default values of the dynamics,
set-point, intermittency and reduced set-point functions of energyNeeds.

The host calls these functions by keyword as often as by position, so every
parameter name is part of the interface; the defaults are what a call that
omits an argument computes with."""
import importlib
import unittest

from support.compare import same

en = importlib.import_module('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds')

DAY = [17.0] * 8 + [20.0] * 10 + [17.0] * 6
RUNS = [[20.0] * 10, [16.0] * 4, [20.0] * 10]

# (function, parameter names in order, whether every parameter has a default,
#  a valid positional call)
SIGNATURES = [
    ('getCapacidadCalorificaInterna', ['superficie', 'clase'], True, (50, 'Pesado')),
    ('getConstanteTiempoEdificio', ['cm', 'hTradj', 'hVeadj'], True, (16500000.0, [100.0, 0.0], [50.0, 0.0])),
    ('getAlfaH', ['constanteDeTiempo'], True, ([30.0, 15],)),
    ('getAlfaC', ['constanteDeTiempo'], True, ([30.0, 15],)),
    ('getGammaHCalefaccion', ['qHgn', 'qHht'], False, (50.0, 100.0)),
    ('getGammaCRefrigeracion', ['qCgn', 'qCht'], False, (50.0, 100.0)),
    ('factorUtilizacionGanaciasCalefaccion', ['gammaH', 'alfaH'], True, (0.5, 3.0)),
    ('factorUtilizacionGanaciasRefrigeracion', ['gammaC', 'alfaC'], True, (2.0, 3.0)),
    ('devuelveRachas', ['listaValoresMensuales', 'temperaturaConsignaCalefaccion'], False, (DAY, 20.0)),
    ('filtroModoB', ['listaEnRachas', 'temperaturaConsigna', 'constanteTiempoEdificio'], False,
     (RUNS, 20.0, 15)),
    ('filtroModoA', ['listaEnRachas', 'temperaturaConsigna', 'constanteTiempoEdificio'], False,
     ([[20.0] * 10, [16.0] * 76], 20.0, 15)),
    ('filtroModoCalefaccion', ['listaEnRachas', 'temperaturaExteriorMedia'], False, (RUNS, 18.0)),
    ('filtroModoRefrigeracion', ['listaEnRachas', 'temperaturaExteriorMedia'], False, (RUNS, -12.0)),
    ('determinacionConsignaCalefaccionCalculo',
     ['listaValoresMensualesConsigna', 'constanteTiempoEdificio', 'temperaturaExteriorMedia'], True,
     (DAY * 2, 15, 18.0)),
    ('determinacionConsignaRefrigeracionCalculo',
     ['listaValoresMensualesConsigna', 'constanteTiempoEdificio', 'temperaturaExteriorMedia'], True,
     (DAY * 2, 15, -12.0)),
    ('factorReductorCalefaccionIntermitente', ['constanteDeTiempo', 'gammaH', 'fraccionHoras'], True,
     (150.0, 0.5, 0.42)),
    ('factorReductorRefrigeracionIntermitente', ['constanteDeTiempo', 'gammaC', 'fraccionDias'], True,
     (150.0, 0.5, 0.2)),
    ('coeficienteReductorFrioIntermitencia', ['duracionReduccionFinDesemana', 'numeroVecesSeRepiteALaSemana'],
     True, (24, 3)),
    ('reduccionDelSaltoTermicoAdimensionalConsignaReducida',
     ['temperaturasConsigna', 'temperaturasReducida', 'temperaturasExteriores'], True,
     ([20.0, 20], [16.0, 25], [5.0, 30])),
    ('reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
     ['temperaturasConsigna', 'gammasModoContinuo', 'temperaturasExteriores'], True,
     ([20.0, 20.0], [0.6, 1.3], [5.0, 5.0])),
    ('tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
     ['deltaTSetpointReducido', 'deltaTLibreOscilacion', 'constanteDeTiempo', 'tiempoConsignaReducida'], True,
     ([0.9, 0.5], [0.8, 0.6], [15.0, 20.0], 6.0)),
    ('reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido',
     ['fHRedLow', 'deltaTLibreOscilacion', 'deltaTSetpointReducido', 'tiempoConsignaReducida',
      'constanteDeTiempo'], True,
     ([0.5, 2.0], [0.6, 0.6], [0.7, 0.7], 6.0, [15.0, 20.0])),
    ('factorReductor', ['duracionPeriodoReducido', 'numeroVecesSeRepiteALaSemana',
                        'deltaTPeriodoTemperaturaReducida'], True, ([8, 24], [7, 5], [0.5, 0.25])),
]


def plural(n):
    return '' if n == 1 else 's'


class ParameterNamesTest(unittest.TestCase):

    def test_keywords_bind_like_positions(self):
        # every parameter given by name, in reverse order, with byte or unicode
        # names, and half by position, half by name: the positional result
        for name, params, _, args in SIGNATURES:
            f = getattr(en, name)
            expected = f(*args)
            for conv in (str, unicode):
                kw = dict((conv(p), a) for p, a in reversed(zip(params, args)))
                self.assertTrue(same(f(**kw), expected), (name, conv))
            half = len(args) // 2
            kw = dict(zip(params[half:], args[half:]))
            self.assertTrue(same(f(*args[:half], **kw), expected), name)

    def test_a_name_given_twice(self):
        for name, params, _, args in SIGNATURES:
            f = getattr(en, name)
            for i, p in enumerate(params):
                for key in (p, unicode(p)):
                    with self.assertRaises(TypeError) as cm:
                        f(*args, **{key: args[i]})
                    self.assertEqual(str(cm.exception),
                                     "%s() got multiple values for keyword argument '%s'" % (name, p))

    def test_too_many_and_unknown(self):
        for name, params, with_defaults, args in SIGNATURES:
            f = getattr(en, name)
            n = len(params)
            with self.assertRaises(TypeError) as cm:
                f(*(args + (None,)))
            self.assertEqual(str(cm.exception), "%s() takes %s %d positional argument%s (%d given)"
                             % (name, 'at most' if with_defaults else 'exactly', n, plural(n), n + 1))
            with self.assertRaises(TypeError) as cm:
                f(*args, **{params[0] + 'X': 1})
            self.assertEqual(str(cm.exception),
                             "%s() got an unexpected keyword argument '%sX'" % (name, params[0]))
            with self.assertRaises(TypeError) as cm:
                f(*args, **{1: 1})
            self.assertEqual(str(cm.exception), "%s() keywords must be strings" % name)

    def test_first_missing_parameter_of_functions_without_defaults(self):
        # the count given is the position of the first parameter missing
        for name, params, with_defaults, args in SIGNATURES:
            if with_defaults:
                continue
            f = getattr(en, name)
            n = len(params)
            for missing in range(n):
                kw = dict((p, a) for i, (p, a) in enumerate(zip(params, args)) if i != missing)
                with self.assertRaises(TypeError) as cm:
                    f(**kw)
                self.assertEqual(str(cm.exception), "%s() takes exactly %d positional argument%s (%d given)"
                                 % (name, n, plural(n), missing), (name, missing))


class Rec(object):
    """A value that records each operation the module does with it, and the
    operand it pairs it with."""

    def __init__(self, seen, compare=False):
        self.seen, self.compare = seen, compare

    def _op(name, result):
        # result None: a comparison, answered as the recorder was told
        def op(self, o):
            self.seen.append((name, o))
            return self.compare if result is None else result
        return op

    __sub__ = _op('sub', 0.5)
    __rsub__ = _op('rsub', 0.5)
    __mul__ = _op('mul', 0.5)
    __rmul__ = _op('rmul', 8.0)
    __rdiv__ = _op('rdiv', 0.5)
    __ge__ = _op('ge', None)
    __le__ = _op('le', None)
    del _op

    def __eq__(self, o):
        return False


class DefaultValuesTest(unittest.TestCase):

    def test_reduced_chain_defaults_are_twelve_references_to_one_number(self):
        # the other series are left to their defaults; each recorder sees the
        # default entries it meets, month after month
        cases = [
            # (function, the keyword given twelve recorders, whether its
            #  comparisons hold, the operation looked at, operands expected)
            (en.reduccionDelSaltoTermicoAdimensionalConsignaReducida, 'temperaturasExteriores', False,
             'rsub', [10, 20] * 12),
            (en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion, 'temperaturasExteriores', False,
             'ge', [20] * 12),
            (en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion, 'temperaturasConsigna', False,
             'le', [0] * 12),
            (en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida, 'deltaTLibreOscilacion', True,
             'ge', [0.5] * 12),
            (en.tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida, 'deltaTSetpointReducido', False,
             'le', [0.8] * 12),
            (en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido, 'fHRedLow', False,
             'mul', [0.5] * 12),
            (en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido, 'deltaTLibreOscilacion', False,
             'rmul', [0.5] * 12),
            (en.reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido, 'constanteDeTiempo', False,
             'rdiv', [8.0] * 12),
            (en.factorReductor, 'numeroVecesSeRepiteALaSemana', False, 'rmul', [8] * 12),
            (en.factorReductor, 'duracionPeriodoReducido', False, 'mul', [1] * 12),
        ]
        for fn, key, holds, op, expected in cases:
            seen = []
            fn(**{key: [Rec(seen, holds)] * 12})
            got = [o for name, o in seen if name == op]
            label = (fn.__name__, key, got)
            self.assertTrue(same(got, expected), label)
            if isinstance(expected[0], float):
                self.assertEqual(len(set(map(id, got))), 1, label)

    def test_free_floating_default_ratio_is_returned_itself(self):
        got = en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion()
        self.assertEqual(len(set(map(id, got))), 1)
        self.assertIs(got[0], en.reduccionDelSaltoTermicoAdimensionalLibreOscilacion()[0])

    def test_calculation_set_points_share_one_default_list_each(self):
        # what the continuous set-point function receives when the month is
        # omitted: one list per function, the same on every call, so a change
        # made to it shows in the next call
        saved = (en.determinacionConsignaCalefaccionContinua, en.determinacionConsignaRefrigeracionContinua)
        seen = []

        def continua(L):
            seen.append(L)
            L.append(20)
            return 20

        try:
            en.determinacionConsignaCalefaccionContinua = continua
            en.determinacionConsignaRefrigeracionContinua = continua
            self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(), 20.0))
            self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(constanteTiempoEdificio=3), 20.0))
            self.assertTrue(same(en.determinacionConsignaRefrigeracionCalculo(), 20.0))
        finally:
            en.determinacionConsignaCalefaccionContinua, en.determinacionConsignaRefrigeracionContinua = saved
        heating, heating_again, cooling = seen
        self.assertIs(heating, heating_again)
        self.assertIsNot(heating, cooling)
        self.assertEqual((len(heating), len(cooling)), (2, 1))
        del heating[:], cooling[:]      # leave the defaults as they were
        self.assertRaises(ValueError, en.determinacionConsignaCalefaccionCalculo)
        self.assertRaises(ValueError, en.determinacionConsignaRefrigeracionCalculo)

    def test_scalar_defaults(self):
        cases = [
            (en.getCapacidadCalorificaInterna, 100.0 * 165000.0),
            (en.getConstanteTiempoEdificio, []),
            (en.getAlfaH, []),
            (en.getAlfaC, []),
            (en.factorUtilizacionGanaciasCalefaccion, 0.5),
            (en.factorUtilizacionGanaciasRefrigeracion, 0.5),
            (en.factorReductorCalefaccionIntermitente, 0.42),
            (en.factorReductorRefrigeracionIntermitente, 0.71),
            (en.coeficienteReductorFrioIntermitencia, (1.0 - 48 / 24.0 / 7.0) + 48 / 24.0 / 7.0 * 0.3),
        ]
        for fn, expected in cases:
            self.assertTrue(same(fn(), expected), fn.__name__)
        # the default time constant is the integer 15 (threshold 15 / 3.0 and
        # 15 * 5.0): a 4-hour setback is rewritten, a 5-hour one is not
        four = [20] * 10 + [16] * 4 + [20] * 10
        five = [20] * 10 + [16] * 5 + [20] * 9
        self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(four), 20.0))
        self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo(five), (19 * 20 + 5 * 16) / 24.0))
        # the default exterior temperature 0.0: a run at 0 is not above it
        # (heating), a run at 29.9 is below 0.0 + 30 (cooling)
        self.assertTrue(same(en.determinacionConsignaCalefaccionCalculo([0] * 24 + [20] * 24), 20.0))
        cool = [25] * 24 + [29.9] * 24
        self.assertTrue(same(en.determinacionConsignaRefrigeracionCalculo(cool), float(sum(cool)) / 48))


if __name__ == '__main__':
    unittest.main()
