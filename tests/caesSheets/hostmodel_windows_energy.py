# -*- coding: utf-8 -*-
"""Small stand-ins of the host's project model for the window-renewal and the
deep-renovation sheets: windows, projects, results, the measure set and the
action that links a sheet to it.

Every object records the reads and calls that the tests look at, in the
shared list `log` of the measure set (or in its own counters).
"""
import collections


class Hueco(object):
    """A window of a host project."""

    def __init__(self, nombre, Uhueco, superficie, Uvidrio=2.8, Umarco=4.0, porcMarco=20):
        self.nombre = nombre
        self.Uhueco = Uhueco
        self.superficie = superficie
        self.Uvidrio = Uvidrio
        self.Umarco = Umarco
        self.porcMarco = porcMarco

    def __repr__(self):
        return "Hueco(%r, %r, %r)" % (self.nombre, self.Uhueco, self.superficie)


class Proyecto(object):
    """A host project: its windows (each read of `huecos` is counted), its
    area and its results."""

    def __init__(self, huecos=(), superficie=100.0, resultados=None):
        self._huecos = list(huecos)
        self.superficie = superficie
        self.resultados = resultados
        self.lecturasHuecos = 0

    @property
    def huecos(self):
        self.lecturasHuecos += 1
        return list(self._huecos)


SERVICIOS = ("ACS", "Cal", "Ref", "Contrib", "Ilum", "Ventiladores", "Bombas", "TorresRef")


class Resultados(object):
    """Results of a host project.  `combustibles` maps each fuel key to
    (fuel name, {service: value per m2}); the services not given read 0."""

    def __init__(self, enFinal=0.0, enFinalContrib_Electricidad=0.0, ddaBrutaCal=0.0,
                 ddaBrutaRef=0.0, ddaBrutaACS=0.0, combustibles=()):
        self.enFinal = enFinal
        self.enFinalContrib_Electricidad = enFinalContrib_Electricidad
        self.ddaBrutaCal = ddaBrutaCal
        self.ddaBrutaRef = ddaBrutaRef
        self.ddaBrutaACS = ddaBrutaACS
        self.diccNombresCombustibles = collections.OrderedDict()
        for clave, nombre, valores in combustibles:
            self.diccNombresCombustibles[clave] = nombre
            for servicio in SERVICIOS:
                setattr(self, "enFinal%s_%s" % (servicio, nombre), valores.get(servicio, 0.0))


class Conjunto(object):
    """The host's improvement-measure set."""

    def __init__(self, proyecto=None, proyectoMejorado=None, resultados=None,
                 equipos=([], [], []), envolvente=([], [])):
        self.log = []
        self.proyecto = proyecto
        self.proyectoMejorado = proyectoMejorado
        self.resultados = resultados
        self.equipos = equipos
        self.get_datos_envolvente_rehabilitados_res080 = envolvente

    def convierteEnCasoBase(self):
        self.log.append("convierteEnCasoBase")
        return "ignored"

    def get_cambios_equipos_ACS_Cal(self):
        self.log.append("get_cambios_equipos_ACS_Cal")
        return self.equipos


class Accion(object):
    """What a sheet reaches through `actuacion`: only its `conjunto`."""

    def __init__(self, conjunto):
        self.conjunto = conjunto


def enlazar(hoja, conjunto):
    """Links `hoja` to a new action over `conjunto` and returns the sheet."""
    hoja.actuacion = Accion(conjunto)
    return hoja


def equipo(nombre="Caldera", combustible="GasNatural", tipo="Caldera estandar", rACS=92,
           rCal=90, rRef="", supCal=100.0, supRef="", supACS=100.0):
    """An equipment item of the ten positions the deep-renovation text reads."""
    return ("id", nombre, combustible, tipo, rACS, rCal, rRef, supCal, supRef, supACS)
