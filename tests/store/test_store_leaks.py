# -*- coding: utf-8 -*-
"""Leak checks of the store's record and file functions on their success and
failure paths."""
import os
import shutil
import tempfile
import unittest

from storekit import make_class, DATABASES
from support.leakcheck import assert_no_leak

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store


class RecordLeaksTest(unittest.TestCase):
    def setUp(self):
        DATABASES.clear()

    def test_loading(self):
        cls = make_class("Otro")
        Material = make_class("Material")
        kwargs = {"grupo": u"g\u2206"}
        text = u"\ufeff\u2206T CO\u2082"

        def load():
            del cls.objects._registros[:], cls.received[:], cls.log[:]
            store.cargarElementosBD(cls, [{"pk": 1, "fields": {"nombre": text, "descripcion": "b"}},
                                          {"nombre": u"plano"}], kwargs)

        def load_special():
            del Material.objects._registros[:], Material.received[:], Material.log[:]
            store.cargarElementosBD(Material, [{"fields": {"imagen": "a/b.png", "nombre": text}}])

        def fail_mid_list():
            del cls.objects._registros[:], cls.received[:], cls.log[:]
            store.cargarElementosBD(cls, [{"pk": 1, "fields": {"nombre": text}}, {"fields": {}}])

        def fail_first():
            store.cargarElementosBD()

        assert_no_leak(self, load, watch=(cls, kwargs, text))
        assert_no_leak(self, load_special, watch=(Material, text))
        assert_no_leak(self, fail_mid_list, watch=(cls, text), expect=KeyError)
        assert_no_leak(self, fail_first, expect=AttributeError)

    def test_deletion(self):
        Grupo = make_class("GrupoMaterial")
        Miembro = make_class("Material")
        Otro = make_class("Otro")
        word = u"lana"

        def by_group():
            del Grupo.objects._registros[:], Miembro.objects._registros[:]
            del Grupo.log[:], Miembro.log[:], Grupo.received[:], Miembro.received[:]
            g = Grupo(nombre=u"G")
            Miembro(nombre=u"a", grupo=g)
            Miembro(nombre=u"b", grupo=g)
            store.eliminarTodosElementosDeGrupo(u"G", Grupo, Miembro)

        def by_word():
            del Otro.objects._registros[:], Otro.log[:], Otro.received[:]
            Otro(nombre=u"a", descripcion=u"con lana")
            Otro(nombre=u"b", descripcion=u"sin")
            store.eliminarTodosElementosConPalabra(word, Otro, "descripcion")

        def group_missing():
            del Grupo.log[:]
            store.eliminarTodosElementosDeGrupo(u"nadie", Grupo, Miembro)

        def word_on_none():
            del Otro.objects._registros[:], Otro.log[:], Otro.received[:]
            Otro(nombre=u"a", descripcion=None)
            store.eliminarTodosElementosConPalabra(word, Otro, "descripcion")

        assert_no_leak(self, by_group, watch=(Grupo, Miembro))
        assert_no_leak(self, by_word, watch=(Otro, word))
        from Quillmar.librerias.recordKit_v124 import models
        assert_no_leak(self, group_missing, watch=(Grupo,), expect=models.DoesNotExist)
        assert_no_leak(self, word_on_none, watch=(Otro, word), expect=TypeError)
        assert_no_leak(self, lambda: store.eliminarTodosElementosConPalabra(u"", Otro, "x"), watch=(Otro,))

        def word_attribute_not_text():
            del Otro.objects._registros[:], Otro.log[:], Otro.received[:]
            Otro(nombre=u"a", descripcion=u"lana")
            store.eliminarTodosElementosConPalabra(word, Otro, 5)

        assert_no_leak(self, word_attribute_not_text, watch=(Otro, word), expect=TypeError)


class FileLeaksTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qmleak")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_files(self):
        data = [{u"nombre": u"Lana", u"lambda": 0.035}, (1, 2), u"\xf1"]
        name = u"materiales"
        directory = self.dir
        assert_no_leak(self, lambda: store.guardaInformacionJsonDB(directory, name, data),
                       watch=(data, name, directory))
        assert_no_leak(self, lambda: store.extraeInformacionJsonDB(directory, name), watch=(name, directory))
        assert_no_leak(self, lambda: store.extraeInformacionJsonDB(directory, u"nunca"), expect=IOError,
                       watch=(directory,))
        assert_no_leak(self, lambda: store.guardaInformacionJsonDB(directory, u"../x", data), expect=ValueError,
                       watch=(data, directory))
        assert_no_leak(self, lambda: store.guardaInformacionJsonDB(directory, u"malo", [os]),
                       expect=Exception, watch=(directory,))
        with open(os.path.join(self.dir, "bd", "codigo"), "wb") as f:
            f.write("cos\nsystem\n(S'true'\ntR.")
        import pickle
        assert_no_leak(self, lambda: store.extraeInformacionJsonDB(directory, "codigo"),
                       expect=pickle.UnpicklingError, watch=(directory,))


if __name__ == "__main__":
    unittest.main()
