# -*- coding: utf-8 -*-
"""Leak checks of the CAE action records' methods and properties, on their
success and error paths.  Records that a call registers with a manager or
links to a target are dropped again inside the measured call, so that only
what the compiled code keeps would grow."""
import datetime
import unittest

from support.leakcheck import assert_no_leak

import modelskit as kit
from modelskit import M, rk


def forget(*classes):
    for k in classes:
        del k.objects._registros[:]


def party(k, **values):
    r = k()
    for n, v in values.items():
        setattr(r, n, v)
    return r


class Always(object):
    """Stands in for the server call, answering every request alike."""

    def __init__(self, reply):
        self.reply = reply

    def __call__(self, **kwargs):
        r = self.reply
        return dict(r) if isinstance(r, dict) else r


class Leaks(unittest.TestCase):

    def setUp(self):
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()
        self.saved_post = M.postCreacionActuacionCae
        self.console = kit.Console().__enter__()

    def tearDown(self):
        self.console.__exit__()
        M.postCreacionActuacionCae = self.saved_post
        self.fakes.__exit__()

    def check(self, fn, expect=None, watch=()):
        def call():
            # The captured output would otherwise grow with every call.
            del self.console.chunks[:]
            return fn()
        assert_no_leak(self, call, watch=watch, expect=expect)

    def test_parties(self):
        owner = party(M.PropietarioAhorro, nombreYApellidos=u"", nombre=u"N", nif=u"X1234567L", direccion=u"D",
                      codigoPostal=u"1", localidad=u"L", provincia=u"P", telefono=u"T", email=u"E")
        bad = party(M.PropietarioAhorro, nombreYApellidos=u"", nif=u"12345678A", direccion=u"D",
                    codigoPostal=u"1", localidad=u"L", provincia=u"P")
        rep = party(M.RepresentanteAhorro, nombre=u"N", apellidos=u"A", nif=u"B12345678", direccion=u"D",
                    telefono=u"T", email=u"E")
        inter = party(M.Intermediario, nombre=u"I", direccion=u"D", codigoPostal=u"1", localidad=u"L",
                      provincia=u"P", telefono=u"T", email=u"E")
        none_nif = party(M.PropietarioAhorro, nif=None)
        cases = [
            (owner.validador_nif, None), (bad.validador_nif, None), (rep.validador_nif, None),
            (none_nif.validador_nif, TypeError),
            (lambda: owner.direccionCompleta, None), (lambda: rep.nombreCompleto, None),
            (owner.get_dict_datos, None), (bad.get_dict_datos, AttributeError),
            (rep.get_dict_datos, None), (inter.get_dict_datos, AttributeError),
        ]
        for fn, expect in cases:
            self.check(fn, expect, watch=(owner, rep, bad, inter, u"nif"))
        inter.dni = u"B1"
        self.check(inter.get_dict_datos, watch=(inter,))

    def test_sheet_base(self):
        f = M.Ficha()
        f.actuacion = kit.actuacion(kit.conjunto(base=kit.proyecto(HE1="C3")))
        g = M.Ficha()
        g.actuacion = kit.actuacion(kit.conjunto(base=kit.proyecto(HE1="C3c")))
        failed = M.Ficha()
        failed.ahorroEnergetico, failed.preciokWh = u"-", 0

        def documents():
            f.getDocumentacion()
            for d in list(f.documentos):
                d.ficha = None
            forget(M.Documento)

        unlinked = M.Ficha()

        def bare_document():
            try:
                M.Documento().__init__(1)
            finally:
                forget(M.Documento)

        cases = [(lambda: f.G, None), (lambda: g.G, KeyError), (lambda: unlinked.G, AttributeError),
                 (lambda: f.ahorroEconomico, None), (lambda: failed.ahorroEconomico, None),
                 (f.get_parametros_calculo, None), (documents, None),
                 (bare_document, TypeError)]
        for fn, expect in cases:
            self.check(fn, expect, watch=(f, g, failed))
        forget(M.Ficha, M.Documento)

    def test_selection_and_totals(self):
        inst = kit.instalaciones(bdc=True, solar=True, iluminacion=True)
        a = kit.actuacion(kit.conjunto(medidas=[kit.medida("MedidaMejoraHueco"), inst, kit.medida("Otra")]))
        t = kit.actuacion(kit.conjunto(base=kit.proyecto(programa=u"Terciario"),
                                       medidas=[kit.medida("MedidaMejoraAislamiento"),
                                                kit.medida("MedidaMejoraHueco")]))
        w = kit.actuacion(kit.edificio_completo(aislamiento=True, termicas=True))
        broken = kit.actuacion(kit.conjunto(base=kit.proyecto(programa=u"Terciario")))
        del broken.conjunto.medidas

        def select(action):
            def run():
                action.calculo()
                for s in list(action.fichas):
                    s.actuacion = None
                for k in self.fakes.saved:
                    forget(getattr(M, k))
                del self.fakes.log[:]
            return run
        for fn, expect in [(select(a), None), (select(t), None), (select(w), None),
                           (broken.calculo, AttributeError)]:
            self.check(fn, expect, watch=(a, t, w, broken, inst))

        totals = kit.actuacion()
        for e, p in [(1000.0, 0.5), (u"-", 0), (2, 3)]:
            s = M.Ficha()
            s.ahorroEnergetico, s.preciokWh = e, p
            s.actuacion = totals
        bad = kit.actuacion()
        empty = M.Actuacion()
        s = M.Ficha()
        s.ahorroEnergetico, s.preciokWh = None, 1
        s.actuacion = bad
        for fn, expect in [(lambda: totals.ahorroEnergetico, None), (lambda: totals.ahorroEconomico, None),
                           (lambda: bad.ahorroEnergetico, TypeError), (lambda: bad.ahorroEconomico, TypeError),
                           (lambda: empty.ahorroEconomico, None),
                           (lambda: totals.existeIntermediario, None)]:
            self.check(fn, expect, watch=(totals, bad))
        forget(M.Ficha, M.Actuacion)

    def test_request(self):
        base = kit.proyecto()
        owner = party(M.PropietarioAhorro, nombreYApellidos=u"O", nif=u"1", direccion=u"D", codigoPostal=u"1",
                      localidad=u"L", provincia=u"P", telefono=u"T", email=u"E")
        owner.proyecto = base
        party(M.RepresentanteAhorro, nombre=u"R", apellidos=u"A", nif=u"", direccion=u"D", telefono=u"T",
              email=u"E").propietarioAhorro = owner
        base.proyecto.datosIntermediario = party(M.Intermediario, nombre=u"I", dni=u"B", direccion=u"D",
                                                 codigoPostal=u"1", localidad=u"L", provincia=u"P",
                                                 telefono=u"T", email=u"E")
        a = kit.actuacion(kit.conjunto(base=base))
        for k in (M.Ficha_Res070_envolvente_renovacionHuecos, M.Ficha_Ter030_instalacion_luminariasLED):
            k().actuacion = a
        a.fechaFin = datetime.datetime(2023, 9, 18, 9, 5)
        empty = kit.actuacion()
        no_ref = kit.actuacion()
        no_ref.conjunto.proyecto.datosAdministrativos.listadoReferenciasCatastrales = []
        profile = {u"username": u"u", u"id": 1}
        replies = [({u"precioCAEkWh": 0.5, u"ahorroEnergetico": 10.0}, None),
                   ({u"error": u"rechazo \xe1"}, None), ({"error": "\xf1"}, None), (None, None),
                   ({u"error": u"x\r\nAuthorization: Bearer t0k\u2028"}, None),
                   ({u"error": {u"Authorization": u"Bearer t0k3n"}}, None), ({"error": "a\nBearer t0k3n\xf1"}, None),
                   ({}, None), ([1], None), ({u"precioCAEkWh": 1}, None)]
        for reply, expect in replies:
            M.postCreacionActuacionCae = Always(reply)
            for kwargs in [{}, dict(profile=profile, aceptado=True, token=u"t", rutaInforme="r",
                                    versionComplemento=u"v")]:
                self.check(lambda: a.conexionServidorCaes(**kwargs), expect, watch=(a, profile, owner))
        self.check(a.get_dict_datos, watch=(a,))
        self.check(empty.conexionServidorCaes, watch=(empty,))
        self.check(no_ref.conexionServidorCaes, IndexError, watch=(no_ref,))
        saved = M.perfilConsulta
        try:
            for setting, expect in [(None, RuntimeError), ("[]", ValueError), ("{mal", ValueError),
                                    (u'{"a": 1}', None)]:
                M.perfilConsulta = setting
                M.postCreacionActuacionCae = Always(None)
                self.check(a.conexionServidorCaes, expect, watch=(a,))
        finally:
            M.perfilConsulta = saved
        self.check(lambda: a.conexionServidorCaes(profile={u"x": object()}), TypeError, watch=(a,))


if __name__ == "__main__":
    unittest.main()
