# -*- coding: utf-8 -*-
"""The stand-in of the host's record framework: the behaviours that the
add-on's record classes rely on."""
import unittest

from Quillmar.librerias.recordKit_v124 import models as rk


def nueva_clase(nombre='Registro', base=rk.Model, **extra):
    atributos = dict(
        objects=rk.Manager(),
        nombre=rk.CharField(verbose_name=u'Nombre', default=u'sin nombre'),
        valor=rk.FloatField(verbose_name=u'Valor', min=0.0, max=1.0),
        activo=rk.BooleanField(default=False),
        tipo=rk.ChoiceField(choices=[u'a', u'b'], default=u'a'),
    )
    atributos.update(extra)
    return type(base)(nombre, (base,), atributos)


class Fields(unittest.TestCase):

    def test_keywords_kept_and_creation_order(self):
        K = nueva_clase()
        self.assertEqual([c.name for c in K._fields], ['nombre', 'valor', 'activo', 'tipo'])
        self.assertEqual(K.valor.kwargs, {'verbose_name': u'Valor', 'min': 0.0, 'max': 1.0})
        self.assertEqual((K.valor.min, K.valor.max, K.valor.default), (0.0, 1.0, None))
        self.assertEqual(K.tipo.choices, [u'a', u'b'])
        self.assertIs(K.nombre.model, K)

    def test_every_field_class(self):
        clases = [rk.CharField, rk.FloatField, rk.BooleanField, rk.DateField, rk.ChoiceField,
                  rk.ListField, rk.OneToOneField, rk.ForeignKey]
        campos = [c(verbose_name=u'x%d' % i) for i, c in enumerate(clases)]
        self.assertEqual([c.creation_counter for c in campos], sorted(c.creation_counter for c in campos))
        Destino = nueva_clase('Destino')
        uno = rk.OneToOneField(Destino, related_name='origen', verbose_name=u'uno')
        self.assertIs(uno.to, Destino)
        self.assertEqual(uno.related_name, 'origen')
        muchos = rk.ForeignKey(to=Destino, related_name='origenes')
        self.assertIs(muchos.to, Destino)

    def test_defaults_and_assignment(self):
        K = nueva_clase()
        r = K()
        self.assertEqual((r.nombre, r.valor, r.activo, r.tipo), (u'sin nombre', None, False, u'a'))
        r.valor = 7.5   # limits and choices are not enforced
        r.tipo = u'z'
        self.assertEqual((r.valor, r.tipo), (7.5, u'z'))
        s = K(nombre=u'con nombre', valor=0.5)
        self.assertEqual((s.nombre, s.valor), (u'con nombre', 0.5))
        self.assertRaises(TypeError, K, desconocido=1)

    def test_inherited_fields(self):
        Base = nueva_clase('Base')
        Hija = type(Base)('Hija', (Base,), {'extra': rk.ListField(default=[])})
        self.assertEqual([c.name for c in Hija._fields], ['nombre', 'valor', 'activo', 'tipo', 'extra'])
        SinManager = type(Base)('SinManager', (Base,), {})
        self.assertIsNot(SinManager.objects, Base.objects)
        self.assertIs(SinManager.objects.model, SinManager)


class Managers(unittest.TestCase):

    def test_registration_and_queries(self):
        K = nueva_clase()
        a, b, c = K(nombre=u'a', valor=0.1), K(nombre=u'b', valor=0.2), K(nombre=u'c', valor=0.1)
        todos = K.objects.all()
        self.assertEqual(todos, [a, b, c])
        todos.pop()
        self.assertEqual(len(K.objects.all()), 3)
        self.assertEqual(K.objects.filter(valor=0.1), [a, c])
        self.assertEqual(K.objects.filter(valor=0.1, nombre='c'), [c])
        self.assertEqual(K.objects.filter(valor=0.9), [])
        self.assertIs(K.objects.get(nombre=u'b'), b)
        self.assertRaises(rk.DoesNotExist, K.objects.get, nombre=u'z')
        self.assertRaises(rk.MultipleObjectsReturned, K.objects.get, valor=0.1)
        # Each class keeps its own records.
        Otra = nueva_clase('Otra')
        self.assertEqual(Otra.objects.all(), [])


if __name__ == '__main__':
    unittest.main()
