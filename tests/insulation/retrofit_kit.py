"""Shared fixtures of the insulation retrofit tests: elements, spies and journal views."""

import contextlib
import unittest

import shellData
from shellData import annexRules, valueTables
import hostEnvelope
from hostEnvelope import Cerramiento, SistemaConstructivo, proyecto
from Quillmar.librerias.interfazTrd_v3200 import insulationRetrofit
from Quillmar.librerias.interfazTrd_v3200.insulationRetrofit import AnadirAislamientoACerramiento

MIXIN = AnadirAislamientoACerramiento

# The class's methods, in declaration order.
METODOS = [
    'anadirAislamientoACerramiento',
    'anadirAislamiento_cerramientoContactoAire',
    'anadirAislamiento_terreno_fachadaDefecto',
    'anadirAislamiento_terreno_cubiertaDefecto',
    'anadirAislamiento_terreno_sueloDefecto',
    'anadirAislamiento_terreno_fachadaEstimadas',
    'anadirAislamiento_terreno_cubiertaEstimada',
    'anadirAislamiento_terreno_sueloEstimadas',
    'anadirAislamiento_terreno_cubiertaConocida',
    'anadirAislamiento_cerramientoContactoTerreno',
    'anadirAislamiento_particionInteriorHorizontalInferior',
    'anadirAislamiento_particionInteriorHorizontalInferior_Conocida',
    'anadirAislamiento_particionInteriorHorizontalInferior_Defecto',
    'anadirAislamiento_particionInteriorHorizontalInferior_Estimada',
    'anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Conocida',
    'anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Estimada',
    'anadirAislamiento_particionInteriorHorizontalInferior_garajeEspacioEnterrado_Defecto',
    'anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Estimada',
    'anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Conocida',
    'anadirAislamiento_particionInteriorHorizontalInferior_camaraSanitaria_Defecto',
    'anadirAislamiento_particionInteriorHorizontalSuperior',
    'anadirAislamiento_particionInteriorVertical',
    'anadirAislamiento_particionInterior_PorDefecto',
    'anadirAislamiento_particionInterior_Conocida',
    'anadirAislamiento_particionInterior_Estimada',
]

SIN_DEFECTOS = ('anadirAislamiento_particionInterior_PorDefecto',
                'anadirAislamiento_particionInterior_Conocida',
                'anadirAislamiento_particionInterior_Estimada')

INF = 'anadirAislamiento_particionInteriorHorizontalInferior_'
CAMARA = u'C\xe1mara Sanitaria'
GARAJE = u'Garaje/espacio enterrado'
LOCAL = u'Local en superficie'


def elemento(**atributos):
    return Cerramiento('el', **atributos)


def sistema(etiqueta='sc', **atributos):
    return SistemaConstructivo(etiqueta, **atributos)


class Resultado(object):
    """What a spied method returns, so a test can check it came back unchanged."""

    def __init__(self, metodo, args, kwargs):
        self.metodo, self.args, self.kwargs = metodo, args, kwargs


def espia(excepto=()):
    """A host subclass whose mix-in methods, but those named in `excepto`, only log
    their call and return a Resultado: a dispatcher under test then shows which
    method it chose, with which arguments, and whether it returns its result."""
    llamadas = []

    def hacer(nombre):
        def metodo(self, *args, **kwargs):
            llamadas.append((nombre, args, kwargs))
            return Resultado(nombre, args, kwargs)
        metodo.__name__ = nombre
        return metodo

    atributos = dict((n, hacer(n)) for n in METODOS if n not in excepto)
    clase = type('Espia', (Cerramiento,), atributos)
    return clase, llamadas


class RetrofitCase(unittest.TestCase):
    def setUp(self):
        shellData.clearJournal()

    # Journal views -------------------------------------------------------
    def diario(self, kind=None, who=None):
        return shellData.entries(kind, who)

    def leidos(self, who='el'):
        return [e[2] for e in shellData.entries('get', who)]

    def escritos(self, who=None):
        """Writes as (who, name, value), in order."""
        return [(e[0], e[2], e[3]) for e in shellData.entries('set', who)]

    def llamadasHost(self):
        """Host operations called on elements, as (who, name, args, kwargs)."""
        return [(e[0], e[2]) + e[3] for e in shellData.journal
                if e[1] == 'call' and e[0] not in ('annexRules', 'valueTables')]

    def tablas(self, nombre=None):
        """Calls of the envelope tables as (function, args, kwargs)."""
        return [(e[2],) + e[3] for e in shellData.journal
                if e[1] == 'call' and e[0] in ('annexRules', 'valueTables')
                and (nombre is None or e[2] == nombre)]

    def pasos(self):
        """Writes, host calls and table calls together, in order, as (who, kind, name)."""
        return [e[:3] for e in shellData.journal if e[1] in ('set', 'call')]

    def handlersBuscados(self, who='el'):
        return [n for n in self.leidos(who) if n.startswith('anadirAislamiento')]

    @contextlib.contextmanager
    def sustituir(self, modulo, nombre, valor):
        previo = getattr(modulo, nombre)
        setattr(modulo, nombre, valor)
        try:
            yield
        finally:
            setattr(modulo, nombre, previo)
