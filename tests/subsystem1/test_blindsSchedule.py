# -*- coding: utf-8 -*-
"""blindsSchedule: the records of the fraction of time that blinds stay
lowered, built from the module's table while it loads."""
import io
import os
import subprocess
import sys
import unittest

from support.leakcheck import assert_no_leak

import Quillmar.librerias.interfazTrd_v3200.blindsSchedule as bs
import Quillmar.librerias.recordKit_v124.models as rk
from s1support import TempDir, import_failure, run_fresh

BS = bs.BlindsSchedule
REGISTROS = bs.listadoInstanciasPersianasBajadas
MESES = ['enero', 'febrero', 'marzo', 'abril', 'mayo', 'junio', 'julio', 'agosto',
         'septiembre', 'octubre', 'noviembre', 'diciembre']
ORIENTACIONES = [u'Techo', u'NE', u'Este', u'SE', u'Sur', u'SO', u'Oeste', u'NO', u'Norte']
ZONAS = [u'A3', u'A4', u'B3', u'B4', u'C1', u'C2', u'C3', u'C4', u'D1', u'D2', u'D3', u'E1',
         u'A1c', u'A2c', u'A3c', u'A4c', u'B1c', u'B2c', u'B3c', u'B4c', u'C1c', u'C2c', u'C3c',
         u'C4c', u'D1c', u'D2c', u'D3c', u'E1c', u'alpha1', u'alpha2', u'alpha3', u'alpha4']
CABECERA = ('zonaClimatica    umbralActivacionProteccionSolar    orientacion    enero    febrero'
            '    marzo    abril    mayo    junio    julio    agosto    septiembre    octubre'
            '    noviembre    diciembre')
ZONAS_POR_UMBRAL = [
    (200.0, 'D3 D2c D2 D1c D1 C4c C4 C3c C3 C2c C2 C1c C1 B4c B4 B3c B3 B2c B1c alpha4 alpha3 '
            'alpha2 alpha1 A4c A4 D3c E1c E1 A3c A3 A1c'),
    (300.0, 'E1c E1 D3c D3 D2c D2 D1c D1 C4c C4 C3c C3 C2c C2 C1c C1 B4c B4 B3c B3 B2c B1c '
            'alpha4 alpha3 alpha2 alpha1 A4c A4 A3c A3 A2c'),
    (500.0, 'E1c E1 D3c D3 D2c D2 D1c D1 C4c C4 C3c C3 C2c C2 C1c C1 B4c B4 B3c B3 B2c B1c '
            'alpha4 alpha3 alpha2 alpha1 A4c A4 A3c A3 A2c A1c'),
]
# Rows of the table that are fixed: line number, line.
FIJAS = [
    (2, 'D3    200    Techo    0.7    0.84    0.88    0.91    0.93    0.95    0.96    0.96    0.95'
        '    0.88    0.77    0.66'),
    (510, 'alpha1    300    Sur    0.9    0.89    0.81    0.63    0.21    0    0.04    0.45    0.67'
          '    0.86    0.91    0.9'),
    (744, 'B2c    500    Sur    0.66    0.55    0.39    0.09    0    0    0    0.01    0.36    0.52'
          '    0.59    0.61'),
    (847, 'A1c    500    Norte    0    0    0    0    0    0    0    0    0    0    0    0'),
]


def clave(r):
    return (r.zonaClimatica, r.umbralActivacionProteccionSolar, r.orientacion)


def meses(r):
    return [getattr(r, m) for m in MESES]


def fila(zona='D3', umbral='200', orientacion='Techo', valores=None):
    return [zona, umbral, orientacion] + (valores or ['0.5'] * 12)


class Records(unittest.TestCase):

    def test_counts_by_threshold(self):
        self.assertEqual(len(REGISTROS), 846)
        cuenta = {}
        for r in REGISTROS:
            cuenta[r.umbralActivacionProteccionSolar] = cuenta.get(r.umbralActivacionProteccionSolar, 0) + 1
        self.assertEqual(cuenta, {200.0: 279, 300.0: 279, 500.0: 288})

    def test_blocks_keys_and_order(self):
        esperadas = [(unicode(z), u, o) for u, zonas in ZONAS_POR_UMBRAL
                     for z in zonas.split() for o in ORIENTACIONES]
        self.assertEqual([clave(r) for r in REGISTROS], esperadas)
        claves = set(esperadas)
        self.assertEqual(len(claves), 846)
        self.assertNotIn((u'A2c', 200.0, u'Techo'), claves)
        self.assertNotIn((u'A1c', 300.0, u'Techo'), claves)
        self.assertEqual(set(z for z, u, o in claves if u == 500.0), set(ZONAS))

    def test_value_types(self):
        for r in REGISTROS:
            self.assertIs(type(r.zonaClimatica), unicode)
            self.assertIs(type(r.orientacion), unicode)
            self.assertIs(type(r.umbralActivacionProteccionSolar), float)
            for v in meses(r):
                self.assertIs(type(v), float)

    def test_fixed_rows(self):
        d3 = [r for r in REGISTROS if clave(r) == (u'D3', 200.0, u'Techo')]
        self.assertEqual(len(d3), 1)
        self.assertEqual((d3[0].enero, d3[0].diciembre), (0.7, 0.66))
        for numero, linea in FIJAS:
            r = REGISTROS[numero - 2]
            celdas = linea.split('    ')
            self.assertEqual(clave(r), (celdas[0], float(celdas[1]), celdas[2]))
            self.assertEqual(meses(r), [float(c) for c in celdas[3:]])

    def test_every_month_is_a_fraction(self):
        # Also the block of zone A1c at 200 W/m2.
        for r in REGISTROS:
            for v in meses(r):
                self.assertTrue(0.0 <= v <= 0.99, (clave(r), v))
        a1c = [r for r in REGISTROS if r.zonaClimatica == u'A1c' and r.umbralActivacionProteccionSolar == 200.0]
        self.assertEqual(len(a1c), 9)

    def test_only_north_rows_are_all_zero(self):
        ceros = [clave(r) for r in REGISTROS if all(v == 0 for v in meses(r))]
        self.assertEqual(len(ceros), 62)
        self.assertTrue(all(o == u'Norte' for _, _, o in ceros))

    def test_loop_names_keep_the_last_row(self):
        self.assertEqual(bs.lineaStr, FIJAS[-1][1])
        self.assertEqual(bs.auxL, FIJAS[-1][1].split('    '))
        self.assertIs(bs.nuevaInstancia, REGISTROS[-1])

    def test_list_taken_once(self):
        self.assertEqual(REGISTROS, BS.objects.all()[:846])
        r = BS(fila())
        try:
            self.assertIs(BS.objects.all()[-1], r)
            self.assertEqual(len(bs.listadoInstanciasPersianasBajadas), 846)
        finally:
            BS.objects._registros.remove(r)


class TableText(unittest.TestCase):

    def test_layout(self):
        t = bs.tablaStr
        self.assertIs(type(t), unicode)
        self.assertEqual(t, t.strip())
        t.encode('ascii')
        self.assertNotIn(u'\r', t)
        self.assertNotIn(u'\t', t)
        lineas = t.split(u'\n')
        self.assertEqual(bs.tablaAux1, lineas)
        self.assertEqual(len(lineas), 847)
        self.assertEqual(lineas[0], CABECERA)
        for numero, linea in FIJAS:
            self.assertEqual(lineas[numero - 1], linea)
        for linea in lineas[1:]:
            self.assertEqual(linea, linea.strip())
            self.assertNotIn(u' ' * 8, linea)
            celdas = linea.split(u'    ')
            self.assertEqual(len(celdas), 15, linea)
            self.assertIn(celdas[1], (u'200', u'300', u'500'))
            for c in celdas:
                self.assertNotIn(u' ', c)
            for c in celdas[3:]:
                # At most two decimals, no trailing zero, zero as "0".
                v = float(c)
                self.assertEqual(c, (u'%.2f' % v).rstrip(u'0').rstrip(u'.') or u'0', linea)
                self.assertNotEqual(c, u'-0')

    def test_header_names(self):
        h = bs.encabezadoOrientaciones
        self.assertEqual(h, CABECERA.split('    ')[1:])
        self.assertEqual(len(h), 14)
        self.assertEqual((h[0], h[-1]), (u'umbralActivacionProteccionSolar', u'diciembre'))
        self.assertTrue(all(type(x) is unicode for x in h))

    def test_table_is_the_generators(self):
        raiz = os.environ.get('QM_SOURCE_DIR') or os.path.join(os.path.dirname(__file__), '..', '..')
        herramienta = os.path.join(raiz, 'tools', 'blindsTable.py')
        with TempDir() as d:
            salida = os.path.join(d, 'tabla.txt')
            subprocess.check_call([sys.executable, herramienta, '--text', salida])
            with io.open(salida, 'r', newline='') as f:
                self.assertEqual(f.read(), bs.tablaStr)
        subprocess.check_call([sys.executable, herramienta, '--check'])


class RecordClass(unittest.TestCase):

    def test_declaration(self):
        self.assertTrue(issubclass(BS, bs.Model))
        self.assertIs(bs.Model, rk.Model)
        self.assertIs(bs.Manager, rk.Manager)
        self.assertIs(bs.ChoiceField, rk.ChoiceField)
        self.assertIs(bs.FloatField, rk.FloatField)
        self.assertIs(type(BS), rk.ModelBase)
        self.assertEqual(BS.__module__, 'Quillmar.librerias.interfazTrd_v3200.blindsSchedule')
        self.assertIs(type(BS.__doc__), str)
        self.assertIn('persianas', BS.__doc__.decode('utf-8'))
        self.assertIsInstance(BS.__dict__['objects'], rk.Manager)
        self.assertEqual([c.name for c in BS._fields],
                         ['umbralActivacionProteccionSolar', 'orientacion', 'zonaClimatica'] + MESES)

    def test_field_keywords(self):
        u = BS.umbralActivacionProteccionSolar
        self.assertIs(type(u), rk.ChoiceField)
        self.assertEqual(u.kwargs, {
            'verbose_name': u'Umbral de radiaci\xf3n incidente sobre el hueco para que se bajen las persinas (W/m\xb2)',
            'default': 300.0, 'choices': [200.0, 300.0, 500.0]})
        self.assertTrue(all(type(x) is float for x in u.choices + [u.default]))
        self.assertEqual(BS.orientacion.kwargs, {'verbose_name': u'Orientaci\xf3n', 'choices': ORIENTACIONES})
        self.assertEqual(BS.zonaClimatica.kwargs, {'verbose_name': u'Zona clim\xe1tica', 'choices': ZONAS})
        for campo in (u, BS.orientacion, BS.zonaClimatica):
            self.assertIs(type(campo.verbose_name), unicode)
            self.assertTrue(all(type(x) is unicode for x in campo.choices or []) or campo is u)
        for mes in MESES:
            campo = getattr(BS, mes)
            self.assertIs(type(campo), rk.FloatField)
            self.assertEqual(campo.kwargs, {'verbose_name': u'Fraccion tiempo persianas bajadas en ' + mes,
                                            'min': 0.0, 'max': 1.0})
            self.assertIs(type(campo.min), float)
            self.assertIs(type(campo.max), float)
            self.assertIs(type(campo.verbose_name), unicode)


class Constructor(unittest.TestCase):

    def nuevo(self, *args, **kw):
        r = BS(*args, **kw)
        BS.objects._registros.remove(r)
        return r

    def test_cells_converted(self):
        casos = [
            # cells, zone, threshold, orientation, first month
            (fila(), 'D3', 200.0, 'Techo', 0.5),
            ([u'X', 200, None] + [1] * 12, u'X', 200.0, None, 1.0),
            ((u'Z', 500.0, u'NO') + (0.25,) * 12 + ('sobra', 'sobra'), u'Z', 500.0, u'NO', 0.25),
            (['A1', ' 300 ', 'Sur'] + ['1e-2'] * 12, 'A1', 300.0, 'Sur', 0.01),
        ]
        for celdas, zona, umbral, orientacion, enero in casos:
            r = self.nuevo(celdas)
            self.assertIs(r.zonaClimatica, celdas[0])
            self.assertIs(r.orientacion, celdas[2])
            self.assertEqual((r.umbralActivacionProteccionSolar, r.enero), (umbral, enero))
            self.assertIs(type(r.umbralActivacionProteccionSolar), float)
            self.assertTrue(all(type(v) is float for v in meses(r)))

    def test_float_cell_passes_unchanged(self):
        x = 0.123456
        r = self.nuevo(['D3', 200.0, 'Techo'] + [x] * 12)
        self.assertIs(r.enero, x)

    def test_keyword_and_arity(self):
        r = self.nuevo(auxL=fila())
        self.assertEqual(r.diciembre, 0.5)
        for args, kw in [((), {}), ((fila(), fila()), {}), ((fila(),), {'auxL': fila()}), ((), {'aux': fila()})]:
            antes = len(BS.objects.all())
            self.assertRaises(TypeError, BS, *args, **kw)
            self.assertEqual(len(BS.objects.all()), antes)

    def test_short_row(self):
        objeto = BS.__new__(BS)
        antes = len(BS.objects.all())
        with self.assertRaises(IndexError):
            BS.__init__(objeto, fila()[:14])
        self.assertEqual(sorted(vars(objeto)),
                         sorted(['zonaClimatica', 'umbralActivacionProteccionSolar', 'orientacion'] + MESES[:11]))
        self.assertEqual(len(BS.objects.all()), antes)

    def test_unreadable_numbers(self):
        casos = [
            (fila(valores=['0,5'] + ['0'] * 11), ValueError, []),
            (fila(umbral='200 W'), ValueError, ['zonaClimatica']),
            (fila(valores=['0'] * 11 + ['']), ValueError, None),
            (fila(valores=['0'] * 11 + [None]), TypeError, None),
            (fila(umbral=[200]), TypeError, ['zonaClimatica']),
        ]
        for celdas, error, puestos in casos:
            objeto = BS.__new__(BS)
            antes = len(BS.objects.all())
            self.assertRaises(error, BS.__init__, objeto, celdas)
            self.assertEqual(len(BS.objects.all()), antes)
            if puestos is not None and puestos:
                self.assertEqual(sorted(vars(objeto)), puestos)
        self.assertRaises(TypeError, BS, None)
        self.assertRaises(TypeError, BS, 42)

    def test_base_class_found_at_call_time(self):
        class Otra(object):
            pass
        guardada = bs.BlindsSchedule
        bs.BlindsSchedule = Otra
        try:
            self.assertRaises(TypeError, BS, fila())
        finally:
            bs.BlindsSchedule = guardada
        del bs.BlindsSchedule
        try:
            with self.assertRaises(NameError) as cm:
                BS(fila())
            self.assertEqual(str(cm.exception), "name 'BlindsSchedule' is not defined")
        finally:
            bs.BlindsSchedule = guardada

    def test_no_leaks(self):
        celdas = fila()
        corta = fila()[:14]
        coma = fila(valores=['0,5'] * 12)
        def construye():
            BS(celdas)
            BS.objects._registros.pop()
        assert_no_leak(self, construye, watch=(celdas, BS))
        assert_no_leak(self, lambda: BS(corta), watch=(corta, BS), expect=IndexError)
        assert_no_leak(self, lambda: BS(coma), watch=(coma, BS), expect=ValueError)
        assert_no_leak(self, lambda: BS(celdas, 1), watch=(celdas, BS), expect=TypeError)


class FrameworkDependence(unittest.TestCase):
    """The module relies on five behaviours of the host's record framework;
    other frameworks are swapped in through sys.modules in a fresh
    interpreter."""

    MARCO = '''
import sys, types
import Quillmar.librerias.recordKit_v124.models as real
falso = types.ModuleType('Quillmar.librerias.recordKit_v124.models')
falso.__dict__.update(vars(real))
sys.modules['Quillmar.librerias.recordKit_v124.models'] = falso
'''

    def test_framework_imported_once_for_the_four_names(self):
        r = run_fresh(self, '''
import __builtin__
llamadas = []
_import = __builtin__.__import__
def espia(nombre, *args):
    if nombre.endswith('recordKit_v124.models'):
        llamadas.append((nombre, tuple(args[2]) if len(args) > 2 and args[2] else None,
                         args[3] if len(args) > 3 else None))
    return _import(nombre, *args)
__builtin__.__import__ = espia
import Quillmar.librerias.interfazTrd_v3200.blindsSchedule
result = llamadas
''')
        self.assertEqual(r, [('Quillmar.librerias.recordKit_v124.models',
                              ('Manager', 'Model', 'ChoiceField', 'FloatField'), -1)])

    def test_names_bound_in_order(self):
        # Module names bound when the framework is called: making the manager
        # inside the class body, the first record's base constructor, and
        # taking the list of records.
        r = run_fresh(self, self.MARCO + '''
MODULO = 'Quillmar.librerias.interfazTrd_v3200.blindsSchedule'
def nombres():
    return sorted(k for k in vars(sys.modules[MODULO]) if not k.startswith('__'))
visto = []
class Gestor(real.Manager):
    def __init__(self):
        visto.append(('Manager', nombres()))
        real.Manager.__init__(self)
    def all(self):
        visto.append(('all', nombres()))
        return real.Manager.all(self)
class Base(real.Model):
    def __init__(self):
        if not type(self).objects._registros:
            visto.append(('Model.__init__', nombres()))
        real.Model.__init__(self)
falso.Manager = Gestor
falso.Model = Base
import Quillmar.librerias.interfazTrd_v3200.blindsSchedule
result = visto
''')
        importados = ['ChoiceField', 'FloatField', 'Manager', 'Model']
        primero = sorted(importados + ['BlindsSchedule', 'tablaStr', 'tablaAux1',
                                       'encabezadoOrientaciones', 'lineaStr', 'auxL'])
        self.assertEqual(r, [('Manager', importados), ('Model.__init__', primero),
                             ('all', sorted(primero + ['nuevaInstancia']))])

    def test_field_class_read_at_each_field(self):
        # The first field made of each class rebinds that class's module
        # name: the later fields are made of the new class.
        r = run_fresh(self, self.MARCO + '''
MODULO = 'Quillmar.librerias.interfazTrd_v3200.blindsSchedule'
class OtraEleccion(real.ChoiceField):
    pass
class OtroReal(real.FloatField):
    pass
class Eleccion(real.ChoiceField):
    def __init__(self, **kw):
        real.ChoiceField.__init__(self, **kw)
        sys.modules[MODULO].ChoiceField = OtraEleccion
class Real(real.FloatField):
    def __init__(self, **kw):
        real.FloatField.__init__(self, **kw)
        sys.modules[MODULO].FloatField = OtroReal
falso.ChoiceField = Eleccion
falso.FloatField = Real
import Quillmar.librerias.interfazTrd_v3200.blindsSchedule as bs
result = [(c.name, type(c).__name__) for c in bs.BlindsSchedule._fields]
''')
        self.assertEqual(r, [('umbralActivacionProteccionSolar', 'Eleccion'),
                             ('orientacion', 'OtraEleccion'), ('zonaClimatica', 'OtraEleccion'),
                             ('enero', 'Real')] + [(mes, 'OtroReal') for mes in MESES[1:]])

    def test_missing_name(self):
        for nombre in ('Manager', 'Model', 'ChoiceField', 'FloatField'):
            r = import_failure(self, self.MARCO + 'del falso.%s' % nombre,
                               'Quillmar.librerias.interfazTrd_v3200.blindsSchedule')
            self.assertEqual((r['type'], r['message']), ('ImportError', 'cannot import name ' + nombre))
            self.assertFalse(r['in_sys_modules'])

    def test_framework_that_enforces_limits_accepts_every_row(self):
        r = run_fresh(self, self.MARCO + '''
class Limitado(real.FloatField):
    def __set__(self, obj, valor):
        if not (self.min <= valor <= self.max):
            raise ValueError('%s fuera de limites: %r' % (self.name, valor))
        real.FloatField.__set__(self, obj, valor)
class Elegido(real.ChoiceField):
    def __set__(self, obj, valor):
        if valor not in self.choices:
            raise ValueError('%s no es una opcion: %r' % (self.name, valor))
        real.ChoiceField.__set__(self, obj, valor)
falso.FloatField = Limitado
falso.ChoiceField = Elegido
import Quillmar.librerias.interfazTrd_v3200.blindsSchedule as bs
result = len(bs.listadoInstanciasPersianasBajadas)
''')
        self.assertEqual(r, 846)

    def test_framework_errors_fail_the_import(self):
        r = import_failure(self, self.MARCO + '''
class Roto(real.Model):
    def __init__(self):
        if len(type(self).objects.all()) == 10:
            raise RuntimeError('base llena')
        real.Model.__init__(self)
falso.Model = Roto
''', 'Quillmar.librerias.interfazTrd_v3200.blindsSchedule')
        self.assertEqual((r['type'], r['message']), ('RuntimeError', 'base llena'))
        self.assertFalse(r['in_sys_modules'])
        self.assertIn('init Quillmar.librerias.interfazTrd_v3200.blindsSchedule', r['frames'])


if __name__ == '__main__':
    unittest.main()
