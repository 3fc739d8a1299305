# -*- coding: utf-8 -*-
"""The project data of an action, the request sent for each of its sheets and
what the replies leave on the sheets."""
import datetime
import json
import unittest

import requests  # stand-in

import modelskit as kit
from modelskit import M

ENTRIES = [u"profile", u"proyecto", u"ficha", u"propietarioAhorro", u"representantePropietarioAhorro",
           u"intermediario", u"representanteIntermediario", u"aceptado", u"versionComplemento"]
PARTY_ENTRIES = ENTRIES[3:7]
PROFILE_TEXT = (u'{\n    "username": "usuarioConsulta",\n    "first_name": "Cuenta",\n'
                u'    "last_name": "De Consulta",\n    "id": 41,\n    "email": "consulta@prueba.test"\n}')


def as_json(value):
    return json.dumps(value, indent=4, separators=(",", ": "), ensure_ascii=False)


def filled(k, **values):
    r = k()
    for n, v in values.items():
        setattr(r, n, v)
    return r


def parties(base, representante=True, intermediario=True, rep_intermediario=True):
    """Owner (with representative), and the intermediary of the application
    project, as an accepted request sends them."""
    owner = filled(M.PropietarioAhorro, nombreYApellidos=u"Ana Pérez", nif=u"12345678Z", direccion=u"Mayor 1",
                   codigoPostal=u"42001", localidad=u"Soria", provincia=u"Soria", telefono=u"9", email=u"a@b.c")
    owner.proyecto = base
    if representante:
        rep = filled(M.RepresentanteAhorro, nombre=u"Luis", apellidos=u"Gómez", nif=u"", direccion=u"X",
                     telefono=u"8", email=u"l@b.c")
        rep.propietarioAhorro = owner
    if intermediario:
        inter = filled(M.Intermediario, nombre=u"Intermedia SL", dni=u"B12345678", direccion=u"Y",
                       codigoPostal=u"28001", localidad=u"Madrid", provincia=u"Madrid", telefono=u"7",
                       email=u"i@b.c")
        base.proyecto.datosIntermediario = inter
        if rep_intermediario:
            rep2 = filled(M.RepresentanteAhorroIntermediario, nombre=u"Eva", apellidos=u"Ruiz", nif=u"1",
                          direccion=u"Z", telefono=u"6", email=u"e@b.c")
            rep2.intermediario = inter
    return owner


def prepared(n=1, base=None):
    """An action with `n` stand-in sheets linked (RES070 first, then TER060...)."""
    base = base if base is not None else kit.proyecto()
    a = kit.actuacion(kit.conjunto(base=base))
    for i in range(n):
        k = [M.Ficha_Res070_envolvente_renovacionHuecos, M.Ficha_Ter060_envolvente_renovacionHuecos][i % 2]
        s = k()
        s.actuacion = a
    return a


class ProjectData(unittest.TestCase):

    def test_project_dictionary(self):
        a = kit.actuacion()
        a.fechaInicio = datetime.datetime(2023, 1, 2, 23, 59, 58)
        a.fechaFin = datetime.datetime(2023, 9, 18, 9, 5, 0)
        d = a.get_dict_datos()
        self.assertEqual(d, {u"nombre": u"Edificio Prueba", u"referenciaCatastral": "9872023VH5797S0001WX",
                             u"nombreVia": u"Calle Mayor", u"numeroVia": u"12", u"escalera": u"A",
                             u"planta": u"3", u"puerta": u"B", u"codigoPostal": u"28013", u"provincia": u"Madrid",
                             u"localidad": u"Madrid", "utmX": 1, "utmY": 1, "utmUso": 30, u"zonaClimatica": "C3",
                             "fechaInicio": "2023-01-02 23:59:58", "fecha": "2023-09-18 09:05:00"})
        keys = dict((k, type(k)) for k in d)
        for k in ("utmX", "utmY", "utmUso", "fechaInicio", "fecha"):
            self.assertIs(keys[k], str, k)
        self.assertEqual(sorted(k for k, t in keys.items() if t is unicode),
                         sorted([u"nombre", u"referenciaCatastral", u"nombreVia", u"numeroVia", u"escalera",
                                 u"planta", u"puerta", u"codigoPostal", u"provincia", u"localidad",
                                 u"zonaClimatica"]))
        self.assertIsNot(a.get_dict_datos(), d)

    def test_dates_and_host_values(self):
        a = kit.actuacion()
        a.fechaInicio = datetime.date(2024, 2, 29)          # a date without time gives midnight
        a.fechaFin = datetime.datetime(999 + 1001, 12, 31)
        d = a.get_dict_datos()
        self.assertEqual((d["fechaInicio"], d["fecha"]), ("2024-02-29 00:00:00", "2000-12-31 00:00:00"))
        # Load-time defaults when never assigned.
        b = kit.actuacion()
        self.assertEqual(b.get_dict_datos()["fecha"], M.Actuacion.fechaFin.default.strftime("%Y-%m-%d %H:%M:%S"))
        # Host values as they are, utm fixed.
        base = kit.proyecto(HE1=u"alpha3", provincia=None)
        base.datosAdministrativos.numeroVia = 12
        d = kit.actuacion(kit.conjunto(base=base)).get_dict_datos()
        self.assertEqual((d[u"zonaClimatica"], d[u"provincia"], d[u"numeroVia"], d["utmX"], d["utmY"], d["utmUso"]),
                         (u"alpha3", None, 12, 1, 1, 30))

    def test_failures(self):
        cases = [
            ("no cadastral reference", lambda a: setattr(a.conjunto.proyecto.datosAdministrativos,
                                                        "listadoReferenciasCatastrales", []), IndexError),
            ("no administrative data", lambda a: delattr(a.conjunto.proyecto, "datosAdministrativos"),
             AttributeError),
            ("date is text", lambda a: setattr(a, "fechaFin", "2023-01-01"), AttributeError),
            ("no zone", lambda a: delattr(a.conjunto.proyecto, "HE1"), AttributeError),
        ]
        for label, spoil, error in cases:
            a = kit.actuacion()
            spoil(a)
            self.assertRaises(error, a.get_dict_datos)
            # The project data come first: even without sheets the call fails.
            with kit.Post() as post:
                self.assertRaises(error, a.conexionServidorCaes)
            self.assertEqual(post.calls, [], label)


class Requests(unittest.TestCase):

    def setUp(self):
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()

    def tearDown(self):
        self.fakes.__exit__()

    def send(self, a, replies, *args, **kwargs):
        with kit.Post(*replies) as post:
            with kit.Console() as out:
                result = a.conexionServidorCaes(*args, **kwargs)
        return result, post.calls, out.text

    def test_nine_entries_and_their_json_form(self):
        a = prepared()
        reply = {u"precioCAEkWh": 0.02, u"ahorroEnergetico": 1500.0}
        token, ruta = u"t0kenDePrueba", "/tmp/informe.pdf"
        result, calls, out = self.send(a, [reply], None, token, False, ruta, u"3.2.0")
        self.assertIs(result, reply)
        self.assertEqual(len(calls), 1)
        self.assertEqual(sorted(calls[0]), ["dicc", "file", "token"])
        self.assertIs(calls[0]["token"], token)
        self.assertIs(calls[0]["file"], ruta)
        dicc = calls[0]["dicc"]
        self.assertEqual(sorted(dicc), sorted(ENTRIES))
        self.assertTrue(all(type(k) is unicode for k in dicc))
        self.assertEqual(dicc[u"profile"], PROFILE_TEXT)
        self.assertEqual(json.loads(dicc[u"proyecto"]), json.loads(json.dumps(a.get_dict_datos())))
        self.assertEqual(dicc[u"proyecto"], as_json(a.get_dict_datos()))
        self.assertEqual(dicc[u"ficha"], u'{\n    "codigo": "RES070",\n    "valor": 1.5,\n'
                                         u'    "justificacion": "<br/>Situación"\n}')
        for k in PARTY_ENTRIES:
            self.assertEqual((dicc[k], type(dicc[k])), ("{}", str), k)
        self.assertIs(dicc[u"aceptado"], False)
        self.assertEqual(dicc[u"versionComplemento"], u"3.2.0")
        self.assertNotIn("t0kenDePrueba", out)
        sheet = list(a.fichas)[0]
        self.assertEqual((sheet.preciokWh, sheet.ahorroEnergetico), (0.02, 1500.0))
        self.assertEqual((a.ahorroEnergetico, a.ahorroEconomico), (1500.0, 30.0))

    def test_defaults_and_keywords(self):
        a = prepared()
        result, calls, _ = self.send(a, [{u"precioCAEkWh": 1, u"ahorroEnergetico": 2}])
        d = calls[0]
        self.assertEqual((d["token"], d["file"], d["dicc"][u"aceptado"], d["dicc"][u"versionComplemento"]),
                         (None, None, False, None))
        profile = {u"username": u"otra", u"id": 3}
        for given, text in [({}, PROFILE_TEXT), (None, PROFILE_TEXT), (profile, as_json(profile))]:
            _, calls, _ = self.send(a, [{u"precioCAEkWh": 1, u"ahorroEnergetico": 2}], profile=given,
                                    versionComplemento="v", aceptado=0)
            self.assertEqual(calls[0]["dicc"][u"profile"], text)
            self.assertIs(calls[0]["dicc"][u"aceptado"], 0)

    def test_party_texts(self):
        cases = [
            # (accepted, representative, intermediary, its representative, entries filled)
            (False, True, True, True, []),
            (True, True, True, True, PARTY_ENTRIES),
            (True, False, True, True, [u"propietarioAhorro", u"intermediario", u"representanteIntermediario"]),
            (True, None, True, False, [u"propietarioAhorro", u"intermediario"]),
            (True, True, False, False, [u"propietarioAhorro", u"representantePropietarioAhorro"]),
            (True, True, None, False, [u"propietarioAhorro", u"representantePropietarioAhorro"]),
            (1, False, False, False, [u"propietarioAhorro"]),
        ]
        for aceptado, rep, inter, rep_inter, filled_entries in cases:
            label = (aceptado, rep, inter, rep_inter)
            base = kit.proyecto()
            owner = parties(base, representante=bool(rep), intermediario=bool(inter), rep_intermediario=rep_inter)
            if rep is None:
                owner.representante = None      # present but false
            if inter is None:
                self.assertFalse(hasattr(base.proyecto, "datosIntermediario"))
            elif inter is False:
                base.proyecto.datosIntermediario = None
            a = prepared(base=base)
            _, calls, _ = self.send(a, [{u"precioCAEkWh": 1, u"ahorroEnergetico": 2}], aceptado=aceptado)
            dicc = calls[0]["dicc"]
            expected = {
                u"propietarioAhorro": lambda: owner,
                u"representantePropietarioAhorro": lambda: owner.representante,
                u"intermediario": lambda: base.proyecto.datosIntermediario,
                u"representanteIntermediario": lambda: base.proyecto.datosIntermediario.representante,
            }
            for k in PARTY_ENTRIES:
                if k in filled_entries:
                    self.assertEqual(dicc[k], as_json(expected[k]().get_dict_datos()), (label, k))
                else:
                    self.assertEqual(dicc[k], "{}", (label, k))
        # An accepted request needs the owner.
        a = prepared()
        with kit.Post({}) as post:
            self.assertRaises(AttributeError, a.conexionServidorCaes, aceptado=True)
        self.assertEqual(post.calls, [])

    def test_error_line_of_a_server_echoing_the_request(self):
        # One line, the server's line breaks escaped; the caller's token in
        # every form, the settings' credentials and any "Bearer" credential
        # masked.
        import Quillmar.librerias.interfazTrd_v3200.caes.serverLink as sl
        token = u"T0k en&=+\xf1Usuario"
        saved, secret = sl.client_secret, "S3cr3t0 &=+ del cliente"
        sl.client_secret = secret
        try:
            for error, line in [
                    (u"POST / HTTP/1.1\r\nAuthorization: Bearer " + token + u"\r\nHost: x",
                     u"POST / HTTP/1.1\\r\\nAuthorization: Bearer ***\\r\\nHost: x"),
                    ({u"Authorization": u"Bearer " + token}, u"{u'Authorization': u'Bearer ***'}"),
                    ([u"Bearer otroToken-de.la~Cuenta+/=", u"bearer\totro"], u"[u'Bearer ***', u'bearer\\totro']"),
                    (u"token=T0k+en%26%3D%2B%C3%B1Usuario\u2028" + repr(token), u"token=***\\u2028u'***'"),
                    (u"cliente: " + secret.decode("ascii") + u"\x85", u"cliente: ***\\x85"),
                    ("a\nb \xf1", "a\\nb \xf1"),
            ]:
                a = prepared(1)
                result, calls, out = self.send(a, [{u"error": error}], token=token.encode("utf-8"))
                if isinstance(line, unicode):
                    line = line.encode("ascii", "backslashreplace")
                expected = "Error en la respuesta del servidor: " + line
                self.assertEqual(out, expected + "\n", repr((error, out)))
        finally:
            sl.client_secret = saved
        # Without the client's settings to mask, the server's text is left out.
        import sys
        name = sl.__name__
        sys.modules[name] = None
        try:
            result, calls, out = self.send(prepared(1), [{u"error": u"clave " + token}], token=u"t")
        finally:
            sys.modules[name] = sl
        self.assertEqual(out, "Error en la respuesta del servidor: ***\n")

    def test_an_interrupt_while_the_error_line_is_masked_passes(self):
        # The caller's token is one of the secrets of the error line, its
        # repr one of the forms masked: an interrupt as that is made (a
        # signal handler's) ends the call, and no line is written; the
        # server's text is not left out instead.
        class Token(unicode):
            def __repr__(self):
                raise KeyboardInterrupt("al enmascarar")

        a = prepared(2)
        with kit.Post({u"error": u"rechazada"}, {u"precioCAEkWh": 1.0, u"ahorroEnergetico": 9.0}) as post:
            with kit.Console() as out:
                with self.assertRaises(KeyboardInterrupt) as ctx:
                    a.conexionServidorCaes(token=Token(u"t0kenDelUsuario"))
        self.assertEqual(str(ctx.exception), "al enmascarar")
        self.assertEqual(len(post.calls), 1, "the next sheet is not sent")
        self.assertEqual(out.text, "")

    def test_replies(self):
        ok1 = {u"precioCAEkWh": 0.5, u"ahorroEnergetico": 1000.0}
        ok2 = {"precioCAEkWh": 0.25, "ahorroEnergetico": 400.0, "otro": 1}
        cases = [
            # (replies, sheet values after, line written, totals)
            ([ok1], [(0.5, 1000.0)], "", (1000.0, 500.0)),
            ([{u"error": u"Ficha no válida"}, ok2], [(0, u"-"), (0.25, 400.0)],
             "Error en la respuesta del servidor: Ficha no v\\xe1lida\n", (400.0, 100.0)),
            ([ok1, None], [(0.5, 1000.0), (0, u"-")], "", (1000.0, 500.0)),
            ([{"error": "error"}], [(0, u"-")], "Error en la respuesta del servidor: error\n", (0, 0)),
            ([{"error": "Respuesta \xf1"}], [(0, u"-")], "Error en la respuesta del servidor: Respuesta \xf1\n",
             (0, 0)),
            ([{"error": None, "precioCAEkWh": 1}], [(0, u"-")], "Error en la respuesta del servidor: None\n", (0, 0)),
        ]
        for replies, values, line, totals in cases:
            a = prepared(len(replies))
            result, calls, out = self.send(a, list(replies))
            self.assertIs(result, replies[-1])
            self.assertEqual(len(calls), len(replies))
            got = [(s.preciokWh, s.ahorroEnergetico) for s in a.fichas]
            self.assertEqual(got, values, replies)
            self.assertEqual([type(p) for p, _ in got], [type(p) for p, _ in values])
            self.assertEqual(out, line, replies)
            self.assertEqual((a.ahorroEnergetico, a.ahorroEconomico), totals, replies)
            for t, e in zip((a.ahorroEnergetico, a.ahorroEconomico), totals):
                self.assertIs(type(t), type(e))

    def test_replies_that_raise(self):
        cases = [
            # (reply, error, sheet after: price, saving)
            (RuntimeError("transporte"), RuntimeError, (0.0, 0.0)),
        ]
        for reply, error, after in cases:
            a = prepared(2)
            first, second = list(a.fichas)
            with kit.Post({u"precioCAEkWh": 1.0, u"ahorroEnergetico": 9.0}, reply) as post:
                self.assertRaises(error, a.conexionServidorCaes)
            self.assertEqual(len(post.calls), 2)
            self.assertEqual((first.preciokWh, first.ahorroEnergetico), (1.0, 9.0), reply)
            self.assertEqual((second.preciokWh, second.ahorroEnergetico), after, reply)

    def test_no_sheet(self):
        a = kit.actuacion()
        result, calls, out = self.send(a, [])
        self.assertEqual(result, {"errors": u"No hay ficha estandard para esta actuación"})
        self.assertIs(type(list(result)[0]), str)
        self.assertEqual((calls, out), ([], ""))
        self.assertIsNot(a.conexionServidorCaes(), result)

    def test_each_request_forms_its_texts_anew(self):
        seen = []

        def datos(sheet):
            seen.append(sheet)
            return {u"codigo": sheet.codigo, u"n": len(seen), u"justificacion": u""}
        self.fakes.__exit__()
        self.fakes = kit.FakeSheets(dict_of=datos)
        self.fakes.__enter__()
        a = prepared(3)
        project_calls = []
        real = a.get_dict_datos

        def project():
            project_calls.append(1)
            return real()
        a.get_dict_datos = project
        r = {u"precioCAEkWh": 1, u"ahorroEnergetico": 2}
        _, calls, _ = self.send(a, [r, r, r])
        self.assertEqual(len(project_calls), 1)
        self.assertEqual(seen, list(a.fichas))
        self.assertEqual([json.loads(c["dicc"][u"ficha"])[u"n"] for c in calls], [1, 2, 3])
        self.assertEqual(len(set(id(c["dicc"]) for c in calls)), 3)
        # Sending again sends every sheet again.
        _, calls, _ = self.send(a, [None, r, r])
        self.assertEqual(len(calls), 3)
        self.assertEqual([s.ahorroEnergetico for s in a.fichas], [u"-", 2, 2])

    def test_values_without_json_form(self):
        bad = object()
        cases = [("profile", dict(profile={u"x": bad})),
                 ("project", None), ("sheet", None)]
        for label, kwargs in cases:
            a = prepared()
            if label == "project":
                a.conjunto.proyecto.HE1 = bad
            if label == "sheet":
                list(a.fichas)[0].get_dict_datos = lambda: {u"codigo": bad}
            with kit.Post({}) as post:
                self.assertRaises(TypeError, a.conexionServidorCaes, **(kwargs or {}))
            self.assertEqual(post.calls, [], label)


class DefaultProfileSetting(unittest.TestCase):

    def setUp(self):
        self.saved = M.perfilConsulta
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()

    def tearDown(self):
        M.perfilConsulta = self.saved
        self.fakes.__exit__()

    def test_forms_of_the_setting(self):
        cases = [
            # (setting, profile sent or error)
            (u'{"username": "u", "id": 2}', u'{\n    "username": "u",\n    "id": 2\n}'),
            ({u"username": u"d"}, u'{\n    "username": "d"\n}'),
            (None, RuntimeError),
            ("", RuntimeError),
            ("no es JSON", ValueError),
            ("[1, 2]", ValueError),
            (12, ValueError),
        ]
        for setting, expected in cases:
            M.perfilConsulta = setting
            a = prepared()
            with kit.Post({u"precioCAEkWh": 1, u"ahorroEnergetico": 2}) as post:
                if isinstance(expected, type):
                    with self.assertRaises(expected) as ctx:
                        a.conexionServidorCaes()
                    self.assertEqual(post.calls, [], setting)
                    if expected is RuntimeError:
                        self.assertEqual(ctx.exception.args[0],
                                         u"Falta el ajuste 'perfilConsulta' en la configuración del complemento.")
                    # A profile given by the caller needs no setting.
                    self.assertEqual(a.conexionServidorCaes(profile={u"id": 1}),
                                     {u"precioCAEkWh": 1, u"ahorroEnergetico": 2})
                    self.assertEqual(post.calls[0]["dicc"][u"profile"], u'{\n    "id": 1\n}')
                    # Nor does an action without sheets.
                    self.assertIn("errors", kit.actuacion().conexionServidorCaes())
                else:
                    a.conexionServidorCaes()
                    self.assertEqual(post.calls[0]["dicc"][u"profile"], expected, setting)

    def test_a_dictionary_setting_is_copied_for_each_call(self):
        M.perfilConsulta = {u"username": u"d"}
        a = prepared()
        with kit.Post({u"precioCAEkWh": 1, u"ahorroEnergetico": 2}):
            a.conexionServidorCaes()
        self.assertEqual(M.perfilConsulta, {u"username": u"d"})


class ThroughTheServerClient(unittest.TestCase):
    """The request goes through the CAE server client as a form POST."""

    def setUp(self):
        requests.reset()
        self.fakes = kit.FakeSheets()
        self.fakes.__enter__()

    def tearDown(self):
        self.fakes.__exit__()
        requests.reset()

    def test_form_fields_and_reply(self):
        a = prepared(2)
        requests.reply(requests.respuesta({u"precioCAEkWh": 0.03, u"ahorroEnergetico": 100.0}),
                       requests.respuesta({u"error": u"rechazada"}))
        with kit.Console() as out:
            result = a.conexionServidorCaes(token=u"tokenUsuarioPrueba", aceptado=False, versionComplemento=u"1.0")
        self.assertEqual(result, {u"error": u"rechazada"})
        self.assertEqual(len(requests.calls), 2)
        call = requests.calls[0]
        self.assertEqual(call.url, "https://caes.prueba.test/gestion/creacionActuacionCaeDesdeTrd/")
        fields = dict(call.fields())
        self.assertEqual(sorted(fields), sorted(ENTRIES))
        self.assertNotIn("tokenUsuarioPrueba", out.text)
        s1, s2 = list(a.fichas)
        self.assertEqual([(s1.preciokWh, s1.ahorroEnergetico), (s2.preciokWh, s2.ahorroEnergetico)],
                         [(0.03, 100.0), (0, u"-")])
        self.assertIn("Error en la respuesta del servidor: rechazada", out.text)


if __name__ == "__main__":
    unittest.main()
