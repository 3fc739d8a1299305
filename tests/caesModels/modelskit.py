# -*- coding: utf-8 -*-
"""Shared pieces of the CAE action record tests.

Importing this module points the add-on at the test settings file before the
records module loads.  It gives builders of host projects and improvement
measure sets, stand-in sheet classes that record how the action drives them,
a recorder of the server call, and a console that captures standard output.
"""
import collections
import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS_FILE = os.path.join(HERE, "ajustes_modelos.ini")
os.environ["QUILLMAR_SETTINGS"] = SETTINGS_FILE

from Quillmar.librerias.interfazTrd_v3200.caes import models as M  # noqa: E402
from Quillmar.librerias.interfazTrd_v3200 import models as host  # noqa: E402
from Quillmar.librerias.recordKit_v124 import models as rk  # noqa: E402

MODULE = "Quillmar.librerias.interfazTrd_v3200.caes.models"

PROFILE = collections.OrderedDict([("username", u"usuarioConsulta"), ("first_name", u"Cuenta"),
                                   ("last_name", u"De Consulta"), ("id", 41),
                                   ("email", u"consulta@prueba.test")])

#: The sheet classes that the selection may create, by code.
SHEETS = collections.OrderedDict([
    ("RES010", "Ficha_Res010_envolvente_reformaMas25"),
    ("RES011", "Ficha_Res011_envolvente_reformaMas25"),
    ("RES020", "Ficha_Res020_envolvente_reformaMenos25"),
    ("RES021", "Ficha_Res021_envolvente_reformaMenos25"),
    ("RES030", "Ficha_Res030_instalacion_solarTermica"),
    ("RES060", "Ficha_Res060_instalacion_bombaDeCalor"),
    ("RES070", "Ficha_Res070_envolvente_renovacionHuecos"),
    ("RES071", "Ficha_Res071_envolvente_renovacionHuecos"),
    ("RES080", "Ficha_Res080_envolvente_rehabilitacionProfunda"),
    ("TER010", "Ficha_Ter010_envolvente_reformaMas25"),
    ("TER011", "Ficha_Ter011_envolvente_reformaMas25"),
    ("TER020", "Ficha_Ter020_envolvente_reformaMenos25"),
    ("TER021", "Ficha_Ter021_envolvente_reformaMenos25"),
    ("TER030", "Ficha_Ter030_instalacion_luminariasLED"),
    ("TER060", "Ficha_Ter060_envolvente_renovacionHuecos"),
    ("TER061", "Ficha_Ter061_envolvente_renovacionHuecos"),
    ("TER080", "Ficha_Ter080_envolvente_rehabilitacionProfunda"),
    ("TER100", "Ficha_Ter100_instalacion_bombaDeCalor"),
])


# ---------------------------------------------------------------- host objects

class Obj(object):
    """A host object with the given attributes."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def datos_administrativos(**extra):
    attrs = dict(nombre=u"Edificio Prueba", listadoReferenciasCatastrales=["9872023VH5797S0001WX", "otra"],
                 nombreVia=u"Calle Mayor", numeroVia=u"12", escalera=u"A", planta=u"3", puerta=u"B",
                 codigoPostal=u"28013")
    attrs.update(extra)
    return Obj(**attrs)


def proyecto(programa=u"Residencial", canarias=False, aplicacion=None, **extra):
    attrs = dict(programa=programa, estaEnCanarias=canarias, HE1="C3", provincia=u"Madrid",
                 localidad=u"Madrid", datosAdministrativos=datos_administrativos(),
                 proyecto=aplicacion if aplicacion is not None else Obj())
    attrs.update(extra)
    return host.Proyecto(**attrs)


def medida(clase, **flags):
    """A measure whose class name is `clase`."""
    k = type(clase, (Obj,), {})
    return k(**flags)


def instalaciones(termicas=False, bdc=False, solar=False, iluminacion=False):
    return medida("MedidaMejoraInstalaciones",
                  hay_cambios_instalacionesTermicas_o_iluminacion=termicas,
                  hay_cambio_caldera_por_BdC=bdc,
                  hay_cambios_instalaciones_SolarTermicaACS=solar,
                  hay_cambios_instalaciones_iluminacion=iluminacion)


def conjunto(base=None, medidas=(), porcentaje=10.0, **extra):
    attrs = dict(proyecto=base if base is not None else proyecto(), proyectoMejorado=Obj(),
                 medidas=list(medidas), porcentaje_envolvente_rehabilitada=porcentaje)
    attrs.update(extra)
    return host.ConjuntoMedidaMejora(**attrs)


def edificio_completo(base=None, porcentaje=10.0, aislamiento=False, huecos=False, termicas=False,
                      bdc=False, solar=False, iluminacion=False):
    return host.ConjuntoMedidaMejoraEdificioCompleto(
        proyecto=base if base is not None else proyecto(), proyectoMejorado=Obj(),
        porcentaje_envolvente_rehabilitada=porcentaje, esMejoraAislamiento=aislamiento,
        esMejoraHuecos=huecos, esMejoraInstalacionesTermicas=termicas, hay_cambio_caldera_por_BdC=bdc,
        hay_cambios_instalaciones_SolarTermicaACS=solar, hay_cambios_instalaciones_iluminacion=iluminacion)


def actuacion(conj=None):
    a = M.Actuacion()
    a.conjunto = conj if conj is not None else conjunto()
    return a


# ---------------------------------------------------------------- stand-in sheets

class FakeSheets(object):
    """Replaces the module's sheet classes by recording subclasses of Ficha.

    Each stand-in sets its code when constructed, records the action it is
    linked to when asked for its parameters, and gives a small data
    dictionary.  `log` lists (code, event) in order.  Use as a context
    manager; the module's own classes come back on exit."""

    def __init__(self, fail_on=None, dict_of=None):
        self.log = []
        self.fail_on = fail_on or {}
        self.dict_of = dict_of
        self.saved = {}

    def make(self, code, name):
        fakes = self
        meta = type(M.Ficha)

        def __init__(self):
            M.Ficha.__init__(self)
            if fakes.fail_on.get(code) == "init":
                raise RuntimeError("init " + code)
            self.codigo = unicode(code)
            fakes.log.append((code, "init"))

        def get_parametros_calculo(self):
            fakes.log.append((code, "parametros", self.actuacion))
            if fakes.fail_on.get(code) == "parametros":
                raise RuntimeError("parametros " + code)
            return "ignored"

        def get_dict_datos(self):
            if fakes.dict_of is not None:
                return fakes.dict_of(self)
            return collections.OrderedDict([(u"codigo", self.codigo), (u"valor", 1.5),
                                            (u"justificacion", u"<br/>Situaci\xf3n")])

        return meta(name, (M.Ficha,), {"objects": rk.Manager(), "__init__": __init__,
                                       "get_parametros_calculo": get_parametros_calculo,
                                       "get_dict_datos": get_dict_datos})

    def __enter__(self):
        for code, name in SHEETS.items():
            self.saved[name] = getattr(M, name)
            setattr(M, name, self.make(code, name))
        return self

    def __exit__(self, *exc):
        for name, k in self.saved.items():
            setattr(M, name, k)
        return False

    def codes(self, accion):
        """Codes of the sheets linked to an action, in order."""
        if not hasattr(accion, "fichas"):
            return []
        return [f.codigo for f in accion.fichas]


# ---------------------------------------------------------------- server call

class Post(object):
    """Stands in for postCreacionActuacionCae on the module: records each call
    and answers with the given replies in turn (an exception instance is
    raised)."""

    def __init__(self, *replies):
        self.replies = list(replies)
        self.calls = []
        self.saved = None

    def __call__(self, **kwargs):
        self.calls.append(kwargs)
        reply = self.replies.pop(0)
        if isinstance(reply, BaseException):
            raise reply
        return reply

    def __enter__(self):
        self.saved = M.postCreacionActuacionCae
        M.postCreacionActuacionCae = self
        return self

    def __exit__(self, *exc):
        M.postCreacionActuacionCae = self.saved
        return False


class Console(object):
    """Standard output captured, as a pipe without an encoding."""

    encoding = None

    def __init__(self):
        self.chunks = []
        self.saved = None

    def write(self, s):
        if isinstance(s, unicode):
            s = s.encode("ascii")
        self.chunks.append(s)

    def flush(self):
        pass

    @property
    def text(self):
        return "".join(self.chunks)

    def __enter__(self):
        self.saved = sys.stdout
        sys.stdout = self
        return self

    def __exit__(self, *exc):
        sys.stdout = self.saved
        return False


def fecha(*args):
    return datetime.datetime(*args)
