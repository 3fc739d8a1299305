# -*- coding: utf-8 -*-
"""Stand-in for the host's project model: the two record classes that the CAE
action records name as relation targets.

Both are records of the record framework and accept any attribute as a
keyword of the constructor, so that a test builds the project and the
improvement-measure set it needs:

    base = Proyecto(programa=u'Residencial', estaEnCanarias=False, HE1='C3')
    conjunto = ConjuntoMedidaMejora(proyecto=base, proyectoMejorado=mejorado,
                                    medidas=[...], porcentaje_envolvente_rehabilitada=30.0)

`ConjuntoMedidaMejoraEdificioCompleto` is the whole-building set, which
carries its own improvement flags instead of a list of measures.
"""
from Quillmar.librerias.recordKit_v124.models import Model, Manager, CharField


class _Anfitrion(Model):
    """A host record: its constructor takes any attribute as a keyword."""

    def __init__(self, **valores):
        Model.__init__(self)
        for clave, valor in valores.items():
            setattr(self, clave, valor)


class Proyecto(_Anfitrion):
    """A building project of the host (base or improved state)."""
    objects = Manager()
    nombre = CharField(verbose_name=u'Nombre del proyecto', default=u'')


class ConjuntoMedidaMejora(_Anfitrion):
    """A set of improvement measures with its base and improved projects."""
    objects = Manager()
    nombre = CharField(verbose_name=u'Nombre del conjunto', default=u'')


class ConjuntoMedidaMejoraEdificioCompleto(ConjuntoMedidaMejora):
    """A set that improves the whole building; it carries its own flags."""
    objects = Manager()


class MedidaMejoraAislamiento(object):
    """An insulation measure of a set."""

    def __init__(self, **valores):
        self.__dict__.update(valores)


class MedidaMejoraHueco(object):
    """A window measure of a set."""

    def __init__(self, **valores):
        self.__dict__.update(valores)


class MedidaMejoraInstalaciones(object):
    """An installation measure of a set, with its change flags."""

    def __init__(self, hay_cambios_instalacionesTermicas_o_iluminacion=False,
                 hay_cambio_caldera_por_BdC=False,
                 hay_cambios_instalaciones_SolarTermicaACS=False,
                 hay_cambios_instalaciones_iluminacion=False, **valores):
        self.hay_cambios_instalacionesTermicas_o_iluminacion = hay_cambios_instalacionesTermicas_o_iluminacion
        self.hay_cambio_caldera_por_BdC = hay_cambio_caldera_por_BdC
        self.hay_cambios_instalaciones_SolarTermicaACS = hay_cambios_instalaciones_SolarTermicaACS
        self.hay_cambios_instalaciones_iluminacion = hay_cambios_instalaciones_iluminacion
        self.__dict__.update(valores)
