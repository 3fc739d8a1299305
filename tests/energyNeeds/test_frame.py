# -*- coding: utf-8 -*-
"""energyNeeds: what loading binds, the period table, argument binding and the
series functions media, tokWh, agrupaValoresHorariosEnDias and
agrupaValoresDiariosEnMeses."""
import inspect
import math
import random
import struct
import sys
import unittest

from support import plain_energyNeeds as plain
from support import fresh
from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds as en

ROSTER = [
    'tokWh',
    'getCoeficientesTransferenciaCalorPorTransmisionCerramientos',
    'getCoeficientesTransferenciaCalorPorPuentesTermicos',
    'getHx',
    'getCoeficientesTransferenciaCalorPorTransmisionHuecos',
    'getTransferenciaTotalDeCalorPorTransmision',
    'getHve',
    'getTransferenciaTotalDeCalorPorVentilacion',
    'getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados',
    'getAreaSolarEfectivaElementoOpaco',
    'getTransferenciaDeCalorPorGananciasSolaresElementosOpacos',
    'getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos',
    'getTransferenciaDeCalorPorOcupacionSensible',
    'getTransferenciaDeCalorPorIluminacion',
    'potenciaPorRadiacionTermicaAlCielo',
    'factorUtilizacionGanaciasCalefaccion',
    'factorUtilizacionGanaciasRefrigeracion',
    'getAlfaH',
    'getAlfaC',
    'getGammaHCalefaccion',
    'getGammaCRefrigeracion',
    'devuelveRachas',
    'serializaListaRachas',
    'filtroModoB',
    'media',
    'filtroModoA',
    'filtroModoCalefaccion',
    'filtroModoRefrigeracion',
    'determinacionConsignaCalefaccionContinua',
    'determinacionConsignaRefrigeracionContinua',
    'determinacionFraccionHorasEnConsignaCalefaccion',
    'determinacionFraccionDiasEnConsignaRefrigeracion',
    'determinacionConsignaCalefaccionCalculo',
    'determinacionConsignaRefrigeracionCalculo',
    'getConstanteTiempoEdificio',
    'factorReductorCalefaccionIntermitente',
    'factorReductorRefrigeracionIntermitente',
    'getCapacidadCalorificaInterna',
    'agrupaValoresHorariosEnDias',
    'agrupaValoresDiariosEnMeses',
    'reduccionDelSaltoTermicoAdimensionalConsignaReducida',
    'reduccionDelSaltoTermicoAdimensionalLibreOscilacion',
    'tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida',
    'reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido',
    'factorReductor',
    'coeficienteReductorFrioIntermitencia',
]

POSITIONAL_ONLY = ['tokWh', 'serializaListaRachas', 'media', 'determinacionConsignaCalefaccionContinua',
                   'determinacionConsignaRefrigeracionContinua',
                   'determinacionFraccionHorasEnConsignaCalefaccion',
                   'determinacionFraccionDiasEnConsignaRefrigeracion', 'agrupaValoresHorariosEnDias',
                   'agrupaValoresDiariosEnMeses']

HOURS = (744, 672, 744, 720, 744, 720, 744, 744, 720, 744, 720, 744, 8760)


def bits(x):
    """A value with its exact type and, for floats, its bit pattern."""
    if type(x) is float:
        return ('float', struct.pack('<d', x))
    if isinstance(x, (list, tuple)):
        return (type(x).__name__, [bits(v) for v in x])
    if isinstance(x, dict):
        return ('dict', sorted((k, bits(v)) for k, v in x.items()))
    return (type(x).__name__, x)


def outcome(fn, *args, **kwargs):
    try:
        return ('ok', bits(fn(*args, **kwargs)))
    except Exception as e:
        return ('error', type(e).__name__, str(e))


class Rebind(object):
    """Temporarily rebinds (or deletes, value=DELETE) a module global."""
    DELETE = object()

    def __init__(self, name, value):
        self.name, self.value = name, value

    def __enter__(self):
        self.saved = en.__dict__.get(self.name, Rebind.DELETE)
        if self.value is Rebind.DELETE:
            en.__dict__.pop(self.name, None)
        else:
            setattr(en, self.name, self.value)

    def __exit__(self, *exc):
        if self.saved is Rebind.DELETE:
            en.__dict__.pop(self.name, None)
        else:
            setattr(en, self.name, self.saved)


class SameAsPlain(object):
    """Mixin: compares the module with the plain-Python model."""

    def assertSame(self, name, *args, **kwargs):
        got = outcome(getattr(en, name), *args, **kwargs)
        want = outcome(getattr(plain, name), *args, **kwargs)
        self.assertEqual(got, want, '%s%r: %r != %r' % (name, args, got, want))
        return got

    def assertSameFresh(self, name, make_args):
        """As assertSame, with arguments made anew for each implementation
        (iterators are used up by the first call)."""
        got = outcome(getattr(en, name), *make_args())
        want = outcome(getattr(plain, name), *make_args())
        self.assertEqual(got, want, '%s: %r != %r' % (name, got, want))
        return got


class LoadTest(unittest.TestCase):
    def test_period_table(self):
        d = en.diccPeridosTiempo
        self.assertIs(type(d), dict)
        self.assertEqual(sorted(d.keys()), ['dias', 'horas', 'periodo', 't'])
        for k in d:
            self.assertIs(type(k), str)
        self.assertEqual(d['periodo'], (u"Enero", u"Febrero", u"Marzo", u"Abril", u"Mayo", u"Junio",
                                        u"Julio", u"Agosto", u"Septiembre", u"Octubre", u"Noviembre",
                                        u"Diciembre", u"Anno"))
        self.assertTrue(all(type(x) is unicode for x in d['periodo']))
        self.assertEqual(d['dias'], (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 365))
        self.assertEqual(d['horas'], HOURS)
        for key in ('periodo', 'dias', 'horas', 't'):
            self.assertIs(type(d[key]), tuple)
        self.assertTrue(all(type(x) is int for x in d['dias'] + d['horas']))
        t = d['t']
        self.assertEqual(len(t), 13)
        self.assertTrue(all(type(x) is float for x in t))
        reprs = {744: '2.6784', 672: '2.4191999999999996', 720: '2.5919999999999996',
                 8760: '31.535999999999998'}
        for h, x in zip(HOURS, t):
            self.assertEqual(repr(x), reprs[h])
            self.assertEqual(bits(x), bits(h * 60 * 5.9999999999999995e-05))
        self.assertNotEqual(t[12], 31.536)

    def test_constants_and_math(self):
        self.assertIs(type(en.minut), int)
        self.assertEqual(en.minut, 60)
        self.assertIs(type(en.megaSeg), float)
        self.assertEqual(repr(en.megaSeg), '5.9999999999999995e-05')
        self.assertEqual(en.megaSeg, 60 * 1e-6)
        self.assertLess(en.megaSeg, 6e-05)
        self.assertIs(en.ln, math.log)
        self.assertIs(en.exp, math.exp)
        self.assertFalse(hasattr(en, 'math'))

    def test_roster(self):
        public = sorted(k for k in en.__dict__ if not k.startswith('__'))
        self.assertEqual(public, sorted(ROSTER + ['ln', 'exp', 'diccPeridosTiempo', 'minut', 'megaSeg']))
        self.assertEqual(len(set(ROSTER)), 46)
        for name in ROSTER:
            f = getattr(en, name)
            self.assertTrue(callable(f), name)
            self.assertEqual(f.__name__, name)

    def test_plain_twin_has_the_same_functions_and_parameters(self):
        # the plain model defines the roster in the module's order; each of
        # its functions takes as many parameters as the module's, with or
        # without defaults alike, under the module's names
        public = [k for k, v in vars(plain).items() if inspect.isfunction(v) and not k.startswith('_')]
        self.assertEqual(sorted(public, key=lambda k: getattr(plain, k).func_code.co_firstlineno), ROSTER)
        for name in ROSTER:
            argspec = inspect.getargspec(getattr(plain, name))
            f, n = getattr(en, name), len(argspec.args)
            if name in POSITIONAL_ONLY:
                self.assertEqual((n, argspec.defaults), (1, None), name)
                continue
            with self.assertRaises(TypeError) as cm:
                f(*[None] * (n + 1))
            self.assertEqual(str(cm.exception), "%s() takes %s %d positional argument%s (%d given)"
                             % (name, 'at most' if argspec.defaults else 'exactly', n, '' if n == 1 else 's', n + 1))
            for param in argspec.args:
                with self.assertRaises(TypeError) as cm:
                    f(*[None] * n, **{param: None})
                self.assertEqual(str(cm.exception),
                                 "%s() got multiple values for keyword argument '%s'" % (name, param))

    def test_documentation_texts(self):
        firsts = {
            'getHx': "Cerramientos opacos ",
            'getCoeficientesTransferenciaCalorPorTransmisionCerramientos':
                "Apartado 8.3.1: Coeficientes de transferencia de calor por transmision ",
            'getCoeficientesTransferenciaCalorPorTransmisionHuecos':
                "Apartado 8.3.2.1: Transmision de calor a traves de ventanas y puertas o muros cortina",
            'getCoeficientesTransferenciaCalorPorPuentesTermicos':
                "Apartado G2.1.1: No se emplea la tabla, se cogen PT que haya en proyecto",
            'getHve': "9.3 Coeficientes de transferencia por ventilación",
            'getTransferenciaTotalDeCalorPorTransmision': "Apartado 8.2:",
            'getTransferenciaTotalDeCalorPorVentilacion': "9.2 Transferencia de calor total por ventilación",
        }
        for name, first in firsts.items():
            doc = getattr(en, name).__doc__
            self.assertIs(type(doc), str)
            doc.decode('utf-8')
            self.assertEqual(doc.split('\n')[0], ' ' + first, name)
            self.assertTrue(doc.endswith('\n    '), name)
        gains = {
            'getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados':
                "11.3.2 El flujo de calor por ganancias solares acristaladas ...",
            'getTransferenciaDeCalorPorIluminacion': "Devuelve la energía media mensual aportada por los equipos",
            'getTransferenciaDeCalorPorOcupacionSensible':
                "Devuelve la energía media mensual aportada por la ocupación",
        }
        for name, first in gains.items():
            doc = getattr(en, name).__doc__
            self.assertTrue(doc.startswith(' ' + first + '\n'), name)
        sky = en.potenciaPorRadiacionTermicaAlCielo.__doc__.split('\n')
        self.assertEqual(sky[0], ' ')
        self.assertEqual(sky[1].strip(), "Apartado 6.6.8.3. Thermal Radiation to the sky (ISO 52016 - pag. 118)")
        for line in ("FSky: factor de forma al cielo (0.5 fachadas, 1.0 cubiertas)",
                     "Uc: transmitancia térmica del elemento", "Ac: superficie del elemento"):
            self.assertIn(line, [s.strip() for s in sky])
        self.assertEqual(en.getAreaSolarEfectivaElementoOpaco.__doc__, " Apartado 11.3.4\n    ")
        self.assertEqual(en.getTransferenciaDeCalorPorGananciasSolaresElementosOpacos.__doc__,
                         " 11.3.4 El flujo de calor por ganancias solares por opacos ...\n    ")
        self.assertEqual(en.getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos.__doc__,
                         " 11.3.4 El flujo de calor por ganancias solares por opacos. \n"
                         "    Devuelve un diccionario diviendiendo por tipo de elemento.\n"
                         "    Se utiliza para el complemento de TRD5\n    ")


class LoadFailureTest(unittest.TestCase):
    def test_failed_import_of_math_names(self):
        out = fresh.check(self, '''
            import sys, traceback
            class NoExp(object):
                log = 1
            sys.modules['math'] = NoExp()
            try:
                from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds
            except ImportError as e:
                print 'error:', e
                print 'frame:', traceback.extract_tb(sys.exc_info()[2])[-1][2]
            print 'loaded:', 'Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds' in sys.modules
        ''')
        self.assertIn('error: cannot import name exp', out)
        self.assertIn('frame: init Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds', out)
        self.assertIn('loaded: False', out)

    def test_math_names_come_from_one_import(self):
        # one import of math asking for both names, made with the module's own
        # globals so that a math module inside its package is found first
        out = fresh.check(self, '''
            import __builtin__, sys, types
            real = __builtin__.__import__
            seen = []
            def hook(name, globals=None, locals=None, fromlist=None, level=-1):
                if name == 'math':
                    seen.append((globals.get('__name__'), fromlist, level))
                return real(name, globals, locals, fromlist, level)
            local = types.ModuleType('Quillmar.librerias.interfazTrd_v3200.ISO52016.math')
            local.log, local.exp = len, abs
            import Quillmar.librerias.interfazTrd_v3200.ISO52016
            sys.modules[local.__name__] = local
            __builtin__.__import__ = hook
            from Quillmar.librerias.interfazTrd_v3200.ISO52016 import energyNeeds
            __builtin__.__import__ = real
            print 'seen:', seen
            print 'local:', energyNeeds.ln is len, energyNeeds.exp is abs
        ''')
        self.assertIn("seen: [('Quillmar.librerias.interfazTrd_v3200.ISO52016.energyNeeds', ('log', 'exp'), -1)]",
                      out)
        self.assertIn('local: True True', out)


class BindingTest(unittest.TestCase):
    CASES = [
        # (function, args, kwargs, text of the TypeError)
        ('getGammaHCalefaccion', (), {'qHgn': 1.0},
         "getGammaHCalefaccion() takes exactly 2 positional arguments (1 given)"),
        ('coeficienteReductorFrioIntermitencia', (1, 2, 3), {},
         "coeficienteReductorFrioIntermitencia() takes at most 2 positional arguments (3 given)"),
        ('getCoeficientesTransferenciaCalorPorPuentesTermicos', (None,), {'p': None},
         "getCoeficientesTransferenciaCalorPorPuentesTermicos() got multiple values for keyword argument 'p'"),
        ('getCoeficientesTransferenciaCalorPorPuentesTermicos', (None, None), {},
         "getCoeficientesTransferenciaCalorPorPuentesTermicos() takes at most 1 positional argument (2 given)"),
        ('getHx', (1, 2, 3, 4), {}, "getHx() takes at most 3 positional arguments (4 given)"),
        ('getHx', (), {'btrx2': 1}, "getHx() got an unexpected keyword argument 'btrx2'"),
        ('getHx', ([],), {'listSuperficies': []},
         "getHx() got multiple values for keyword argument 'listSuperficies'"),
        ('getHx', (), {1: 2}, "getHx() keywords must be strings"),
        ('getHve', (), {'listadoCaudales': []}, "getHve() got an unexpected keyword argument 'listadoCaudales'"),
        ('potenciaPorRadiacionTermicaAlCielo', (1, 2, 3, 4), {},
         "potenciaPorRadiacionTermicaAlCielo() takes at most 3 positional arguments (4 given)"),
        ('getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos', (None, None, None), {},
         "getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos() takes at most 2 positional "
         "arguments (3 given)"),
        ('getTransferenciaDeCalorPorIluminacion', ([],), {'potenciaMediaMensual': []},
         "getTransferenciaDeCalorPorIluminacion() got multiple values for keyword argument "
         "'potenciaMediaMensual'"),
        ('getAreaSolarEfectivaElementoOpaco', (), {'absortividad': 1},
         "getAreaSolarEfectivaElementoOpaco() got an unexpected keyword argument 'absortividad'"),
    ]

    def test_binding_errors(self):
        for name, args, kwargs, text in self.CASES:
            with self.assertRaises(TypeError) as cm:
                getattr(en, name)(*args, **kwargs)
            self.assertEqual(str(cm.exception), text)

    def test_positional_only(self):
        for name in POSITIONAL_ONLY:
            f = getattr(en, name)
            for args, kwargs in (((), {'lista': [1]}), (([1],), {'x': 1}), ((), {}), (([1], [2]), {})):
                self.assertRaises(TypeError, f, *args, **kwargs)
        with self.assertRaises(TypeError) as cm:
            en.media(lista=[1, 2])
        self.assertEqual(str(cm.exception), "media() takes no keyword arguments")

    def test_keywords_by_name(self):
        # byte and unicode parameter names, keywords in any order
        self.assertEqual(en.getHx(btrx=2, listUCerramientos=[[1.0] * 12], listSuperficies=[3.0]), [6.0] * 12)
        self.assertEqual(en.getHx(**{u'btrx': 2, u'listSuperficies': [3.0], 'listUCerramientos': [[1.0] * 12]}),
                         [6.0] * 12)
        self.assertEqual(en.getHx([3.0], btrx=2, listUCerramientos=[[1.0] * 12]), [6.0] * 12)
        self.assertEqual(en.potenciaPorRadiacionTermicaAlCielo(Ac=10.0, FSky=1.0, Uc=0.9),
                         en.potenciaPorRadiacionTermicaAlCielo())

    # parameter names, in order, of the functions of the frame, transmission
    # and gain groups
    SIGNATURES = [
        ('getHx', ['listSuperficies', 'listUCerramientos', 'btrx']),
        ('getCoeficientesTransferenciaCalorPorTransmisionCerramientos',
         ['p', 'tipoCerramiento', 'temperaturasInteriores', 'temperaturasExteriores']),
        ('getCoeficientesTransferenciaCalorPorTransmisionHuecos',
         ['p', 'temperaturasInteriores', 'temperaturasExteriores']),
        ('getCoeficientesTransferenciaCalorPorPuentesTermicos', ['p']),
        ('getHve', ['listadoCaudalesVentilacion', 'listadoFactoresAjuste']),
        ('getTransferenciaTotalDeCalorPorTransmision', ['htr', 'thetaIntSet', 'thetaExt']),
        ('getTransferenciaTotalDeCalorPorVentilacion', ['hVe', 'thetaIntSet', 'thetaExt']),
        ('getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados', ['p', 'clima']),
        ('getAreaSolarEfectivaElementoOpaco', ['absortividadSolar', 'rSe', 'Uc', 'Ac']),
        ('getTransferenciaDeCalorPorGananciasSolaresElementosOpacos', ['p', 'clima']),
        ('getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos', ['p', 'clima']),
        ('getTransferenciaDeCalorPorOcupacionSensible', ['potenciaMediaMensual']),
        ('getTransferenciaDeCalorPorIluminacion', ['potenciaMediaMensual']),
        ('potenciaPorRadiacionTermicaAlCielo', ['FSky', 'Uc', 'Ac']),
    ]

    def test_parameter_names_and_positions(self):
        # a keyword naming the parameter at position i clashes with i + 1
        # positional arguments (byte and unicode names alike); one positional
        # argument too many gets the "at most" text
        for name, params in self.SIGNATURES:
            f = getattr(en, name)
            n = len(params)
            for i, param in enumerate(params):
                for key in (param, unicode(param)):
                    with self.assertRaises(TypeError) as cm:
                        f(*[None] * (i + 1), **{key: None})
                    self.assertEqual(str(cm.exception),
                                     "%s() got multiple values for keyword argument '%s'" % (name, param))
            with self.assertRaises(TypeError) as cm:
                f(*[None] * (n + 1))
            self.assertEqual(str(cm.exception), "%s() takes at most %d positional argument%s (%d given)"
                             % (name, n, '' if n == 1 else 's', n + 1))

    def test_list_defaults_are_one_object_each(self):
        # the ventilation function hands its three defaults on to the
        # transmission function: three different lists, the same ones on
        # every call, so a change made to them is seen by the next call
        seen = []

        def transmission(htr, thetaIntSet, thetaExt):
            seen.append((htr, thetaIntSet, thetaExt))
            return 'q'

        with Rebind('getTransferenciaTotalDeCalorPorTransmision', transmission):
            self.assertEqual(en.getTransferenciaTotalDeCalorPorVentilacion(), 'q')
            self.assertEqual(en.getTransferenciaTotalDeCalorPorVentilacion(), 'q')
            self.assertEqual(en.getTransferenciaTotalDeCalorPorVentilacion(thetaExt=[5.0]), 'q')
        first, second, third = seen
        self.assertEqual(first, ([], [], []))
        self.assertEqual(len(set(id(x) for x in first)), 3)
        for a, b in zip(first, second):
            self.assertIs(a, b)
        self.assertIs(third[0], first[0])
        self.assertIs(third[1], first[1])
        self.assertEqual(third[2], [5.0])
        first[0].append(2.0)
        first[1].append(20.0)
        first[2].append(5.0)
        try:
            self.assertEqual(bits(en.getTransferenciaTotalDeCalorPorVentilacion()),
                             bits([2.0 * (20.0 - 5.0) * en.diccPeridosTiempo['t'][0]]))
        finally:
            for x in first:
                del x[:]
        self.assertEqual(en.getTransferenciaTotalDeCalorPorVentilacion(), [])


class MediaTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        cases = [
            ([1, 2], 1.5), ((4,), 4.0), ([1, 2, 2], 5 / 3.0), ([-0.0], 0.0), ([0.1] * 10, sum([0.1] * 10) / 10),
            ([1, 2.5, 3], 6.5 / 3), ([2 ** 70, 1], float(2 ** 70 + 1) / 2), ([sys.maxint, sys.maxint], None),
            ([True, False], 0.5), (xrange(5), 2.0), ('', None), ([], None), (iter([1, 2]), None),
            ([1, 'a'], None), ([None], None), (5, None), ([1e308, 1e308], None), ([float('inf'), 1], None),
        ]
        for arg, value in cases:
            got = self.assertSame('media', arg)
            if value is not None:
                self.assertEqual(got, ('ok', bits(value)), arg)
        self.assertEqual(outcome(en.media, []), ('error', 'ZeroDivisionError', 'float division'))
        self.assertEqual(outcome(en.media, ()), ('error', 'ZeroDivisionError', 'float division'))
        # the sum is taken before the length is asked for
        self.assertEqual(outcome(en.media, iter([1, 2]))[1], 'TypeError')
        self.assertEqual(outcome(en.media, iter([1, None]))[2],
                         "unsupported operand type(s) for +: 'int' and 'NoneType'")

    def test_number_protocol(self):
        from decimal import Decimal
        from fractions import Fraction
        self.assertEqual(en.media([Decimal('0.1'), Decimal('0.2')]), float(Decimal('0.3')) / 2)
        self.assertEqual(en.media([Fraction(1, 3), Fraction(2, 3)]), 0.5)

        class Weird(object):
            def __radd__(self, other):
                return 7.5

            def __add__(self, other):
                return 7.5

        self.assertEqual(en.media([1, Weird()]), 3.75)
        self.assertEqual(en.media([Weird(), 1.0, 2]), (7.5 + 1.0 + 2) / 3)

    def test_random_series_bit_identical(self):
        rnd = random.Random(11)
        for n in (1, 2, 3, 24, 100, 8760):
            for kind in ('float', 'int', 'mixed', 'big'):
                if kind == 'float':
                    xs = [rnd.uniform(-40, 60) for _ in range(n)]
                elif kind == 'int':
                    xs = [rnd.randint(-10 ** 6, 10 ** 6) for _ in range(n)]
                elif kind == 'mixed':
                    xs = [rnd.choice((rnd.randint(-50, 50), rnd.random() * 1e-3, rnd.uniform(-1e9, 1e9)))
                          for _ in range(n)]
                else:
                    xs = [rnd.choice((sys.maxint, rnd.uniform(-1, 1) * 1e300, -sys.maxint - 1)) for _ in range(n)]
                self.assertSame('media', xs)
                self.assertSame('media', tuple(xs))


class TokWhTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        self.assertEqual(outcome(en.tokWh, 36), ('ok', bits(10.0)))
        self.assertEqual(outcome(en.tokWh, 3.6), ('ok', bits(1.0)))
        self.assertEqual(outcome(en.tokWh, 100), ('ok', bits(100 / 3.6)))
        for arg in (36, 3.6, 100, 0, -0.0, 10 ** 20, 10 ** 400, True, 1e308, float('nan'), [1], None, 'x',
                    2 ** 63, -7):
            self.assertSame('tokWh', arg)

    def test_number_protocol(self):
        from decimal import Decimal

        class Div(object):
            def __div__(self, other):
                return ('div', other)

            def __truediv__(self, other):
                return ('truediv', other)

        self.assertEqual(en.tokWh(Div()), ('div', 3.6))
        self.assertRaises(TypeError, en.tokWh, Decimal(1))

        class F(float):
            def __div__(self, other):
                return 'sub'

        self.assertEqual(en.tokWh(F(2.0)), 'sub')


class HourlyTest(SameAsPlain, unittest.TestCase):
    def test_cases(self):
        self.assertEqual(en.agrupaValoresHorariosEnDias([1.0] * 24 + [3.0] * 24), [1.0, 3.0])
        r = en.agrupaValoresHorariosEnDias(range(50))
        self.assertEqual(len(r), 3)
        self.assertEqual(r[2], 48.5)
        self.assertEqual(en.agrupaValoresHorariosEnDias([]), [])
        self.assertEqual(en.agrupaValoresHorariosEnDias(tuple(range(48))), [11.5, 35.5])
        rnd = random.Random(5)
        for arg in ([rnd.uniform(-5, 40) for _ in range(8760)], [rnd.randint(15, 25) for _ in range(8761)],
                    tuple(rnd.random() for _ in range(100)), range(24), 'ab' * 12, [1, None] * 12 + [1],
                    5, iter([1, 2])):
            self.assertSame('agrupaValoresHorariosEnDias', arg)
        # a type with neither slicing nor subscription by slice
        for arg in (xrange(72), set(range(30))):
            self.assertEqual(outcome(en.agrupaValoresHorariosEnDias, arg)[1:],
                             ('TypeError', "'%s' object is unsliceable" % type(arg).__name__))

    def test_unsliceable(self):
        class Sized(object):
            def __len__(self):
                return 30

        with self.assertRaises(TypeError) as cm:
            en.agrupaValoresHorariosEnDias(Sized())
        self.assertEqual(str(cm.exception), "'Sized' object is unsliceable")
        self.assertRaises(TypeError, en.agrupaValoresHorariosEnDias, 7)

    def test_slicing_protocol(self):
        # an object sliced through __getitem__ with slice objects
        seen = []

        class Seq(object):
            def __len__(self):
                return 30

            def __getitem__(self, s):
                seen.append((s.start, s.stop))
                return [float(s.start)] * (min(s.stop, 30) - s.start)

        self.assertEqual(en.agrupaValoresHorariosEnDias(Seq()), [0.0, 24.0])
        self.assertEqual(seen, [(0, 24), (24, 48)])

    def test_media_rebound(self):
        calls = []

        def fake(block):
            calls.append(block)
            return len(block)

        with Rebind('media', fake):
            self.assertEqual(en.agrupaValoresHorariosEnDias(range(30)), [24, 6])
        self.assertEqual(calls, [range(24), range(24, 30)])
        self.assertEqual(en.agrupaValoresHorariosEnDias(range(30)), [11.5, 26.5])
        with Rebind('media', Rebind.DELETE):
            with self.assertRaises(NameError) as cm:
                en.agrupaValoresHorariosEnDias(range(30))
            self.assertEqual(str(cm.exception), "name 'media' is not defined")
            self.assertEqual(en.agrupaValoresHorariosEnDias([]), [])


class DailyTest(SameAsPlain, unittest.TestCase):
    def test_months(self):
        r = en.agrupaValoresDiariosEnMeses(range(365))
        self.assertEqual([len(m) for m in r], [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])
        self.assertEqual(r[1], range(31, 59))
        self.assertEqual(r[11], range(334, 365))
        r = en.agrupaValoresDiariosEnMeses(range(366))
        self.assertEqual(sum(len(m) for m in r), 365)
        r = en.agrupaValoresDiariosEnMeses(range(100))
        self.assertEqual([len(m) for m in r], [31, 28, 31, 10] + [0] * 8)
        self.assertEqual(en.agrupaValoresDiariosEnMeses(tuple(range(365)))[0], tuple(range(31)))
        for arg in (range(365), tuple(range(400)), 'x' * 365, u'y' * 300, []):
            self.assertSame('agrupaValoresDiariosEnMeses', arg)
        for arg in (None, 3, 3.5, xrange(365)):
            self.assertEqual(outcome(en.agrupaValoresDiariosEnMeses, arg)[1:],
                             ('TypeError', "'%s' object is unsliceable" % type(arg).__name__))

    def test_period_table_not_read(self):
        with Rebind('diccPeridosTiempo', Rebind.DELETE):
            self.assertEqual(len(en.agrupaValoresDiariosEnMeses(range(365))), 12)

    def test_new_lists(self):
        days = range(365)
        r = en.agrupaValoresDiariosEnMeses(days)
        r[0].append('x')
        self.assertEqual(len(days), 365)


class BuiltinsFetchedAtLoadTest(unittest.TestCase):
    def test_module_level_builtin_names_ignored(self):
        import __builtin__
        bad = lambda *a: 1 / 0
        for name in ('sum', 'zip', 'xrange', 'len', 'float'):
            with Rebind(name, bad):
                self.assertEqual(en.media([1, 2]), 1.5)
                self.assertEqual(en.agrupaValoresHorariosEnDias([1.0] * 24), [1.0])
                self.assertEqual(en.getHve([0.1, 0.2], [1.0, 0.5]), 1211.224 * (0.1 * 1.0 + 0.2 * 0.5))
        saved = __builtin__.zip, __builtin__.sum
        __builtin__.zip = bad
        __builtin__.sum = bad
        try:
            self.assertEqual(en.getHx([1.0], [[2.0] * 12]), [2.0] * 12)
            self.assertEqual(en.media([1, 2]), 1.5)
        finally:
            __builtin__.zip, __builtin__.sum = saved


if __name__ == '__main__':
    unittest.main()
