# -*- coding: utf-8 -*-
"""The CAE server client refuses a header value that holds a CR or LF
anywhere before anything is sent, with the HTTP client's InvalidHeader naming
only the header: the value (a bearer token) appears neither in the error nor
on standard output nor in a message box."""
import unittest

import caeskit  # noqa: F401  (settings file and stand-ins)
from caeskit import SETTINGS, USER_TOKEN, ServerTestCase
import requests
import requests.exceptions as rx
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


if __name__ == "__main__":
    unittest.main()
