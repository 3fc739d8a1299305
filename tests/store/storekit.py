# -*- coding: utf-8 -*-
"""Record classes with table operations, as the host passes them to the
store's functions, over an in-memory "database": a dictionary from database
path to {class name: [rows]}, each row a dictionary of field values.

`make_class(name, fields)` makes a new record class of the record framework
(stand-in) named `name`, with the given fields, its own manager, and a log of
the table operations that it was asked for (`cls.log`), so that every test
works on classes of its own.
"""
import json
import os
import shutil
import tempfile
import unittest

from support import fresh

from Quillmar.librerias.recordKit_v124 import models

DATABASES = {}


def table(path, name):
    return DATABASES.setdefault(path, {}).get(name)


class TableRecord(models.Model):
    """Base of the test record classes: the table operations that the store
    uses, logged in call order."""

    rutaBaseDatos = None

    def __init__(self, **values):
        type(self).received.append(values)
        models.Model.__init__(self, **values)

    @classmethod
    def _table(cls):
        return DATABASES.setdefault(cls.rutaBaseDatos, {})

    @classmethod
    def existeTablaSqlite(cls):
        cls.log.append(("existeTablaSqlite", cls.rutaBaseDatos))
        return cls.exists_answer(cls.__name__ in cls._table())

    @classmethod
    def crearTablaSqlite(cls):
        cls.log.append(("crearTablaSqlite", cls.rutaBaseDatos))
        cls._table()[cls.__name__] = []
        return "ignored"

    @classmethod
    def rellenarTablaSqlite(cls):
        cls.log.append(("rellenarTablaSqlite", cls.rutaBaseDatos))
        cls._table()[cls.__name__] = [r.row() for r in cls.objects.all()]
        return "ignored"

    @classmethod
    def cargaTablaDesdeBBDD(cls):
        cls.log.append(("cargaTablaDesdeBBDD", cls.rutaBaseDatos))
        for row in cls._table().get(cls.__name__, []):
            record = cls.__new__(cls)
            record.__dict__.update(row)
            cls.objects._registrar(record)
        return "ignored"

    def borrarInstanciaEnTablaSqlite(self):
        cls = type(self)
        cls.log.append(("borrar", self.nombre, cls.rutaBaseDatos))
        rows = cls._table().get(cls.__name__, [])
        rows[:] = [r for r in rows if r != self.row()]
        cls.objects._registros.remove(self)

    def row(self):
        return dict((k, v) for k, v in self.__dict__.items() if not k.startswith("_"))

    def __repr__(self):
        return "<%s %r>" % (type(self).__name__, getattr(self, "nombre", None))


FIELDS = ("id", "pk", "nombre", "descripcion", "imagen", "grupo", "etiquetas", "conductividad", "codigo")


def make_class(name, fields=FIELDS, exists_answer=bool):
    attrs = dict((f, models.CharField(verbose_name=f)) for f in fields)
    attrs["log"] = []
    attrs["received"] = []
    attrs["exists_answer"] = staticmethod(exists_answer)
    return models.ModelBase(name, (TableRecord,), attrs)


def preload(cls, path, rows):
    """Puts rows in the class's table of the database at `path`."""
    DATABASES.setdefault(path, {})[cls.__name__] = [dict(r) for r in rows]


class DataFolderCase(unittest.TestCase):
    """A test with an add-on folder of its own under a temporary folder,
    holding the data folder `bd`; `write` puts raw bytes into a data file."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qmstore")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "bd"))

    def write(self, name, content):
        path = os.path.join(self.dir, "bd", name)
        with open(path, "wb") as f:
            f.write(content)
        return path


def load_in_fresh_interpreter(test, folder, name):
    """Reads the data file `name` of `folder` in a fresh interpreter, every
    warning shown and its address space held to 1 GB over what it has;
    gives (the error's class name or "loaded", its message, the call's
    processor time in seconds, its resident peak's growth in KB, the modules
    it imported)."""
    code = """
        import json, resource, signal, sys, time, warnings
        signal.alarm(30)
        # Each warning shown, as a host that shows them all would.
        warnings.simplefilter("always")
        from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
        modules = set(sys.modules)
        with open("/proc/self/status") as f:
            size_kb = [int(l.split()[1]) for l in f if l.startswith("VmSize:")][0]
        limit = (size_kb + 1024 * 1024) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        # The processor time of the call: what the reader costs, whatever
        # else the machine is running.
        def spent():
            used = resource.getrusage(resource.RUSAGE_SELF)
            return used.ru_utime + used.ru_stime
        start = spent()
        try:
            store.extraeInformacionJsonDB(%r, %r)
            kind, message = "loaded", ""
        except Exception as e:
            kind, message = type(e).__name__, str(e)
        seconds = spent() - start
        grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        print json.dumps([kind, message, seconds, grown, sorted(set(sys.modules) - modules)])
    """ % (folder, name)
    return tuple(json.loads(fresh.check(test, code).strip().splitlines()[-1]))
