# -*- coding: utf-8 -*-
"""Host objects that misbehave: every attribute, comparison, truth test,
length or iteration may raise, and the sheets linked to an action may change
while the action walks them.  Each call must end in a result or a Python
exception."""
import itertools
import unittest

from support.fuzz_one import Raiser as FuzzRaiser

import modelskit as kit
from modelskit import M


class Raiser(FuzzRaiser):
    """Every protocol raises, arithmetic included."""

    def __mul__(self, other):
        raise RuntimeError("mul")

    __rmul__ = __add__ = __radd__ = __mul__


class BadClass(object):
    @property
    def __class__(self):
        raise RuntimeError("class")


class BadIter(object):
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def next(self):
        if self.n == 0:
            raise RuntimeError("next")
        self.n -= 1
        return kit.medida("MedidaMejoraHueco")


HOSTILE = [None, 0, -1, 2 ** 100, float("nan"), "", "\xff\xfe", u"\u20ac", [], [Raiser()], {}, (1,),
           Raiser(), BadClass(), BadIter(2), object(), type, len, True]


def attempt(fn, *args, **kwargs):
    try:
        fn(*args, **kwargs)
    except Exception:
        pass


class HostileHost(unittest.TestCase):

    def setUp(self):
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()
        self.saved_post = M.postCreacionActuacionCae
        self.console = kit.Console().__enter__()

    def tearDown(self):
        self.console.__exit__()
        M.postCreacionActuacionCae = self.saved_post
        self.fakes.__exit__()

    def action_calls(self, a):
        for fn in (a.calculo, a.calculoResidencial, a.calculoTerciario, a.get_dict_datos,
                   lambda: a.existeIntermediario, lambda: a.ahorroEnergetico, lambda: a.ahorroEconomico):
            attempt(fn)
        for args in itertools.product([None, Raiser(), {}], [None, Raiser()], [False, True, Raiser()]):
            attempt(a.conexionServidorCaes, *args)

    def test_hostile_values_in_every_host_slot(self):
        slots = ["conjunto", "conjunto.proyecto", "conjunto.medidas", "conjunto.porcentaje_envolvente_rehabilitada",
                 "conjunto.proyecto.programa", "conjunto.proyecto.estaEnCanarias", "conjunto.proyecto.proyecto",
                 "conjunto.proyecto.datosAdministrativos", "conjunto.proyecto.HE1", "fechaInicio"]
        M.postCreacionActuacionCae = lambda **k: {u"precioCAEkWh": 1, u"ahorroEnergetico": 1}
        for slot in slots:
            for bad in HOSTILE:
                a = kit.actuacion(kit.conjunto(medidas=[kit.medida("MedidaMejoraHueco")]))
                M.Ficha().actuacion = a
                path = slot.split(".")
                target = a
                for p in path[:-1]:
                    target = getattr(target, p)
                try:
                    setattr(target, path[-1], bad)
                except (AttributeError, TypeError):
                    continue    # the framework cannot link a record to this value
                self.action_calls(a)

    def test_hostile_measures_and_sheets(self):
        M.postCreacionActuacionCae = lambda **k: {u"precioCAEkWh": Raiser(), u"ahorroEnergetico": Raiser()}
        for bad in HOSTILE:
            a = kit.actuacion(kit.conjunto(medidas=[kit.medida("MedidaMejoraInstalaciones",
                                                               hay_cambios_instalacionesTermicas_o_iluminacion=bad,
                                                               hay_cambio_caldera_por_BdC=bad,
                                                               hay_cambios_instalaciones_SolarTermicaACS=bad,
                                                               hay_cambios_instalaciones_iluminacion=bad), bad]))
            self.action_calls(a)
            w = kit.actuacion(kit.edificio_completo(aislamiento=bad, huecos=bad, termicas=bad, bdc=bad, solar=bad,
                                                    iluminacion=bad))
            self.action_calls(w)
            s = M.Ficha()
            s.actuacion = a
            s.ahorroEnergetico = bad
            s.preciokWh = bad
            s.get_dict_datos = lambda: {u"codigo": bad}
            self.action_calls(a)
            attempt(lambda: s.ahorroEconomico)
            attempt(lambda: s.G)
            attempt(s.getDocumentacion)

    def test_hostile_replies(self):
        class BadKeys(dict):
            def keys(self):
                return Raiser()

        class LyingGet(dict):
            def __getitem__(self, k):
                raise RuntimeError("getitem")

        for reply in HOSTILE + [BadKeys(), LyingGet(error=1), LyingGet(), {"error": Raiser()},
                                {"error": BadClass()}]:
            a = kit.actuacion()
            for _ in range(2):
                M.Ficha().actuacion = a
            M.postCreacionActuacionCae = lambda reply=reply, **k: reply
            attempt(a.conexionServidorCaes)
            attempt(lambda: a.ahorroEnergetico)
            attempt(lambda: a.ahorroEconomico)

    def test_sheets_changing_while_the_action_walks_them(self):
        def unlink_all(sheet):
            for other in list(sheet.actuacion.fichas):
                other.actuacion = None
            return {u"codigo": u"X"}

        def link_more(sheet):
            if len(sheet.actuacion.fichas) < 50:
                M.Ficha().actuacion = sheet.actuacion
            return {u"codigo": u"Y"}

        for change in (unlink_all, link_more):
            a = kit.actuacion()
            for _ in range(3):
                s = M.Ficha()
                s.get_dict_datos = lambda s=s, change=change: change(s)
                s.actuacion = a
            M.postCreacionActuacionCae = lambda **k: {u"precioCAEkWh": 1.0, u"ahorroEnergetico": 2.0}
            attempt(a.conexionServidorCaes)
            attempt(lambda: a.ahorroEnergetico)
        # A post that empties the action between requests.
        a = kit.actuacion()
        sheets = [M.Ficha() for _ in range(3)]
        for s in sheets:
            s.get_dict_datos = lambda: {u"codigo": u"Z"}
            s.actuacion = a

        def post(**k):
            for s in sheets:
                s.actuacion = None
            return None
        M.postCreacionActuacionCae = post
        self.assertIsNone(a.conexionServidorCaes())

    def test_hostile_party_values(self):
        for bad in HOSTILE + [u"X" * 9, "x" * 9, [Raiser()] * 9]:
            for k in (M.PropietarioAhorro, M.RepresentanteAhorro, M.Intermediario, M.RepresentanteAhorroIntermediario):
                r = k()
                for n in ("nif", "nombre", "apellidos", "nombreYApellidos", "direccion", "codigoPostal",
                          "localidad", "provincia", "telefono", "email", "dni"):
                    setattr(r, n, bad)
                for fn in (r.validador_nif, r.get_dict_datos, lambda: r.direccionCompleta,
                           lambda: r.nombreCompleto):
                    attempt(fn)
                r.getListaErroresDeDescriptor = Raiser()
                r.getInstanciaDescriptor = Raiser()
                attempt(r.validador_nif)


if __name__ == "__main__":
    unittest.main()
