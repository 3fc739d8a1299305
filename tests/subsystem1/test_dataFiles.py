# -*- coding: utf-8 -*-
"""calendarData and climateData: the host's pickled calendars and climates,
read once while each module loads."""
import os
import pickle
import unittest

import hostPaths
import Quillmar.librerias.interfazTrd_v3200.ISO52016.calendarData as cd
import Quillmar.librerias.interfazTrd_v3200.ISO52016.climateData as cl
from s1support import TempDir, import_failure, run_fresh

PAQUETE = 'Quillmar.librerias.interfazTrd_v3200.ISO52016.'

# module, data file, names of the objects in stream order, extra constants
MODULOS = [
    ('calendarData', 'calendarios.dump', ['calendarios', 'periodosAnuales', 'periodosDiarios'],
     {'null': None, 'false': False, 'true': True}),
    ('climateData', 'clima.dump', ['climas', 'valoresMensuales'], {'null': None}),
]

# Runs in a fresh interpreter: every file that the builtin `open` gives out is
# kept, so a file the module left open stays open (and is seen as such).
_ABIERTOS = '''
import __builtin__, hostPaths
hostPaths.rutaActual = %(ruta)r
abiertos = []
_open = __builtin__.open
def open_registrado(*args):
    f = _open(*args)
    abiertos.append(f)
    return f
__builtin__.open = open_registrado
'''


def escribe(ruta, objetos, protocolo=2):
    with open(ruta, 'wb') as f:
        for o in objetos:
            pickle.dump(o, f, protocolo)


def lee_todos(ruta):
    objetos = []
    with open(ruta, 'rb') as f:
        while True:
            try:
                objetos.append(pickle.load(f))
            except EOFError:
                return objetos


class StagedData(unittest.TestCase):
    """The modules loaded in this process, from the staged sample data."""

    def test_objects_in_stream_order(self):
        for modulo, (nombre, fichero, objetos, constantes) in zip((cd, cl), MODULOS):
            ruta = os.path.join(hostPaths.rutaActual, fichero)
            esperados = lee_todos(ruta)
            self.assertEqual(len(esperados), len(objetos), fichero)
            for atributo, valor in zip(objetos, esperados):
                self.assertEqual(getattr(modulo, atributo), valor, atributo)
            for atributo, valor in constantes.items():
                self.assertIs(getattr(modulo, atributo), valor, atributo)
            self.assertIs(modulo.pickle, pickle)
            self.assertIs(modulo.os, os)
            self.assertEqual(modulo.rutaActual, hostPaths.rutaActual)
            # The file stays bound, closed.
            self.assertIsInstance(modulo.f1, file)
            self.assertTrue(modulo.f1.closed)
            self.assertEqual(modulo.f1.name, ruta)
            self.assertEqual(modulo.f1.mode, 'rb')

    def test_climate_module_binds_no_booleans(self):
        self.assertFalse(hasattr(cl, 'false'))
        self.assertFalse(hasattr(cl, 'true'))


class Loads(unittest.TestCase):

    def test_extra_objects_are_never_read(self):
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                datos = [{u'n': i, 'lista': [i] * i} for i in range(len(objetos))]
                escribe(os.path.join(d, fichero), datos + ['sobra', ValueError('nunca')])
                r = run_fresh(self, _ABIERTOS % {'ruta': d} + '''
import %s as m
result = ([getattr(m, n) for n in %r], m.f1 is abiertos[0], len(abiertos), abiertos[0].closed)
''' % (PAQUETE + nombre, objetos))
                self.assertEqual(r, (datos, True, 1, True), nombre)

    def test_path_from_host_module_and_unicode_directory(self):
        with TempDir() as d:
            sub = os.path.join(d, u'datos Energ\xeda'.encode('utf-8'))
            os.mkdir(sub)
            try:
                for nombre, fichero, objetos, _ in MODULOS:
                    escribe(os.path.join(sub, fichero), range(len(objetos)), protocolo=0)
                for nombre, fichero, objetos, _ in MODULOS:
                    r = run_fresh(self, '''
import hostPaths
hostPaths.rutaActual = %r
import %s as m
result = ([getattr(m, n) for n in %r], m.f1.name, m.rutaActual)
''' % (sub.decode('utf-8'), PAQUETE + nombre, objetos), {'LC_ALL': 'C.UTF-8'})
                    self.assertEqual(r[0], range(len(objetos)))
                    self.assertEqual(r[1], os.path.join(sub, fichero).decode('utf-8'))
                    self.assertIs(type(r[2]), unicode)
            finally:
                for n in os.listdir(sub):
                    os.remove(os.path.join(sub, n))
                os.rmdir(sub)


class StatementOrder(unittest.TestCase):
    """What each statement reads and binds, and when, seen from host calls
    made while the module loads."""

    # Spies on the builtin `open` and on pickle.load; each call notes the
    # module names bound at that moment.
    _ESPIA = _ABIERTOS + '''
import sys, pickle
MODULO = %(modulo)r
def nombres():
    return sorted(k for k in vars(sys.modules[MODULO]) if not k.startswith('__'))
visto = []
_open_espiado = __builtin__.open
def open_espia(*args):
    visto.append(('open', nombres()))
    return _open_espiado(*args)
__builtin__.open = open_espia
_load = pickle.load
def load_espia(f):
    visto.append(('load', nombres()))
    return _load(f)
pickle.load = load_espia
'''

    def test_bindings_in_order(self):
        for nombre, fichero, objetos, constantes in MODULOS:
            with TempDir() as d:
                escribe(os.path.join(d, fichero), range(len(objetos)))
                r = run_fresh(self, self._ESPIA % {'ruta': d, 'modulo': PAQUETE + nombre} + '''
__import__(MODULO)
result = visto
''')
            antes = sorted(['pickle', 'os', 'rutaActual'] + list(constantes))
            esperado = [('open', antes)]
            for i in range(len(objetos)):
                esperado.append(('load', sorted(antes + ['f1'] + objetos[:i])))
            self.assertEqual(r, esperado, nombre)

    def test_open_is_the_builtin_taken_before_the_path(self):
        # The call's function is evaluated before its arguments: a builtin
        # `open` swapped while the path is being joined is not the one used.
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                escribe(os.path.join(d, fichero), range(len(objetos)))
                r = run_fresh(self, _ABIERTOS % {'ruta': d} + '''
import os.path
_join = os.path.join
def no_abras(*args):
    raise AssertionError('open looked up after the path was joined')
def join(*args):
    __builtin__.open = no_abras
    return _join(*args)
os.path.join = join
import %s as m
result = ([getattr(m, n) for n in %r], len(abiertos), m.f1.closed)
''' % (PAQUETE + nombre, objetos))
            self.assertEqual(r, (range(len(objetos)), 1, True), nombre)

    def test_names_read_back_at_each_statement(self):
        # pickle.load rebinds the module's `f1` and `pickle` after the first
        # object: the later loads read the new stream through the new module,
        # and the close closes the new file.
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                escribe(os.path.join(d, fichero), ['primero', 'x', 'x'])
                otro = os.path.join(d, 'otro.dump')
                escribe(otro, ['otro-%d' % i for i in range(3)])
                r = run_fresh(self, _ABIERTOS % {'ruta': d} + '''
import sys, pickle, types
MODULO = %(modulo)r
_load = pickle.load
otro = _open(%(otro)r, 'rb')
falso = types.ModuleType('pickle')
falso.load = lambda f: ('falso', _load(f))
def load_primero(f):
    m = sys.modules[MODULO]
    m.f1 = otro
    m.pickle = falso
    return _load(f)
pickle.load = load_primero
import %(modulo)s as m
result = ([getattr(m, n) for n in %(objetos)r], m.f1 is otro, otro.closed)
''' % {'modulo': PAQUETE + nombre, 'otro': otro, 'objetos': objetos})
            esperado = ['primero'] + [('falso', 'otro-%d' % i) for i in range(len(objetos) - 1)]
            self.assertEqual(r, (esperado, True, True), nombre)


class LoadFailures(unittest.TestCase):
    """Every failure fails the import, and the data file is closed on every
    path."""

    def caso(self, nombre, fichero, contenido):
        with TempDir() as d:
            if contenido is not None:
                with open(os.path.join(d, fichero), 'wb') as f:
                    f.write(contenido)
            r = run_fresh(self, _ABIERTOS % {'ruta': d} + '''
import sys
try:
    import %(modulo)s
    result = None
except BaseException as e:
    result = (type(e).__name__, str(e), %(modulo)r in sys.modules,
              [f.closed for f in abiertos])
''' % {'modulo': PAQUETE + nombre})
        return r

    def test_short_damaged_and_missing_files(self):
        for nombre, fichero, objetos, _ in MODULOS:
            uno = pickle.dumps({'solo': 1}, 2)
            casos = [
                # content of the data file (None: no file), exception, opened files
                (uno, 'EOFError', [True]),
                (uno * (len(objetos) - 1), 'EOFError', [True]),
                ('', 'EOFError', [True]),
                (uno + 'basura', None, [True]),
                ('garbage', None, [True]),
                (None, 'IOError', []),
            ]
            for contenido, tipo, abiertos in casos:
                r = self.caso(nombre, fichero, contenido)
                self.assertIsNotNone(r, (nombre, contenido))
                if tipo:
                    self.assertEqual(r[0], tipo, (nombre, contenido, r))
                self.assertFalse(r[2], (nombre, contenido))
                self.assertEqual(r[3], abiertos, (nombre, contenido, r))

    def test_host_paths_module(self):
        for nombre, _, _, _ in MODULOS:
            r = import_failure(self, 'import hostPaths; del hostPaths.rutaActual', PAQUETE + nombre)
            self.assertEqual((r['type'], r['message']), ('ImportError', 'cannot import name rutaActual'))
            self.assertFalse(r['in_sys_modules'])
            self.assertIn('init ' + PAQUETE + nombre, r['frames'])
            r = import_failure(self, "import sys; sys.modules['hostPaths'] = None", PAQUETE + nombre)
            self.assertEqual(r['type'], 'ImportError')
            r = import_failure(self, 'import hostPaths; hostPaths.rutaActual = None', PAQUETE + nombre)
            self.assertEqual(r['type'], 'AttributeError')

    def test_error_raised_while_unpickling_passes_through(self):
        # An object whose rebuilding raises; the file is closed all the same.
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                contenido = pickle.dumps(1, 0) + "c__builtin__\nfloat\n(S'no es numero'\ntR."
                r = self.caso(nombre, fichero, contenido)
                self.assertEqual(r[0], 'ValueError', r)
                self.assertEqual(r[3], [True])

    def test_import_works_after_the_file_is_fixed(self):
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                ruta = os.path.join(d, fichero)
                escribe(ruta, objetos[:-1])
                r = run_fresh(self, _ABIERTOS % {'ruta': d} + '''
import pickle
try:
    import %(modulo)s
    primero = None
except EOFError as e:
    primero = 'EOFError'
with _open(%(ruta)r, 'wb') as f:
    for n in %(objetos)r:
        pickle.dump(n, f)
import %(modulo)s as m
result = (primero, [getattr(m, n) for n in %(objetos)r], [f.closed for f in abiertos])
''' % {'modulo': PAQUETE + nombre, 'ruta': ruta, 'objetos': objetos})
                self.assertEqual(r, ('EOFError', objetos, [True, True]))

    def test_failed_loads_leak_nothing(self):
        for nombre, fichero, objetos, _ in MODULOS:
            with TempDir() as d:
                escribe(os.path.join(d, fichero), objetos[:-1])
                r = run_fresh(self, '''
import os, sys, unittest
import hostPaths
hostPaths.rutaActual = %(ruta)r
from support.leakcheck import measure
def intento():
    import %(modulo)s
fds = len(os.listdir('/proc/self/fd'))
b_refs, a_refs, b_objs, a_objs = measure(intento, watch=(hostPaths.rutaActual,), expect=EOFError, rounds=100)
result = (a_refs[0] - b_refs[0], a_objs - b_objs, len(os.listdir('/proc/self/fd')) - fds)
''' % {'modulo': PAQUETE + nombre, 'ruta': d})
                self.assertLess(r[0], 50, (nombre, r))
                self.assertLess(r[1], 50, (nombre, r))
                self.assertEqual(r[2], 0, (nombre, r))


if __name__ == '__main__':
    unittest.main()
