# -*- coding: utf-8 -*-
"""Loading the CAE action records module: its imports in order, what a
missing module or name does, what a failing class statement does, and the
values taken once while it loads.  Each load runs in a fresh interpreter."""
import json
import os
import shutil
import tempfile
import unittest

from support import fresh

import modelskit as kit

MODULE = kit.MODULE

# The import statements in order: (module, names), names None for `import x`.
IMPORTS = [
    ("json", None),
    ("Quillmar.librerias.interfazTrd_v3200.caes.serverLink", ["postCreacionActuacionCae"]),
    ("Quillmar.librerias.interfazTrd_v3200.caes.zoneCoefficients", ["coeficienteGgradosHora"]),
    ("Quillmar.librerias.interfazTrd_v3200.models", ["ConjuntoMedidaMejora", "Proyecto"]),
    ("Quillmar.librerias.recordKit_v124.models",
     ["Model", "Manager", "FloatField", "CharField", "ListField", "OneToOneField", "ForeignKey",
      "BooleanField", "ChoiceField", "DateField"]),
    ("docPress.pdf", ["caePDF_ficha_Res020_rehabilitacionEnvolventeTermicaFinal",
                      "caePDF_ficha_Res070_envolvente_renovacionHuecos",
                      "caePDF_ficha_Res030_instalacion_termicaConSolarTermica",
                      "caePDF_ficha_Res010_envolvente_reformaMas25",
                      "caePDF_ficha_Res080_rehabilitacionProfunda"]),
    ("datetime", None),
    ("reportlab.platypus", ["Paragraph", "Table", "TableStyle", "Spacer"]),
    ("reportlab.lib.styles", ["getSampleStyleSheet"]),
    ("reportlab.lib.units", ["cm"]),
    ("reportlab.lib", ["colors"]),
    ("reportlab.pdfbase", ["pdfmetrics"]),
    ("reportlab.pdfbase.ttfonts", ["TTFont"]),
    ("reportlab.platypus", ["Paragraph", "Spacer", "Table"]),
    ("reportlab.lib.styles", ["getSampleStyleSheet", "ParagraphStyle"]),
    ("sys", None),
    ("reportlab.platypus", ["Preformatted"]),
    ("reportlab.lib.styles", ["ParagraphStyle"]),
    ("Quillmar.librerias.interfazTrd_v3200.caes.idChecks",
     ["comprobacionCIF", "comprobacionLetraNIE", "comprobacionLetraDNI"]),
]

# Runs the prelude, imports the module and prints what happened as JSON.
LOAD = """
import json, sys, traceback
%s
try:
    import Quillmar.librerias.interfazTrd_v3200.caes.models as M
except BaseException as e:
    tb = traceback.extract_tb(sys.exc_info()[2])
    print json.dumps({"error": type(e).__name__, "message": unicode(e),
                      "entries": [t[2] for t in tb], "loaded": %r in sys.modules})
else:
    print json.dumps({"error": None, "perfil": M.perfilConsulta})
"""


def load(testcase, prelude="", env=None):
    out = fresh.check(testcase, LOAD % (prelude, MODULE), env=env)
    return json.loads(out.strip().splitlines()[-1])


class ImportOrder(unittest.TestCase):

    def test_imports_run_in_order_with_their_names(self):
        out = fresh.check(self, """
import __builtin__, json
real = __builtin__.__import__
seen = []
def spy(name, globals=None, locals=None, fromlist=None, level=-1):
    if globals and globals.get('__name__') == %r:
        seen.append([name, list(fromlist) if fromlist else None])
    return real(name, globals, locals, fromlist, level)
__builtin__.__import__ = spy
import Quillmar.librerias.interfazTrd_v3200.caes.models
__builtin__.__import__ = real
print json.dumps(seen)
""" % MODULE)
        seen = json.loads(out.strip().splitlines()[-1])
        # The first import of each statement is the statement's own; later ones
        # (from the layer or the settings reader) are not statements.
        self.assertEqual(seen[:len(IMPORTS)], [[m, n] for m, n in IMPORTS])

    def test_every_imported_name_is_bound_to_its_object(self):
        import importlib
        from Quillmar.librerias.interfazTrd_v3200.caes import models as M
        for module, names in IMPORTS:
            if names is None:
                self.assertIs(getattr(M, module), importlib.import_module(module))
                continue
            source = importlib.import_module(module)
            for n in names:
                self.assertIs(getattr(M, n), getattr(source, n), n)


class FailedImports(unittest.TestCase):

    def test_a_missing_module_or_name_fails_the_import(self):
        cases = [
            # (what is missing, prelude, error, message)
            ("json", "sys.modules['json'] = None", "ImportError", "No module named json"),
            ("server call", "import Quillmar.librerias.interfazTrd_v3200.caes.serverLink as s; "
             "del s.postCreacionActuacionCae", "ImportError", "cannot import name postCreacionActuacionCae"),
            ("zone coefficients", "sys.modules['Quillmar.librerias.interfazTrd_v3200.caes.zoneCoefficients'] = None",
             "ImportError", "No module named zoneCoefficients"),
            ("host project", "import Quillmar.librerias.interfazTrd_v3200.models as h; del h.Proyecto",
             "ImportError", "cannot import name Proyecto"),
            ("unused ListField", "import Quillmar.librerias.recordKit_v124.models as r; del r.ListField",
             "ImportError", "cannot import name ListField"),
            ("unused PDF function", "import docPress.pdf as p; del p.caePDF_ficha_Res080_rehabilitacionProfunda",
             "ImportError", "cannot import name caePDF_ficha_Res080_rehabilitacionProfunda"),
            ("PDF package", "sys.modules['docPress'] = None", "ImportError", "No module named docPress.pdf"),
            ("PDF toolkit", "sys.modules['reportlab'] = None", "ImportError", "No module named reportlab.platypus"),
            ("late toolkit name", "import reportlab.platypus as p; del p.Preformatted",
             "ImportError", "cannot import name Preformatted"),
            ("TrueType fonts", "import reportlab.pdfbase.ttfonts as t; del t.TTFont",
             "ImportError", "cannot import name TTFont"),
            ("last identity check", "import Quillmar.librerias.interfazTrd_v3200.caes.idChecks as i; "
             "del i.comprobacionLetraDNI", "ImportError", "cannot import name comprobacionLetraDNI"),
        ]
        for label, prelude, error, message in cases:
            got = load(self, prelude)
            self.assertEqual((got["error"], got["message"]), (error, message), label)
            self.assertFalse(got["loaded"], label)
            self.assertEqual(got["entries"][-1], "init " + MODULE, label)

    def test_a_failing_class_statement_fails_the_import(self):
        cases = [
            ("no datetime class", "import datetime; datetime.datetime = None", "AttributeError"),
            ("manager raises",
             "import Quillmar.librerias.recordKit_v124.models as r\n"
             "class Bad(r.Manager):\n"
             "    def __init__(self): raise ValueError('manager')\n"
             "r.Manager = Bad", "ValueError"),
            ("keyword rejected",
             "import Quillmar.librerias.recordKit_v124.models as r\n"
             "Base = r.CharField\n"
             "class Strict(Base):\n"
             "    def __init__(self, **kw):\n"
             "        if 'is_email' in kw: raise TypeError('is_email')\n"
             "        Base.__init__(self, **kw)\n"
             "r.CharField = Strict", "TypeError"),
            ("sheet base rejected",
             "import Quillmar.librerias.recordKit_v124.models as r\n"
             "class Meta(r.ModelBase):\n"
             "    def __new__(m, name, bases, ns):\n"
             "        if name == 'Ficha_Ter100_instalacion_bombaDeCalor': raise RuntimeError(name)\n"
             "        return r.ModelBase.__new__(m, name, bases, ns)\n"
             "r.Model.__class__ = Meta", "RuntimeError"),
        ]
        for label, prelude, error in cases:
            got = load(self, prelude)
            self.assertEqual(got["error"], error, (label, got))
            self.assertFalse(got["loaded"], label)
            # The entry of the module's initialisation, then the frames of the
            # code that raised.
            self.assertIn("init " + MODULE, got["entries"], label)


class Settings(unittest.TestCase):

    def test_the_default_profile_is_read_and_a_missing_one_does_not_fail(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        no_key = os.path.join(folder, "ajustes_sin_perfil.ini")
        cases = [
            ("test file", kit.SETTINGS_FILE, json.dumps(kit.PROFILE)),
            ("no such file", os.path.join(folder, "no_existe.ini"), None),
            ("no key", no_key, None),
        ]
        with open(no_key, "w") as f:
            f.write("[caes]\nusuarioConsulta = usuarioConsulta\n")
        for label, path, expected in cases:
            got = load(self, env={"QUILLMAR_SETTINGS": path})
            self.assertEqual(got["error"], None, label)
            if expected is None:
                self.assertEqual(got["perfil"], None, label)
            else:
                self.assertEqual(json.loads(got["perfil"]), json.loads(expected), label)


class ValuesTakenAtLoad(unittest.TestCase):

    def test_date_defaults_are_the_load_time_and_shared(self):
        out = fresh.check(self, """
import datetime, time
calls = []
real = datetime.datetime
class Clock(real):
    @classmethod
    def today(cls):
        calls.append(1)
        return real(2023, 9, 18, 9, 5, len(calls))
datetime.datetime = Clock
import Quillmar.librerias.interfazTrd_v3200.caes.models as M
datetime.datetime = real
a = M.Actuacion()
b = M.Actuacion()
print len(calls), a.fechaInicio, a.fechaFin, b.fechaInicio == a.fechaInicio, type(a.fechaInicio).__name__
""")
        self.assertEqual(out.split(), ["2", "2023-09-18", "09:05:01", "2023-09-18", "09:05:02", "True", "datetime"])


if __name__ == "__main__":
    unittest.main()
