# -*- coding: utf-8 -*-
"""fixedPaths: the add-on's directories, plug-in folder and font face, all
computed once while the module loads (every case in a fresh interpreter)."""
import sys
import unittest

from s1support import run_fresh, import_failure

MODULE = 'Quillmar.fixedPaths'

# The cases with non-ASCII paths assume a UTF-8 file-system encoding.
UTF8 = {'LC_ALL': 'C.UTF-8'}

# Loads the module after `setup` and reports what it bound.
_REPORT = '''
import __builtin__
%s
import Quillmar.fixedPaths as fp
result = {
    'has_flag_attr': 'modoDesarrollador' in vars(fp),
    'flag_attr': vars(fp).get('modoDesarrollador', 'absent'),
    'nombreCarpetaPlugins': fp.nombreCarpetaPlugins,
    'tipoLetra': fp.tipoLetra,
    'Directorio': fp.Directorio,
    'DirectorioImagenes': fp.DirectorioImagenes,
    'os_is_os': fp.os is __import__('os'),
    'dirFinder_name': fp.dirFinder.__name__,
}
'''


def load(testcase, setup=''):
    return run_fresh(testcase, _REPORT % setup, UTF8)


class DeveloperFlag(unittest.TestCase):
    """The builtin flag `modoDesarrollador`, compared with False by `==`."""

    CASES = [
        # builtin flag set by the host (None: not defined), folder, module attribute
        (None, 'Plugins', False),
        ('True', 'Plugins_Quillmars', 'absent'),
        ('False', 'Plugins', 'absent'),
        ('0', 'Plugins', 'absent'),
        ('0.0', 'Plugins', 'absent'),
        ('0L', 'Plugins', 'absent'),
        ('None', 'Plugins_Quillmars', 'absent'),
        ('1', 'Plugins_Quillmars', 'absent'),
        ("''", 'Plugins_Quillmars', 'absent'),
        ('[]', 'Plugins_Quillmars', 'absent'),
    ]

    def test_flag_values(self):
        for flag, carpeta, atributo in self.CASES:
            setup = '' if flag is None else '__builtin__.modoDesarrollador = %s' % flag
            r = load(self, setup)
            self.assertEqual(r['nombreCarpetaPlugins'], carpeta, flag)
            self.assertIs(type(r['nombreCarpetaPlugins']), str, flag)
            self.assertEqual(r['flag_attr'], atributo, flag)
            if atributo is False:
                self.assertIs(r['flag_attr'], False)

    def test_equality_not_identity_nor_truth(self):
        # An object equal to False but not False itself, and falsy objects
        # that are not equal to False.
        r = load(self, '''
class IgualAFalso(object):
    def __eq__(self, otro):
        return otro is False
    def __nonzero__(self):
        return True
__builtin__.modoDesarrollador = IgualAFalso()''')
        self.assertEqual(r['nombreCarpetaPlugins'], 'Plugins')
        r = load(self, '''
class Distinto(object):
    def __eq__(self, otro):
        return False
    def __nonzero__(self):
        return False
__builtin__.modoDesarrollador = Distinto()''')
        self.assertEqual(r['nombreCarpetaPlugins'], 'Plugins_Quillmars')

    def test_flag_set_after_import_changes_nothing(self):
        r = run_fresh(self, '''
import __builtin__
import Quillmar.fixedPaths as fp
antes = fp.nombreCarpetaPlugins, fp.DirectorioImagenes
__builtin__.modoDesarrollador = True
import dirFinder
dirFinder.Directorio = '/otro/sitio'
import Quillmar.fixedPaths as fp2
result = (fp2 is fp, antes == (fp.nombreCarpetaPlugins, fp.DirectorioImagenes),
          fp.nombreCarpetaPlugins)
''', UTF8)
        self.assertEqual(r, (True, True, 'Plugins'))

    def test_flag_whose_equality_raises_fails_the_import(self):
        r = import_failure(self, '''
import __builtin__
class Roto(object):
    def __eq__(self, otro):
        raise ValueError('sin comparacion')
__builtin__.modoDesarrollador = Roto()''', MODULE, UTF8)
        self.assertEqual((r['type'], r['message']), ('ValueError', 'sin comparacion'))
        self.assertFalse(r['in_sys_modules'])
        self.assertIn('init Quillmar.fixedPaths', r['frames'])

    def test_flag_whose_truth_raises_fails_the_import(self):
        r = import_failure(self, '''
import __builtin__
class Dudoso(object):
    def __nonzero__(self):
        raise RuntimeError('sin verdad')
class Flag(object):
    def __eq__(self, otro):
        return Dudoso()
__builtin__.modoDesarrollador = Flag()''', MODULE, UTF8)
        self.assertEqual((r['type'], r['message']), ('RuntimeError', 'sin verdad'))


class Directories(unittest.TestCase):

    def test_values_bound(self):
        r = load(self, '''
import dirFinder
dirFinder.Directorio = u'/apps/host' ''')
        self.assertEqual(r['tipoLetra'], u'Verdana')
        self.assertIs(type(r['tipoLetra']), unicode)
        self.assertEqual(r['Directorio'], u'/apps/host')
        self.assertTrue(r['os_is_os'])
        self.assertEqual(r['dirFinder_name'], 'dirFinder')

    # Directorio as the host gives it -> DirectorioImagenes (posix joins here).
    JOIN_CASES = [
        (u'/apps/host', u'/apps/host/Plugins/Quillmar/imagenes'),
        ('/apps/host', u'/apps/host/Plugins/Quillmar/imagenes'),
        ('/apps/host/', u'/apps/host/Plugins/Quillmar/imagenes'),
        (u'/apps/host/', u'/apps/host/Plugins/Quillmar/imagenes'),
        ('', u'Plugins/Quillmar/imagenes'),
        (u'/opt/Energ\xeda', u'/opt/Energ\xeda/Plugins/Quillmar/imagenes'),
        # A byte path holding non-ASCII bytes in the file-system encoding.
        ('/opt/Energ\xc3\xada', u'/opt/Energ\xeda/Plugins/Quillmar/imagenes'),
        ('/opt/Energ\xc3\xada/', u'/opt/Energ\xeda/Plugins/Quillmar/imagenes'),
    ]

    def test_image_directory(self):
        for directorio, esperado in self.JOIN_CASES:
            r = load(self, 'import dirFinder\ndirFinder.Directorio = %r' % (directorio,))
            self.assertEqual(r['DirectorioImagenes'], esperado, repr(directorio))
            self.assertIs(type(r['DirectorioImagenes']), unicode, repr(directorio))
            # The base directory stays as the host gave it.
            self.assertEqual(r['Directorio'], directorio)
            self.assertIs(type(r['Directorio']), type(directorio))

    def test_developer_folder_in_image_directory(self):
        r = load(self, '''
__builtin__.modoDesarrollador = True
import dirFinder
dirFinder.Directorio = '/apps/host' ''')
        self.assertEqual(r['DirectorioImagenes'], u'/apps/host/Plugins_Quillmars/Quillmar/imagenes')

    def test_base_directory_from_the_call(self):
        # Whatever BuscaDirFinder returns is used as is, also a non-text.
        r = run_fresh(self, '''
import dirFinder
llamadas = []
class Resultado(object):
    Directorio = u'/desde/llamada'
def busca(*args, **kw):
    llamadas.append((args, kw))
    return Resultado()
dirFinder.BuscaDirFinder = busca
import Quillmar.fixedPaths as fp
result = (llamadas, fp.Directorio, fp.DirectorioImagenes)
''', UTF8)
        self.assertEqual(r, ([((), {})], u'/desde/llamada', u'/desde/llamada/Plugins/Quillmar/imagenes'))

    def test_sibling_module_shadows_top_level_dirFinder(self):
        # The host's module is imported as a plain import in the package:
        # a module of the package with that name comes first.
        r = run_fresh(self, '''
import sys, types
import Quillmar
sombra = types.ModuleType('Quillmar.dirFinder')
class R(object):
    Directorio = u'/sombra'
sombra.BuscaDirFinder = lambda: R()
sys.modules['Quillmar.dirFinder'] = sombra
import Quillmar.fixedPaths as fp
result = (fp.dirFinder.__name__, fp.Directorio)
''', UTF8)
        self.assertEqual(r, ('Quillmar.dirFinder', u'/sombra'))


class GlobalsReadBack(unittest.TestCase):
    """Each statement reads the names it uses back from the module when it
    runs: what the host's code changes on the half-loaded module between two
    statements is what the later statement sees."""

    # Finds the module being loaded from inside a host call.
    _AQUI = '''
import sys, __builtin__
import dirFinder
dirFinder.Directorio = '/apps/host'
def modulo():
    return sys.modules['Quillmar.fixedPaths']
def nombres():
    return sorted(k for k in vars(modulo()) if not k.startswith('__'))
'''

    CASES = [
        # what the host does while the module loads, expected result
        ('names bound when the host is asked for its directory', '''
visto = []
busca = dirFinder.BuscaDirFinder
def espia():
    visto.append(nombres())
    return busca()
dirFinder.BuscaDirFinder = espia
import Quillmar.fixedPaths
result = visto
''', [['dirFinder', 'modoDesarrollador', 'nombreCarpetaPlugins', 'os', 'tipoLetra']]),
        ('names bound when the flag is compared', '''
visto = []
class Flag(object):
    def __eq__(self, otro):
        visto.append(nombres())
        return True
__builtin__.modoDesarrollador = Flag()
import Quillmar.fixedPaths
result = visto
''', [['dirFinder', 'os']]),
        ('dirFinder rebound before the directory is asked for', '''
class Otro(object):
    class R(object):
        Directorio = u'/otro'
    BuscaDirFinder = staticmethod(lambda: Otro.R())
class Flag(object):
    def __eq__(self, otro):
        modulo().dirFinder = Otro
        return True
__builtin__.modoDesarrollador = Flag()
import Quillmar.fixedPaths as fp
result = (fp.Directorio, fp.DirectorioImagenes)
''', (u'/otro', u'/otro/Plugins/Quillmar/imagenes')),
        ('folder name and os rebound before the join', '''
class R(object):
    Directorio = u'/base'
class OsFalso(object):
    class path(object):
        @staticmethod
        def join(*piezas):
            return piezas
def busca():
    modulo().nombreCarpetaPlugins = 'Otra'
    modulo().os = OsFalso
    return R()
dirFinder.BuscaDirFinder = busca
import Quillmar.fixedPaths as fp
result = fp.DirectorioImagenes
''', (u'/base', 'Otra', u'Quillmar', 'imagenes')),
    ]

    def test_cases(self):
        for nombre, codigo, esperado in self.CASES:
            r = run_fresh(self, self._AQUI + codigo, UTF8)
            self.assertEqual(r, esperado, nombre)

    def test_join_pieces_and_their_kinds(self):
        # Directorio, the folder name (byte text), u"Quillmar", "imagenes".
        r = run_fresh(self, '''
import os.path
import dirFinder
dirFinder.Directorio = '/apps/host'
piezas = []
_join = os.path.join
def join(*args):
    piezas.append([(a, type(a).__name__) for a in args])
    return _join(*args)
os.path.join = join
import Quillmar.fixedPaths
result = piezas
''', UTF8)
        self.assertEqual(r, [[('/apps/host', 'str'), ('Plugins', 'str'), (u'Quillmar', 'unicode'),
                              ('imagenes', 'str')]])


class LoadFailures(unittest.TestCase):

    CASES = [
        # setup, exception type, text found in the message
        ("import sys; sys.modules['dirFinder'] = None", 'ImportError', 'dirFinder'),
        ('import dirFinder; del dirFinder.BuscaDirFinder', 'AttributeError', 'BuscaDirFinder'),
        ('import dirFinder\n'
         'def busca():\n'
         '    raise IOError("sin disco")\n'
         'dirFinder.BuscaDirFinder = busca', 'IOError', 'sin disco'),
        ('import dirFinder; dirFinder.BuscaDirFinder = lambda: object()',
         'AttributeError', 'Directorio'),
        ('import dirFinder; dirFinder.Directorio = 42', 'AttributeError', ''),
        # A byte path that the file-system encoding (UTF-8 here) cannot
        # decode is no path of this system: the join fails as it would.
        ("import dirFinder; dirFinder.Directorio = '/opt/Energ\\xeda'",
         'UnicodeDecodeError', ''),
    ]

    def test_failures(self):
        for setup, tipo, texto in self.CASES:
            r = import_failure(self, setup, MODULE, UTF8)
            self.assertIsNotNone(r, setup)
            self.assertEqual(r['type'], tipo, (setup, r))
            self.assertIn(texto, r['message'], setup)
            self.assertFalse(r['in_sys_modules'], setup)
            self.assertIn('init Quillmar.fixedPaths', r['frames'], setup)

    def test_import_works_once_the_host_is_fixed(self):
        r = run_fresh(self, '''
import dirFinder
bueno = dirFinder.BuscaDirFinder
def roto():
    raise IOError('todavia no')
dirFinder.BuscaDirFinder = roto
try:
    import Quillmar.fixedPaths
    primero = 'imported'
except IOError as e:
    primero = str(e)
dirFinder.BuscaDirFinder = bueno
dirFinder.Directorio = '/ya/esta'
import Quillmar.fixedPaths as fp
result = (primero, fp.DirectorioImagenes, fp.modoDesarrollador)
''', UTF8)
        self.assertEqual(r, ('todavia no', u'/ya/esta/Plugins/Quillmar/imagenes', False))


class InThisProcess(unittest.TestCase):
    """One load in the test process itself (so that the memory checker sees
    it), with the staged host stand-ins as they are."""

    def test_load(self):
        import os
        import dirFinder
        import Quillmar.fixedPaths as fp
        base = dirFinder.BuscaDirFinder().Directorio
        self.assertEqual(fp.Directorio, base)
        self.assertEqual(fp.DirectorioImagenes,
                         os.path.join(base.decode(sys.getfilesystemencoding()) if isinstance(base, str) else base,
                                      fp.nombreCarpetaPlugins, u'Quillmar', 'imagenes'))
        self.assertIs(type(fp.DirectorioImagenes), unicode)


if __name__ == '__main__':
    unittest.main()
