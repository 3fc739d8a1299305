# -*- coding: utf-8 -*-
"""eliminarTodosElementosDeGrupo and eliminarTodosElementosConPalabra: the
record classes are pointed at the module's `ruta`, loaded when nothing of
them is in memory, and the chosen records delete themselves."""
import unittest

from storekit import make_class, preload, DATABASES
from Quillmar.librerias.recordKit_v124 import models

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store

RUTA = u"C:\\Docs\\bbdd.dat"


class DeletionCase(unittest.TestCase):
    def setUp(self):
        DATABASES.clear()
        self.saved_ruta = store.ruta
        store.ruta = RUTA

    def tearDown(self):
        store.ruta = self.saved_ruta

    def ops(self, cls):
        return [entry[0] for entry in cls.log]


class GroupDeletionTest(DeletionCase):
    def groups_and_members(self):
        Grupo = make_class("GrupoMaterial")
        Miembro = make_class("Material")
        preload(Grupo, RUTA, [{"nombre": u"Aislantes"}, {"nombre": u"Morteros"}, {"nombre": u"Vac\xedo"}])
        store.eliminarTodosElementosDeGrupo(u"Morteros", Grupo, Miembro)  # loads both classes
        aislantes = Grupo.objects.get(nombre=u"Aislantes")
        morteros = Grupo.objects.get(nombre=u"Morteros")
        del Grupo.log[:], Miembro.log[:]
        for nombre, grupo in [(u"Lana", aislantes), (u"EPS", aislantes), (u"Cal", morteros),
                              (u"XPS", aislantes)]:
            Miembro(nombre=nombre, grupo=grupo)
        Miembro.rellenarTablaSqlite()
        del Miembro.log[:]
        return Grupo, Miembro, aislantes

    def test_members_of_the_group_are_deleted(self):
        Grupo, Miembro, aislantes = self.groups_and_members()
        self.assertIsNone(store.eliminarTodosElementosDeGrupo(u"Aislantes", Grupo, Miembro))
        self.assertEqual(Miembro.log, [("borrar", u"Lana", RUTA), ("borrar", u"EPS", RUTA),
                                       ("borrar", u"XPS", RUTA)])
        self.assertEqual([r.nombre for r in Miembro.objects.all()], [u"Cal"])
        self.assertEqual([r["nombre"] for r in DATABASES[RUTA]["Material"]], [u"Cal"])
        # The group itself stays; nothing was loaded again.
        self.assertEqual(len(Grupo.objects.all()), 3)
        self.assertEqual(Grupo.log, [])
        self.assertEqual(Grupo.rutaBaseDatos, RUTA)
        self.assertEqual(Miembro.rutaBaseDatos, RUTA)

    def test_group_without_members(self):
        Grupo, Miembro, _ = self.groups_and_members()
        self.assertIsNone(store.eliminarTodosElementosDeGrupo(u"Vac\xedo", Grupo, Miembro))
        self.assertEqual(Miembro.log, [])
        self.assertEqual(len(Miembro.objects.all()), 4)

    def test_classes_are_loaded_once_when_empty(self):
        Grupo = make_class("GrupoMaterial")
        Miembro = make_class("Material")
        preload(Grupo, RUTA, [{"nombre": u"Aislantes"}])
        preload(Miembro, RUTA, [{"nombre": u"Lana"}])
        store.eliminarTodosElementosDeGrupo("Aislantes", Grupo, Miembro)
        self.assertEqual(Grupo.log, [("cargaTablaDesdeBBDD", RUTA)])
        self.assertEqual(Miembro.log, [("cargaTablaDesdeBBDD", RUTA)])
        store.eliminarTodosElementosDeGrupo("Aislantes", Grupo, Miembro)
        self.assertEqual(Grupo.log, [("cargaTablaDesdeBBDD", RUTA)])
        self.assertEqual(Miembro.log, [("cargaTablaDesdeBBDD", RUTA)])

    def test_ruta_is_read_at_each_call(self):
        Grupo = make_class("GrupoMaterial")
        Miembro = make_class("Material")
        preload(Grupo, "otra.dat", [{"nombre": u"G"}])
        store.ruta = "otra.dat"
        store.eliminarTodosElementosDeGrupo("G", clasePadre=Grupo, claseHija=Miembro)
        self.assertEqual(Grupo.rutaBaseDatos, "otra.dat")
        self.assertEqual(Miembro.rutaBaseDatos, "otra.dat")
        self.assertEqual(Grupo.log, [("cargaTablaDesdeBBDD", "otra.dat")])

    def test_missing_group_deletes_nothing(self):
        Grupo, Miembro, _ = self.groups_and_members()
        Miembro.rutaBaseDatos = "antes.dat"
        self.assertRaises(models.DoesNotExist, store.eliminarTodosElementosDeGrupo, u"Nadie", Grupo, Miembro)
        self.assertEqual(Miembro.log, [])
        self.assertEqual(Miembro.rutaBaseDatos, "antes.dat")
        self.assertEqual(len(Miembro.objects.all()), 4)
        self.assertEqual(Grupo.rutaBaseDatos, RUTA)

    def test_missing_classes(self):
        Grupo, Miembro, _ = self.groups_and_members()
        self.assertRaises(AttributeError, store.eliminarTodosElementosDeGrupo)
        self.assertRaises(AttributeError, store.eliminarTodosElementosDeGrupo, u"Aislantes", Grupo)
        self.assertEqual(len(Miembro.objects.all()), 4)
        self.assertRaises(TypeError, store.eliminarTodosElementosDeGrupo, u"a", Grupo, Miembro, 1)

    def test_error_while_deleting_keeps_earlier_deletions(self):
        Grupo, Miembro, _ = self.groups_and_members()
        original = Miembro.borrarInstanciaEnTablaSqlite

        def borrar(self):
            if self.nombre == u"EPS":
                raise IOError("tabla bloqueada")
            original(self)

        Miembro.borrarInstanciaEnTablaSqlite = borrar
        self.assertRaises(IOError, store.eliminarTodosElementosDeGrupo, u"Aislantes", Grupo, Miembro)
        self.assertEqual([r.nombre for r in Miembro.objects.all()], [u"EPS", u"Cal", u"XPS"])


class WordDeletionTest(DeletionCase):
    def records(self, values, attribute="descripcion"):
        cls = make_class("Otro")
        for i, v in enumerate(values):
            cls(nombre=u"r%d" % i, **{attribute: v})
        return cls

    def deleted(self, cls):
        return [entry[1] for entry in cls.log if entry[0] == "borrar"]

    def test_which_records_match(self):
        values = [u"Lana mineral", u"lana de roca", "Lana de vidrio", u"Poliestireno", u"LANA",
                  [u"Lana", u"x"], (u"Lana mineral",), u"MW Lana"]
        cases = [
            (u"Lana", [u"r0", u"r2", u"r5", u"r7"]),
            ("Lana", [u"r0", u"r2", u"r5", u"r7"]),
            (u"lana", [u"r1"]),
            (u"Lana mineral", [u"r0", u"r6"]),
            (u"roca", [u"r1"]),
            (u"Vidrio", []),
        ]
        for word, expected in cases:
            cls = self.records(values)
            self.assertIsNone(store.eliminarTodosElementosConPalabra(word, cls, "descripcion"))
            self.assertEqual(self.deleted(cls), expected, word)
            self.assertEqual(cls.rutaBaseDatos, RUTA)
            self.assertNotIn("cargaTablaDesdeBBDD", self.ops(cls))

    def test_empty_word_deletes_nothing(self):
        for word in ("", u""):
            cls = self.records([u"a", u"", "b"])
            self.assertIsNone(store.eliminarTodosElementosConPalabra(word, cls, "descripcion"))
            self.assertEqual(self.deleted(cls), [])
            self.assertEqual(len(cls.objects.all()), 3)
            self.assertEqual(cls.rutaBaseDatos, RUTA)
        cls = self.records([u"a"])
        store.eliminarTodosElementosConPalabra(clasePadre=cls, atributo="descripcion")
        self.assertEqual(self.deleted(cls), [])

    def test_class_loaded_when_nothing_is_in_memory(self):
        cls = make_class("Otro")
        preload(cls, RUTA, [{"nombre": u"a", "descripcion": u"con lana"}, {"nombre": u"b", "descripcion": u"no"}])
        store.eliminarTodosElementosConPalabra(u"lana", cls, u"descripcion")
        self.assertEqual(cls.log, [("cargaTablaDesdeBBDD", RUTA), ("borrar", u"a", RUTA)])
        self.assertEqual(DATABASES[RUTA]["Otro"], [{"nombre": u"b", "descripcion": u"no"}])

    def test_failures_keep_what_was_done(self):
        cases = [
            ("value None", [u"lana", None, u"lana"], u"lana", "descripcion", TypeError, [u"r0"]),
            ("number", [u"lana", 3], u"lana", "descripcion", TypeError, [u"r0"]),
            ("no attribute", [u"lana"], u"lana", "color", AttributeError, []),
            ("attribute name not text", [u"lana"], u"lana", 5, TypeError, []),
            ("non-ASCII byte word", [u"a\xf1o"], u"a\xf1o".encode("utf-8"), "descripcion",
             UnicodeDecodeError, []),
            ("non-ASCII byte value", [u"x", u"a\xf1o".encode("cp1252")], u"a", "descripcion",
             UnicodeDecodeError, []),
        ]
        for label, values, word, attribute, kind, deleted in cases:
            cls = self.records(values)
            self.assertRaises(kind, store.eliminarTodosElementosConPalabra, word, cls, attribute)
            self.assertEqual(self.deleted(cls), deleted, label)
            self.assertEqual(cls.rutaBaseDatos, RUTA)

    def test_attribute_name_fails_as_getattr_fails(self):
        # The attribute is looked up as getattr(record, name) looks it up:
        # same kind of error and same text for a name it cannot use.
        probe = self.records([u"lana"]).objects.all()[0]
        for name in (5, None, 1.5, [u"descripcion"], u"descripci\xf3n", "descripci\xf3n", "no_existe"):
            try:
                getattr(probe, name)
            except Exception as e:
                expected = (type(e), str(e).replace(type(probe).__name__, "Otro"))
            cls = self.records([u"lana"])
            with self.assertRaises(Exception) as ctx:
                store.eliminarTodosElementosConPalabra(u"lana", cls, name)
            self.assertEqual((type(ctx.exception), str(ctx.exception)), expected, repr(name))
            self.assertEqual(self.deleted(cls), [])

    def test_missing_class(self):
        self.assertRaises(AttributeError, store.eliminarTodosElementosConPalabra, u"lana")
        self.assertRaises(AttributeError, store.eliminarTodosElementosConPalabra, u"lana", object(), "x")


if __name__ == "__main__":
    unittest.main()
