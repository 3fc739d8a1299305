# -*- coding: utf-8 -*-
"""Every method on elements whose attributes, host operations and tables give hostile
values: each call returns or raises an ordinary exception, and ends."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from retrofit_kit import MIXIN, METODOS, insulationRetrofit


class Raiser(object):
    def __getattr__(self, name):
        raise RuntimeError('attribute ' + name)

    def __eq__(self, other):
        raise RuntimeError('eq')

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__

    def __nonzero__(self):
        raise RuntimeError('truth')

    def __call__(self, *a, **k):
        raise RuntimeError('call')

    def __add__(self, other):
        raise RuntimeError('add')

    __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = __div__ = __rdiv__ = __pow__ = __add__


class Pegajoso(object):
    """A number-like object that every operation keeps, and that is always far from any target."""
    def __add__(self, other):
        return self

    __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = __div__ = __rdiv__ = __pow__ = __add__

    def __abs__(self):
        return self

    def __gt__(self, other):
        return True

    def __le__(self, other):
        return False


HOSTILES = [None, True, 0, -1, 1, 2 ** 1000, float('nan'), float('inf'), -0.0, 1e308, 5e-324,
            '', 'abc', '\xff\xfe', u'', u'\u20ac', u'C\xe1mara Sanitaria', 'Cubierta', 'Conocidas',
            [], [1], [[1.0], [2.0]], {}, object(), Raiser(), Pegajoso()]


class Hostil(MIXIN, object):
    """An element whose every missing attribute is one hostile value; its host
    operations return another such element."""
    def __init__(self, valor):
        object.__setattr__(self, '_valor', valor)

    def __getattr__(self, nombre):
        if nombre.startswith('__'):
            raise AttributeError(nombre)
        valor = object.__getattribute__(self, '_valor')
        if nombre.startswith('convertir'):
            return lambda *a, **k: Hostil(valor)
        if nombre.startswith('get'):
            return lambda: valor
        return valor


class Tablas(object):
    def __init__(self, valor):
        self.valor = valor

    def __getattr__(self, nombre):
        valor = self.valor
        return lambda *a, **k: valor


class HostileValues(unittest.TestCase):
    def test_every_method_ends(self):
        previos = insulationRetrofit.annexRules, insulationRetrofit.valueTables
        llamadas = 0
        try:
            variantes = (None, 0.5, Raiser(), Pegajoso(), Hostil(0.5))
            if os.environ.get('QM_UNDER_VALGRIND'):
                variantes = (None, Raiser())      # slow there: the host's tables and failing ones
            for tablas in variantes:
                if tablas is not None:
                    insulationRetrofit.annexRules = insulationRetrofit.valueTables = Tablas(tablas)
                for valor in HOSTILES:
                    for nombre in METODOS:
                        for args in [(), (0.05, 0.04), (valor, valor), (1, 0), (0.05, valor)]:
                            try:
                                getattr(Hostil(valor), nombre)(*args)
                            except Exception:
                                pass
                            llamadas += 1
        finally:
            insulationRetrofit.annexRules, insulationRetrofit.valueTables = previos
        self.assertGreater(llamadas, 0)

    def test_endless_search_is_cut(self):
        previo = insulationRetrofit.annexRules
        insulationRetrofit.annexRules = Tablas(Pegajoso())
        try:
            for nombre in ('anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida',
                           'anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada'):
                with self.assertRaises(ValueError):
                    getattr(Hostil(Pegajoso()), nombre)(0.05, 0.04)
        finally:
            insulationRetrofit.annexRules = previo

if __name__ == '__main__':
    unittest.main()
