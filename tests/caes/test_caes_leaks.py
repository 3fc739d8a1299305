# -*- coding: utf-8 -*-
"""Reference leaks of the three CAE support modules, on success and error
paths, and hostile arguments through the server client's deeper paths."""
import os
import shutil
import sys
import tempfile
import unittest

import caeskit
from caeskit import SETTINGS, serverLink as sl
import requests
import requests.exceptions as rx
from requests.structures import CaseInsensitiveDict
import wx
from support.leakcheck import assert_no_leak

from Quillmar.librerias.interfazTrd_v3200.caes import idChecks, zoneCoefficients


class CutRaw(object):
    """A body that came off the wire shorter than the length its reply
    declares."""

    body = "[1, 2, 3]"

    def __init__(self):
        self.taken = 0

    def stream(self, amount, decode_content=True):
        self.taken = len(self.body)
        yield self.body

    def tell(self):
        return self.taken

    def close(self):
        pass


def cut_reply():
    return requests.Response(None, 200, {"Content-Length": "100"}, raw=CutRaw())


class Sink(object):
    encoding = None

    def write(self, s):
        pass


GRANT = requests.respuesta({"access_token": u"t0k3nDePrueba"})
REFUSAL = requests.respuesta({"error": "invalid_grant", "error_description": u"Contrase\xf1a mal"}, 400)
ACTION = requests.respuesta({"precioCAEkWh": 0.01, "ahorroEnergetico": 10.0})
NOT_JSON = requests.respuesta("<html/>", 500)


def echoed(kind, *args):
    """An error of the client quoting what it was sent, made anew for each
    call (its text is masked in place)."""
    def answer(call):
        raise kind(*args)
    return answer


class Leaks(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.report = os.path.join(self.tmp, "informe.pdf")
        with open(self.report, "wb") as f:
            f.write("%PDF informe")
        self._stdout = sys.stdout
        sys.stdout = Sink()
        for name, value in SETTINGS.items():
            setattr(sl, name, value)

    def tearDown(self):
        sys.stdout = self._stdout
        shutil.rmtree(self.tmp)
        requests.reset()
        wx.reset()

    def test_id_checks_and_coefficients(self):
        nif, nie, cif, zone = "12345678Z", u"X1234567L", "B12345678", u"C3"
        for label, fn, expect in [
                ("dni ok", lambda: idChecks.comprobacionLetraDNI(nif), None),
                ("dni bad", lambda: idChecks.comprobacionLetraDNI("1234567AZ"), None),
                ("dni none", lambda: idChecks.comprobacionLetraDNI(None), None),
                ("dni short", lambda: idChecks.comprobacionLetraDNI("1"), None),
                ("nie ok", lambda: idChecks.comprobacionLetraNIE(nie), None),
                ("nie other letter", lambda: idChecks.comprobacionLetraNIE("A1234567L"), None),
                ("nie empty", lambda: idChecks.comprobacionLetraNIE(""), IndexError),
                ("nie keyword", lambda: idChecks.comprobacionLetraNIE(nie=nie), TypeError),
                ("cif ok", lambda: idChecks.comprobacionCIF(cif), None),
                ("cif digit", lambda: idChecks.comprobacionCIF(nif), None),
                ("cif empty", lambda: idChecks.comprobacionCIF(u""), IndexError),
                ("zone", lambda: zoneCoefficients.coeficienteGgradosHora(zone), None),
                ("zone keyword", lambda: zoneCoefficients.coeficienteGgradosHora(zonaClimaticaHE1=zone), None),
                ("zone unknown", lambda: zoneCoefficients.coeficienteGgradosHora("C3c"), KeyError),
                ("zone default", lambda: zoneCoefficients.coeficienteGgradosHora(), KeyError),
                ("zone two", lambda: zoneCoefficients.coeficienteGgradosHora(zone, zone), TypeError)]:
            assert_no_leak(self, fn, watch=(nif, nie, cif, zone), expect=expect)

    def test_server_client(self):
        report, form, token = self.report, {"perfil": "{}"}, "us3rT0k3n"

        def call(replies, f, *args, **kwargs):
            def run():
                requests.reset()
                wx.reset()
                requests.reply(*replies)
                try:
                    return f(*args, **kwargs)
                except Exception as e:
                    # an error that passes on never quotes the token
                    if token in repr(e) + repr(e.args):
                        raise AssertionError("token shown: %r" % (e,))
                    raise
            return run

        missing = os.path.join(self.tmp, "falta.pdf")
        for label, fn, expect in [
                ("action with token", call([ACTION], sl.postCreacionActuacionCae, dicc=form, token=token,
                                           file=report), None),
                ("action query account", call([GRANT, ACTION], sl.postCreacionActuacionCae, dicc=form), None),
                ("action refused account", call([REFUSAL], sl.postCreacionActuacionCae, dicc=form), None),
                ("action no connection", call([rx.ConnectionError("x")], sl.postCreacionActuacionCae,
                                              dicc=form, token=token, file=report), None),
                ("action interrupted", call([KeyboardInterrupt()], sl.postCreacionActuacionCae,
                                            dicc=form, token=token, file=report), None),
                ("action missing report", call([], sl.postCreacionActuacionCae, dicc=form, token=token,
                                               file=missing), None),
                ("action token not json", call([NOT_JSON], sl.postCreacionActuacionCae, dicc=form),
                 ValueError),
                ("conexion not json", call([NOT_JSON], sl.conexion, form, "https://h.test/", {}, report), None),
                ("conexion accented error", call([rx.ConnectionError(u"Conexi\xf3n")], sl.conexion,
                                                 form, "https://h.test/"), None),
                ("conexion bad address", call([], sl.conexion), None),
                ("token grant", call([GRANT], sl.getToken, "u", u"contrase\xf1a"), None),
                ("token refusal", call([REFUSAL], sl.getToken, "u", "p"), None),
                ("token no connection", call([rx.SSLError("x")], sl.getToken, "u", "p"), None),
                ("token no description", call([requests.respuesta({})], sl.getToken, "u", "p"), KeyError),
                ("check", call([ACTION], sl.compruebaToken, token), None),
                ("check not json", call([NOT_JSON], sl.compruebaToken, token), ValueError),
                ("profile", call([ACTION], sl.getUserInfo, token), None),
                ("profile no connection", call([rx.ConnectionError("x")], sl.getUserInfo), None),
                ("profile accented token", call([], sl.getUserInfo, u"t\xf6ken" + token), UnicodeEncodeError),
                ("action accented token", call([], sl.postCreacionActuacionCae, dicc=form, token=u"\xf1" + token),
                 UnicodeEncodeError),
                ("token redirected", call([echoed(rx.InvalidSchema, "password=p%C3%A1ss+w%26rd&x=Bearer " + token)],
                                          sl.getToken, "u", u"p\xe1ss w&rd"), rx.InvalidSchema),
                ("profile redirected", call([echoed(rx.InvalidSchema, u"Bearer " + token + u"\xf1")],
                                            sl.getUserInfo, token), rx.InvalidSchema),
                ("check failed", call([echoed(RuntimeError, token, 7, None, token.decode("ascii"))],
                                      sl.compruebaToken, token), RuntimeError),
                ("conexion other mapping", call([echoed(rx.HTTPError, "token=" + token)], sl.conexion, form,
                                                "https://h.test/", CaseInsensitiveDict(Authorization="Bearer " + token)),
                 None),
                ("conexion other mapping, line break", call([], sl.conexion, form, "https://h.test/",
                                                            CaseInsensitiveDict(Authorization=token + "\n")), None),
                ("token cut chunked", call([rx.ChunkedEncodingError("x")], sl.getToken, "u", "p"), None),
                ("token cut short", call([cut_reply()], sl.getToken, "u", "p"), None),
                ("check long number", call([requests.Response("[%s]" % ("7" * 4301))], sl.compruebaToken, token),
                 ValueError)]:
            assert_no_leak(self, fn, watch=(report, form, token), expect=expect)

    def test_missing_settings(self):
        def run():
            wx.reset()
            saved = sl.serverCaes, sl.server
            sl.serverCaes = sl.server = None
            try:
                sl.postCreacionActuacionCae(dicc={}, token="t")
                sl.getToken("u", "p")
                sl.compruebaToken("t")
            finally:
                sl.serverCaes, sl.server = saved
        assert_no_leak(self, run)

    def test_handler_classes_found_at_failure_time(self):
        # the handlers' classes rebound or gone: matched, unmatched and
        # NameError paths of conexion and of the token request
        report, exc = self.report, rx.ConnectionError("x")

        def run(bindings, f, outcome, *args):
            def go():
                requests.reset()
                wx.reset()
                saved = dict((n, getattr(sl, n)) for n in bindings)
                for n, v in bindings.items():
                    if v is None:
                        delattr(sl, n)
                    else:
                        setattr(sl, n, v)
                try:
                    requests.reply(outcome)
                    return f(*args)
                finally:
                    for n, v in saved.items():
                        setattr(sl, n, v)
            return go

        for label, fn, expect in [
                ("conexion rebound", run({"HTTPError": KeyboardInterrupt}, sl.conexion, KeyboardInterrupt(),
                                         {}, "https://h.test/", {}, report), None),
                ("conexion name gone", run({"HTTPError": None}, sl.conexion, exc,
                                           {}, "https://h.test/", {}, report), NameError),
                ("token rebound", run({"ConnectionError": rx.HTTPError}, sl.getToken, rx.HTTPError("x"),
                                      "u", "p"), None),
                ("token name gone", run({"ConnectionError": None}, sl.getToken, exc, "u", "p"), NameError)]:
            assert_no_leak(self, fn, watch=(report, exc), expect=expect)

    def test_hostile_arguments_reach_the_deeper_paths(self):
        class Raiser(object):
            def __getattr__(self, name):
                raise RuntimeError(name)

            def __str__(self):
                raise RuntimeError("str")

            __unicode__ = __repr__ = __str__

            def __nonzero__(self):
                raise RuntimeError("truth")

        class BadText(unicode):
            def __unicode__(self):
                raise RuntimeError("unicode")

        class Items(object):
            def __init__(self, items):
                self.given = items

            def items(self):
                if isinstance(self.given, BaseException):
                    raise self.given
                return self.given

        hostile = [None, 0, 2 ** 100, 1.5, "", "x", u"\xf1\u20ac", "\xff\xfe", [], {}, {"Authorization": 1},
                   {"Authorization": Raiser()}, {Raiser(): 1}, Raiser(), BadText(u"Bearer abc\xf1"),
                   object(), self.report, Items(RuntimeError("items")), Items([1, (2,), "ab", Raiser()]),
                   Items(Raiser()), Items([(Raiser(), Raiser())]), Items(iter([("Authorization", "x\n")])),
                   CaseInsensitiveDict(Authorization=BadText(u"Bearer abc\n")),
                   rx.HTTPError(Raiser(), BadText(u"x"))]
        outcomes = [GRANT, REFUSAL, ACTION, NOT_JSON, requests.respuesta("null"),
                    requests.respuesta({"access_token": Raiser.__name__}), rx.ConnectionError(Raiser()),
                    rx.HTTPError(u"\xf1"), RuntimeError(), rx.InvalidSchema(Raiser(), BadText(u"Bearer x"), 3),
                    UnicodeEncodeError("ascii", BadText(u"Bearer abc\xf1"), 9, 10, "x")]
        functions = [sl.conexion, sl.getToken, sl.compruebaToken, sl.getUserInfo, sl.postCreacionActuacionCae]
        n = 0
        for f in functions:
            for i, bad in enumerate(hostile):
                for position in range(4):
                    args = ["https://h.test/", "abcd", {}, None][:max(position + 1, 2)]
                    args[position] = bad
                    requests.reset()
                    wx.reset()
                    requests.reply(outcomes[(i + position) % len(outcomes)],
                                   outcomes[(i + position + 1) % len(outcomes)])
                    try:
                        f(*args)
                    except Exception:
                        pass
                    n += 1
        self.assertGreater(n, 0)
        # still working afterwards
        requests.reset()
        requests.reply(ACTION)
        self.assertEqual(sl.postCreacionActuacionCae(dicc={}, token="t"),
                         {u"precioCAEkWh": 0.01, u"ahorroEnergetico": 10.0})


if __name__ == "__main__":
    unittest.main()
