# -*- coding: utf-8 -*-
"""What materialsStore and the two server links do while they load, each in
a fresh interpreter."""
import unittest

from support import fresh

STORE = "Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore"


def load_store(directorio_doc, windows=True, extra=""):
    """Code that sets the finder's documents directory (and the host's path
    rules when `windows`), imports the store and prints its values."""
    return """
        import os, sys, ntpath
        if %(windows)r:
            os.path = ntpath
        import dirFinder
        dirFinder.DirectorioDoc = %(doc)r
        calls = []
        original = dirFinder.BuscaDirFinder
        def counting():
            calls.append(1)
            return original()
        dirFinder.BuscaDirFinder = counting
        %(extra)s
        from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as m
        print repr((m.DirectorioBD, m.ruta, m.DirectorioBBDD, m.rutaBaseDatos, len(calls)))
    """ % {"windows": windows, "doc": directorio_doc, "extra": extra}


class StoreLoadTest(unittest.TestCase):
    def values(self, doc, windows=True):
        out = fresh.check(self, load_store(doc, windows))
        return eval(out.strip().splitlines()[-1])

    def test_database_paths(self):
        cases = [
            (u"C:\\Usuarios\\ana\\Documentos", u"C:\\Usuarios\\ana\\Documentos\\bbdd.dat",
             u"C:\\Usuarios\\ana\\Documentos\\bbdd.dat"),
            ("C:\\Docs", "C:\\Docs\\bbdd.dat", "C:\\Docs\\bbdd.dat"),
            # A directory ending in a separator: the plain concatenation
            # doubles it, the join does not.
            (u"C:\\Docs\\", u"C:\\Docs\\\\bbdd.dat", u"C:\\Docs\\bbdd.dat"),
            ("C:/Docs/", "C:/Docs/\\bbdd.dat", "C:/Docs/bbdd.dat"),
            ("C:", "C:\\bbdd.dat", "C:bbdd.dat"),
            ("", "\\bbdd.dat", "bbdd.dat"),
            (u"D:\\Documentos de Jos\xe9", u"D:\\Documentos de Jos\xe9\\bbdd.dat",
             u"D:\\Documentos de Jos\xe9\\bbdd.dat"),
        ]
        for doc, ruta, ruta_base in cases:
            got = self.values(doc)
            self.assertEqual(got, (doc, ruta, doc, ruta_base, 2), doc)
            for value in got[:4]:
                self.assertIs(type(value), type(doc))

    def test_platform_join(self):
        got = self.values("/home/ana/docs", windows=False)
        self.assertEqual(got, ("/home/ana/docs", "/home/ana/docs\\bbdd.dat", "/home/ana/docs",
                               "/home/ana/docs/bbdd.dat", 2))

    def test_load_failures(self):
        cases = [
            ("finder raises", "dirFinder.BuscaDirFinder = lambda: 1 / 0", "ZeroDivisionError"),
            ("no DirectorioDoc", "dirFinder.BuscaDirFinder = lambda: object()", "AttributeError"),
            ("not text", "dirFinder.DirectorioDoc = 5", "TypeError"),
            ("no finder module", "sys.modules['dirFinder'] = None", "ImportError"),
            ("no json", "sys.modules['json'] = None", "ImportError"),
        ]
        for label, extra, kind in cases:
            code = load_store("C:\\Docs", extra=extra) + """
        """
            code = code.replace("from Quillmar", "try:\n            from Quillmar")
            code = code.replace("        print repr((m.DirectorioBD", """
        except Exception as e:
            import traceback
            entries = traceback.extract_tb(sys.exc_info()[2])
            print type(e).__name__, %r in sys.modules, "init %s" in [x[2] for x in entries]
            raise SystemExit(0)
        print repr((m.DirectorioBD""" % (STORE, STORE))
            out = fresh.check(self, code)
            last = out.strip().splitlines()[-1]
            self.assertEqual(last, "%s False True" % kind, label)

    def test_namespace_and_order(self):
        out = fresh.check(self, """
            import sys
            before = set(sys.modules)
            from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as m
            names = sorted(k for k in vars(m) if not k.startswith('__'))
            print names
            print m.dirFinder.__name__, m.os.__name__, m.pickle.__name__, m.urllib2.__name__, m.json.__name__
            print [f for f in names if callable(getattr(m, f)) and getattr(getattr(m, f), '__module__', '') == m.__name__]
        """)
        lines = out.strip().splitlines()
        self.assertEqual(eval(lines[0]), sorted([
            "DirectorioBBDD", "DirectorioBD", "OnComprobarVersionBDActual", "cargarElementosBD",
            "descargaDatosDelServidor", "dirFinder", "eliminarTodosElementosConPalabra",
            "eliminarTodosElementosDeGrupo", "extraeInformacionJsonDB", "guardaInformacionJsonDB", "json",
            "os", "pickle", "ruta", "rutaBaseDatos", "urllib2"]))
        self.assertEqual(lines[1], "dirFinder os pickle urllib2 json")


IMPORT_ORDER = """
    import sys
    seen = []

    class Recorder(object):
        def find_module(self, name, path=None):
            seen.append(name)

    sys.meta_path.insert(0, Recorder())
    import %(dotted)s
    package = %(dotted)r.rsplit(".", 1)[0] + "."
    # Each import is first tried in the module's own package.
    print [n[len(package):] for n in seen if n.startswith(package) and n != %(dotted)r]
"""


class ImportOrderTest(unittest.TestCase):
    def test_modules_imported_in_order_package_first(self):
        cases = [
            (STORE, ["dirFinder", "os", "pickle", "urllib2", "json"]),
            ("Quillmar.librerias.recordKit_v124.serverLink", ["json", "logging", "urllib2"]),
            ("Quillmar.serverLink", ["json", "logging", "urllib2"]),
        ]
        for dotted, expected in cases:
            out = fresh.check(self, IMPORT_ORDER % {"dotted": dotted})
            self.assertEqual(eval(out.strip().splitlines()[-1]), expected, dotted)


class ServerLinkLoadTest(unittest.TestCase):
    def test_namespaces(self):
        out = fresh.check(self, """
            from Quillmar.librerias.recordKit_v124 import serverLink as k
            from Quillmar import serverLink as r
            for m in (k, r):
                print sorted(n for n in vars(m) if not n.startswith('__'))
                print m.json.__name__, m.logging.__name__, m.urllib2.__name__
        """)
        lines = out.strip().splitlines()
        self.assertEqual(eval(lines[0]), ["OnComprobarVersionActual", "comprobarVersionActualComplemento",
                                          "descargaDatosEnJSONDelServidor", "json", "logging", "urllib2"])
        self.assertEqual(eval(lines[2]), ["comprobarVersionActualComplemento", "json", "logging", "urllib2"])
        self.assertEqual(lines[1], "json logging urllib2")
        self.assertEqual(lines[3], "json logging urllib2")

    def test_missing_module_fails_the_import(self):
        for dotted in ("Quillmar.librerias.recordKit_v124.serverLink", "Quillmar.serverLink"):
            for missing in ("json", "logging", "urllib2"):
                out = fresh.check(self, """
                    import sys
                    sys.modules[%r] = None
                    try:
                        __import__(%r)
                    except ImportError as e:
                        print 'ImportError', %r in sys.modules
                """ % (missing, dotted, dotted))
                self.assertEqual(out.strip(), "ImportError False", (dotted, missing))


if __name__ == "__main__":
    unittest.main()
