# -*- coding: utf-8 -*-
"""The CAE server client refuses a header value that holds a CR or LF
anywhere before anything is sent, with the HTTP client's InvalidHeader naming
only the header: the value (a bearer token) appears neither in the error nor
on standard output nor in a message box."""
import collections
import json
import unittest

import caeskit  # noqa: F401  (settings file and stand-ins)
from caeskit import ACCESS_TOKEN, SETTINGS, USER_TOKEN, ServerTestCase
import requests
import requests.exceptions as rx
from requests.structures import CaseInsensitiveDict
import wx
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl

REFUSAL = "Invalid return character in header: Authorization"


def broken(token):
    """The token with a line break at each place that matters, as
    (label, value, pieces that must never be shown)."""
    half = len(token) // 2
    pieces = [token, token[:half], token[half:]]
    return [
        ("trailing LF", token + "\n", pieces),
        ("trailing CR LF", token + "\r\n", pieces),
        ("trailing CR", token + "\r", pieces),
        ("leading LF", "\n" + token, pieces),
        ("LF inside", token[:half] + "\n" + token[half:], pieces),
        ("CR inside", token[:half] + "\r" + token[half:], pieces),
        ("LF then blank inside", token[:half] + "\n " + token[half:], pieces),
        ("unicode, trailing LF", token.decode("ascii") + u"\n", pieces),
    ]


class HeaderValueTest(ServerTestCase):
    def setUp(self):
        ServerTestCase.setUp(self)
        self.extra_secrets = broken(USER_TOKEN)[0][2]

    def assertNothingSent(self, label):
        self.assertEqual([call.sent for call in requests.calls if call.sent], [], label)

    def assertRefused(self, label, call, pieces):
        with self.assertRaises(rx.InvalidHeader) as cm:
            call()
        self.assertEqual(str(cm.exception), REFUSAL, label)
        for piece in pieces:
            self.assertNotIn(piece, unicode(cm.exception.args), label)
        self.assertNothingSent(label)

    def test_profile_request_with_a_broken_token(self):
        for label, token, pieces in broken(USER_TOKEN):
            requests.reset()
            requests.reply(requests.respuesta({"username": "u"}))
            self.assertRefused(label, lambda: sl.getUserInfo(token), pieces)

    def test_token_check_with_a_broken_introspection_token(self):
        self.extra_secrets = broken(SETTINGS["tokenIntrospeccion"])[0][2]
        for label, value, pieces in broken(SETTINGS["tokenIntrospeccion"]):
            requests.reset()
            requests.reply(requests.respuesta({"active": True}))
            sl.tokenIntrospeccion = value
            self.assertRefused(label, lambda: sl.compruebaToken(USER_TOKEN), pieces)

    def test_cae_request_with_a_broken_token_reports_the_header(self):
        for label, token, pieces in broken(USER_TOKEN):
            requests.reset()
            wx.reset()
            self.console.chunks = []
            requests.reply(requests.respuesta({"precioCAEkWh": 1}))
            self.assertIsNone(sl.postCreacionActuacionCae({"a": "1"}, token), label)
            self.assertNothingSent(label)
            self.assertErrorBox(unicode(REFUSAL))
            self.assertEqual(self.console.lines(), [REFUSAL], label)

    def test_only_header_values_are_checked(self):
        # A line break in a form value is encoded, not refused.
        requests.reply(requests.respuesta({"active": False}))
        self.assertEqual(sl.compruebaToken(USER_TOKEN + "\n"), {"active": False})
        self.assertEqual(len(requests.calls), 1)
        self.assertEqual(requests.calls[0].data, {"token": USER_TOKEN + "\n"})
        # A clean header goes as it is.
        requests.reply(requests.respuesta({"username": "u"}))
        self.assertEqual(sl.getUserInfo(USER_TOKEN), {"username": "u"})
        self.assertEqual(requests.calls[1].headers, {"Authorization": "Bearer " + USER_TOKEN})


class ReadOnlyHeaders(collections.Mapping):
    """A mapping that is no dict, read through items() as the client reads it."""

    def __init__(self, items):
        self._items = list(items)

    def __getitem__(self, k):
        return dict(self._items)[k]

    def __iter__(self):
        return iter([k for k, _ in self._items])

    def __len__(self):
        return len(self._items)


class HeaderItems(object):
    """Headers whose items() misbehaves."""

    def __init__(self, items):
        self._items = items

    def items(self):
        if isinstance(self._items, BaseException):
            raise self._items
        return self._items


MAPPINGS = [
    ("dict", dict),
    ("OrderedDict", collections.OrderedDict),
    ("CaseInsensitiveDict", CaseInsensitiveDict),
    ("another mapping", ReadOnlyHeaders),
]


class OtherMappingsTest(ServerTestCase):
    """conexion takes its headers as any mapping the client accepts: each is
    checked for line breaks and its token masked as a dict's is."""

    def setUp(self):
        ServerTestCase.setUp(self)
        self.extra_secrets = broken(USER_TOKEN)[0][2]

    def test_a_line_break_is_refused_naming_the_header(self):
        # A final LF passes the client's own check; the interpreter's HTTP
        # connection would then quote the whole value.
        for label, kind in MAPPINGS:
            for value in ["Bearer " + USER_TOKEN + "\n", "Bearer " + USER_TOKEN + "\r\n"]:
                requests.reset()
                wx.reset()
                self.console.chunks = []
                headers = kind([("Content-Type", "text/plain"), ("Authorization", value)])
                self.assertIsNone(sl.conexion({"a": "1"}, "https://h.test/x/", headers), label)
                self.assertEqual([c.sent for c in requests.calls if c.sent], [], label)
                self.assertErrorBox(unicode(REFUSAL))
                self.assertEqual(self.console.lines(), [REFUSAL], label)
                self.assertNoSecretShown()

    def test_the_token_is_masked_in_the_report(self):
        for label, kind in MAPPINGS:
            for name in ["Authorization", "authorization", "AUTHORIZATION"]:
                requests.reset()
                wx.reset()
                self.console.chunks = []
                # an error quoting the token elsewhere than after "Bearer"
                requests.reply(rx.HTTPError("rechazado token=%s %s" % (USER_TOKEN, json.dumps(
                    {"t": USER_TOKEN.decode("ascii")}))))
                headers = kind([(name, "Bearer " + USER_TOKEN)])
                self.assertIsNone(sl.conexion({}, "https://h.test/x/", headers), label)
                self.assertEqual(len(requests.calls[0].sent), 1, label)
                self.assertEqual(self.console.lines(), ['rechazado token=*** {"t": "***"}'], label)
                self.assertNoSecretShown()

    def test_headers_that_cannot_be_read_send_nothing(self):
        for label, items, error in [
                ("items() raises", RuntimeError("no headers"), RuntimeError),
                ("an item that is no pair", [("Authorization", "Bearer " + USER_TOKEN, "x")], ValueError),
                ("an item that is no sequence", [7], ValueError)]:
            requests.reset()
            wx.reset()
            self.console.chunks = []
            self.assertRaises(error, sl.conexion, {}, "https://h.test/x/", HeaderItems(items))
            self.assertEqual([c.sent for c in requests.calls if c.sent], [], label)


class NonAsciiTokenTest(ServerTestCase):
    """A unicode token with a letter the header cannot carry: the
    UnicodeEncodeError reaches the caller as it is, with no argument that
    carries the token."""

    TOKEN = u"us3rT0k\xe9nDelUsuario"
    INTRO = u"intr0sp\xe9ccionDePrueba"
    ISSUED = u"acc3ss\xe9DeLaCuentaDeConsulta"

    def setUp(self):
        ServerTestCase.setUp(self)
        self.extra_secrets = [v for t in (self.TOKEN, self.INTRO, self.ISSUED)
                              for v in (t, t[:8], t[-8:], repr(t)[2:-1], json.dumps(t)[1:-1])]

    def test_the_error_keeps_its_type_without_the_token(self):
        def introspection(token):
            sl.tokenIntrospeccion = self.INTRO
            return sl.compruebaToken(token)

        for label, replies, call in [
                ("profile", [], lambda: sl.getUserInfo(self.TOKEN)),
                ("token check", [], lambda: introspection(USER_TOKEN)),
                ("action with the token", [], lambda: sl.postCreacionActuacionCae({"a": "1"}, self.TOKEN)),
                ("action with the query account", [requests.respuesta({"access_token": self.ISSUED})],
                 lambda: sl.postCreacionActuacionCae({"a": "1"}))]:
            requests.reset()
            requests.reply(*replies)
            sl.tokenIntrospeccion = SETTINGS["tokenIntrospeccion"]
            with self.assertRaises(UnicodeEncodeError) as cm:
                call()
            e = cm.exception
            self.assertIs(type(e), UnicodeEncodeError, label)
            self.assertEqual((e.encoding, e.reason), ("ascii", "ordinal not in range(128)"), label)
            self.assertEqual(e.args, (e.encoding, e.object, e.start, e.end, e.reason), label)
            self.assertEqual(e.object[e.start:e.end], e.object, label)
            shown = [repr(e), repr(e.args), str(e), unicode(e), e.object, repr(e.__dict__)]
            for secret in self.extra_secrets:
                for text in shown:
                    self.assertNotIn(secret, text, (label, text))
            self.assertEqual([c.sent for c in requests.calls if c.sent and "token" not in c.url], [], label)


if __name__ == "__main__":
    unittest.main()
