# -*- coding: utf-8 -*-
"""cargarElementosBD: record descriptions loaded into the table of a record
class that the caller passes in."""
import ntpath
import os
import unittest

from storekit import make_class, DATABASES

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store

SPECIAL = ("Material", "Compone", "CerramientoBD", "GrupoMaterial")


class WindowsOs(object):
    """The module's `os` with the path rules of the host's platform."""
    path = ntpath


class TableOperationsTest(unittest.TestCase):
    def setUp(self):
        DATABASES.clear()

    def test_table_created_only_when_missing_and_filled_once(self):
        cases = [
            # (table exists?, answer of existeTablaSqlite, lista given, expected log)
            (False, bool, [], ["existeTablaSqlite", "crearTablaSqlite", "rellenarTablaSqlite"]),
            (False, bool, None, ["existeTablaSqlite", "crearTablaSqlite", "rellenarTablaSqlite"]),
            (True, bool, [], ["existeTablaSqlite", "rellenarTablaSqlite"]),
            (True, bool, None, ["existeTablaSqlite", "rellenarTablaSqlite"]),
            # Only the truth of the answer counts.
            (True, lambda e: "si", [], ["existeTablaSqlite", "rellenarTablaSqlite"]),
            (True, lambda e: 0, [], ["existeTablaSqlite", "crearTablaSqlite", "rellenarTablaSqlite"]),
            (True, lambda e: [], [], ["existeTablaSqlite", "crearTablaSqlite", "rellenarTablaSqlite"]),
            (False, lambda e: [0], [], ["existeTablaSqlite", "rellenarTablaSqlite"]),
        ]
        for exists, answer, lista, expected in cases:
            DATABASES.clear()
            cls = make_class("Otro", exists_answer=answer)
            if exists:
                DATABASES[None] = {"Otro": []}
            if lista is None:
                self.assertIsNone(store.cargarElementosBD(cls))
            else:
                self.assertIsNone(store.cargarElementosBD(cls, lista))
            self.assertEqual([op for op, _ in cls.log], expected, (exists, lista))
            self.assertEqual(cls.received, [])

    def test_table_operations_use_the_class_path(self):
        store_ruta = store.ruta
        cls = make_class("Otro")
        cls.rutaBaseDatos = "propia.dat"
        store.cargarElementosBD(cls, [{"nombre": u"a"}])
        self.assertEqual(set(path for _, path in cls.log), set(["propia.dat"]))
        self.assertEqual(cls.rutaBaseDatos, "propia.dat")
        self.assertEqual(store.ruta, store_ruta)
        self.assertEqual(DATABASES["propia.dat"]["Otro"], [{"nombre": u"a"}])

    def test_records_are_written_in_order(self):
        cls = make_class("Otro")
        lista = [{"pk": 1, "fields": {"nombre": u"uno"}}, {"nombre": u"dos"},
                 {"pk": 3, "fields": {"nombre": u"tres"}}]
        store.cargarElementosBD(cls, lista)
        self.assertEqual([r.nombre for r in cls.objects.all()], [u"uno", u"dos", u"tres"])
        self.assertEqual(DATABASES[None]["Otro"],
                         [{"id": 1, "nombre": u"uno"}, {"nombre": u"dos"}, {"id": 3, "nombre": u"tres"}])

    def test_any_iterable(self):
        for lista in [({"nombre": u"a"}, {"nombre": u"b"}), iter([{"nombre": u"a"}, {"nombre": u"b"}]),
                      (e for e in [{"nombre": u"a"}, {"nombre": u"b"}])]:
            cls = make_class("Otro")
            store.cargarElementosBD(cls, lista)
            self.assertEqual([r.nombre for r in cls.objects.all()], [u"a", u"b"])

    def test_keywords(self):
        cls = make_class("Otro")
        store.cargarElementosBD(kwargs={"grupo": "g"}, lista=[{"pk": 2, "fields": {}}], cls=cls)
        self.assertEqual(cls.received, [{"id": 2, "grupo": "g"}])
        self.assertRaises(TypeError, store.cargarElementosBD, cls, [], {}, 4)
        self.assertRaises(TypeError, store.cargarElementosBD, cls, clase=cls)


class FixtureElementsTest(unittest.TestCase):
    def setUp(self):
        DATABASES.clear()

    def test_pk_becomes_id_except_for_the_four_classes(self):
        for name in ("Otro", "Materiales", "material", "GrupoMateriales", "Cerramiento") + SPECIAL:
            cls = make_class(name)
            element = {"pk": 7, "fields": {"nombre": u"Lana", "id": 99}, "model": "x.y"}
            store.cargarElementosBD(cls, [element])
            if name in SPECIAL:
                self.assertEqual(cls.received, [{"nombre": u"Lana", "id": 99}], name)
                self.assertEqual(element["fields"], {"nombre": u"Lana", "id": 99})
            else:
                self.assertEqual(cls.received, [{"nombre": u"Lana", "id": 7}], name)
                # The caller's element is changed in place.
                self.assertEqual(element["fields"], {"nombre": u"Lana", "id": 7})
            self.assertEqual(element["pk"], 7)

    def test_unicode_keys_are_recognised(self):
        cls = make_class("Otro")
        element = {u"pk": 5, u"fields": {u"nombre": u"x"}}
        store.cargarElementosBD(cls, [element])
        self.assertEqual(cls.received, [{u"nombre": u"x", "id": 5}])

    def test_imagen_keeps_its_last_path_component_for_the_four_classes(self):
        cases = [
            (u"C:\\Imagenes\\Grupos\\lana.png", u"lana.png"),
            ("imagenes/grupos/eps.jpg", "eps.jpg"),
            ("D:\\mixta/carpeta\\xps.bmp", "xps.bmp"),
            ("C:pizarra.png", "pizarra.png"),
            (u"solo.png", u"solo.png"),
            ("carpeta\\", ""),
            ("carpeta/", ""),
            (u"", u""),
        ]
        saved = store.os
        store.os = WindowsOs
        try:
            for name in SPECIAL + ("Otro",):
                for imagen, expected in cases:
                    cls = make_class(name)
                    element = {"pk": 1, "fields": {"imagen": imagen}}
                    store.cargarElementosBD(cls, [element])
                    wanted = expected if name in SPECIAL else imagen
                    self.assertEqual(cls.received[0]["imagen"], wanted, (name, imagen))
                    self.assertIs(type(cls.received[0]["imagen"]), type(wanted))
                    self.assertEqual(element["fields"]["imagen"], wanted)
        finally:
            store.os = saved

    def test_imagen_uses_the_platform_path_rules(self):
        cls = make_class("GrupoMaterial")
        store.cargarElementosBD(cls, [{"fields": {"imagen": "a/b/c.png"}}])
        self.assertEqual(cls.received[0]["imagen"], os.path.basename("a/b/c.png"))

    def test_kwargs_reach_fixture_elements_only(self):
        cls = make_class("Otro")
        kwargs = {"grupo": u"Aislantes", "id": 500}
        plain = {"nombre": u"plano", "pk": 9}
        fixture = {"pk": 1, "fields": {"nombre": u"fijo", "grupo": u"otro"}}
        store.cargarElementosBD(cls, [fixture, plain], kwargs)
        self.assertEqual(cls.received, [{"nombre": u"fijo", "grupo": u"Aislantes", "id": 500},
                                        {"nombre": u"plano", "pk": 9}])
        self.assertEqual(kwargs, {"grupo": u"Aislantes", "id": 500})
        self.assertEqual(plain, {"nombre": u"plano", "pk": 9})

    def test_kwargs_replace_imagen_and_are_cleaned(self):
        cls = make_class("Material")
        saved = store.os
        store.os = WindowsOs
        try:
            store.cargarElementosBD(cls, [{"fields": {"imagen": "a\\b.png"}}],
                                    {"imagen": u"x\\y.png", "descripcion": u"\u2206T"})
        finally:
            store.os = saved
        self.assertEqual(cls.received, [{"imagen": u"x\\y.png", "descripcion": u"incrementoT"}])

    def test_text_cleaning(self):
        cases = [
            (u"\u2206T de invierno", u"incrementoT de invierno"),
            (u"CO\u2082 y H\u2082O", u"CO2 y H2O"),
            (u"\ufeffLana mineral", u"Lana mineral"),
            (u"a\ufeffb\ufeff", u"ab"),
            (u"\ufeff\u2206U\u2082", u"incrementoU2"),
            (u"\u2206\u2206", u"incrementoincremento"),
            (u"sin cambios \xf1", u"sin cambios \xf1"),
            (u"", u""),
            # Byte strings, even holding the UTF-8 bytes of these characters,
            # and values of other types stay as they are.
            ("\xe2\x88\x86T CO\xe2\x82\x82 \xef\xbb\xbf", "\xe2\x88\x86T CO\xe2\x82\x82 \xef\xbb\xbf"),
            (0.035, 0.035),
            ([u"\u2206"], [u"\u2206"]),
            (None, None),
        ]
        for value, expected in cases:
            cls = make_class("Otro")
            element = {"pk": 1, "fields": {"descripcion": value}}
            store.cargarElementosBD(cls, [element])
            self.assertEqual(cls.received[0]["descripcion"], expected, repr(value))
            self.assertIs(type(cls.received[0]["descripcion"]), type(expected))
            self.assertEqual(element["fields"]["descripcion"], expected)

    def test_cleaning_leaves_keys_and_unicode_subclasses(self):
        class Texto(unicode):
            pass

        cls = make_class("Otro", fields=("id", u"\u2206T".encode("utf-8"), "descripcion"))
        value = Texto(u"\u2206T")
        fields = {u"\u2206T".encode("utf-8"): u"\u2206", "descripcion": value}
        lista = [{"pk": 1, "fields": fields}]
        store.cargarElementosBD(cls, lista)
        self.assertEqual(cls.received[0][u"\u2206T".encode("utf-8")], u"incremento")
        self.assertIs(cls.received[0]["descripcion"], value)

    def test_plain_elements_pass_unchanged(self):
        cls = make_class("Material")
        plain = {"id": 3, "pk": 4, "nombre": u"\u2206 sin limpiar", "imagen": "C:\\a\\b.png"}
        store.cargarElementosBD(cls, [plain], {"grupo": "g"})
        self.assertEqual(cls.received, [plain])
        self.assertEqual(plain, {"id": 3, "pk": 4, "nombre": u"\u2206 sin limpiar", "imagen": "C:\\a\\b.png"})

    def test_constructor_gets_a_copy(self):
        class Keeping(object):
            pass

        cls = make_class("Otro")
        seen = []
        original_init = cls.__init__

        def init(self, **values):
            seen.append(values)
            values["nombre"] = u"cambiado"
            original_init(self, **values)

        cls.__init__ = init
        fields = {"nombre": u"a"}
        plain = {"nombre": u"b"}
        store.cargarElementosBD(cls, [{"pk": 1, "fields": fields}, plain])
        self.assertEqual(fields, {"nombre": u"a", "id": 1})
        self.assertEqual(plain, {"nombre": u"b"})


class FailuresTest(unittest.TestCase):
    def setUp(self):
        DATABASES.clear()

    def test_default_class_fails_first(self):
        with self.assertRaises(AttributeError) as ctx:
            store.cargarElementosBD()
        self.assertIn("existeTablaSqlite", str(ctx.exception))

    def test_error_mid_list_keeps_what_was_done(self):
        cases = [
            ("fixture without pk", {"fields": {"nombre": u"x"}}, KeyError),
            ("element not a dictionary", [("fields", 1)], AttributeError),
            ("fields not a dictionary", {"pk": 1, "fields": [1, 2]}, TypeError),
            ("unknown field", {"pk": 1, "fields": {"color": u"rojo"}}, TypeError),
            ("plain element, unknown field", {"color": u"rojo"}, TypeError),
            ("element is None", None, AttributeError),
        ]
        for label, bad, kind in cases:
            DATABASES.clear()
            cls = make_class("Otro")
            first = {"pk": 1, "fields": {"nombre": u"\u2206primero"}}
            last = {"pk": 3, "fields": {"nombre": u"ultimo"}}
            self.assertRaises(kind, store.cargarElementosBD, cls, [first, bad, last])
            self.assertEqual([op for op, _ in cls.log], ["existeTablaSqlite", "crearTablaSqlite"], label)
            self.assertEqual([r.nombre for r in cls.objects.all()], [u"incrementoprimero"], label)
            self.assertEqual(first["fields"], {"nombre": u"incrementoprimero", "id": 1})
            self.assertEqual(last["fields"], {"nombre": u"ultimo"})
            # The table created stays, empty.
            self.assertEqual(DATABASES[None]["Otro"], [])

    def test_imagen_that_is_not_text(self):
        cls = make_class("GrupoMaterial")
        self.assertRaises((AttributeError, TypeError), store.cargarElementosBD, cls,
                          [{"fields": {"imagen": 5}}])

    def test_fields_mapping_that_is_not_a_dictionary(self):
        class Campos(object):
            def __init__(self):
                self.d = {}

            def __contains__(self, k):
                return k in self.d

            def __setitem__(self, k, v):
                self.d[k] = v

            def __getitem__(self, k):
                return self.d[k]

            def keys(self):
                return self.d.keys()

        cls = make_class("Otro")
        fields = Campos()
        fields["nombre"] = u"CO\u2082"
        store.cargarElementosBD(cls, [{"pk": 8, "fields": fields}])
        self.assertEqual(cls.received, [{"nombre": u"CO2", "id": 8}])

        class SinClaves(object):
            def __contains__(self, k):
                return False

        self.assertRaises(TypeError, store.cargarElementosBD, cls, [{"pk": 8, "fields": SinClaves()}])

    def test_table_operation_errors_pass(self):
        cls = make_class("Otro")

        def broken(*a):
            raise IOError("base de datos bloqueada")

        cls.rellenarTablaSqlite = classmethod(broken)
        self.assertRaises(IOError, store.cargarElementosBD, cls, [{"nombre": u"a"}])
        self.assertEqual(len(cls.objects.all()), 1)


if __name__ == "__main__":
    unittest.main()
