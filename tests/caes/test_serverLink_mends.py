# -*- coding: utf-8 -*-
"""The CAE server client: error lines written as one line, every printed
form of a secret masked, the report's file name handed to the HTTP client as
unicode, and time-outs taking the path of a failed connection."""
# memcheck: skip   (starts interpreters and waits on loopback servers)
import json
import os
import shutil
import tempfile
import unittest

import caeskit
from caeskit import CONNECTION_FAILURE, CONNECTION_FAILURE_TEXT, SETTINGS, USER_TOKEN, ServerTestCase
import requests
import requests.exceptions as rx
import wx
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
from support.faultyserver import RawServer, reply_bytes
from support import fresh


def reply(obj, status=200):
    return requests.respuesta(obj, status)


forms = caeskit.forms


class OneLineTest(ServerTestCase):
    def test_error_text_with_line_breaks(self):
        # Line breaks shown escaped, as repr shows them.
        for text, line in [("fallo\nlinea forjada", "fallo\\nlinea forjada"),
                           ("fallo\r\nX-Forjada: 1", "fallo\\r\\nX-Forjada: 1"),
                           ("a\rb\n\nc", "a\\rb\\n\\nc"),
                           (u"a\u2028b\x85c", "a\\u2028b\\x85c"),
                           (u"Conexi\xf3n\nperdida", "Conexi\\xf3n\\nperdida")]:
            requests.reset()
            wx.reset()
            self.console.chunks = []
            requests.reply(rx.ConnectionError(text))
            self.assertIsNone(sl.conexion({}, "https://h.test/x/", {}))
            self.assertEqual(self.console.lines(), [line])
            self.assertErrorBox(text if isinstance(text, unicode) else text.decode("ascii"))

    def test_refusal_description_with_line_breaks(self):
        requests.reply(reply({"error": "invalid_grant", "error_description": u"mal\nError: forjado"}, 400))
        sl.getToken("u", "p")
        lines = self.console.lines()
        self.assertEqual(lines[1], "Error: mal\\nError: forjado")
        self.assertEqual(len(lines), 3)


class SecretFormsTest(ServerTestCase):
    """Secrets holding a backslash, a quote or an accented letter, echoed by
    the server on every output path."""

    SECRETS = {
        "client_secret": "Cl1ent\\Secr3t\\x41",
        "tokenIntrospeccion": 'Intr0"sp3cc\'10n"',
        "passwordConsulta": u"clave_\xf1_99".encode("utf-8"),
    }

    def setUp(self):
        ServerTestCase.setUp(self)
        for name, value in self.SECRETS.items():
            setattr(sl, name, value)
        self.extra_secrets = sorted(set.union(*[forms(v) for v in list(self.SECRETS.values())
                                                + [u"contrase\xf1a\\\"x", self.TOKEN]]))

    TOKEN = 'T0ken\\"q'   # a user's token, with a backslash and a quote

    def test_every_path(self):
        password = u"contrase\xf1a\\\"x"
        echo = dict((k, v.decode("utf-8")) for k, v in self.SECRETS.items())
        settings_echo = dict(echo)
        echo["password"] = password
        paths = [
            ("token refusal", [reply(dict(echo, error="invalid_grant", error_description=u"%r %s" % (
                echo, json.dumps(echo))), 400)], lambda: sl.getToken("u", password)),
            ("token check", [reply(echo)], lambda: sl.compruebaToken(password)),
            ("profile", [reply(dict(echo, password=self.TOKEN))], lambda: sl.getUserInfo(self.TOKEN)),
            ("action error", [rx.HTTPError(u"%r %s" % (dict(echo, password=self.TOKEN),
                                                       json.dumps(dict(echo, password=self.TOKEN))))],
             lambda: sl.postCreacionActuacionCae({}, self.TOKEN)),
            ("action with the query account", [reply(dict(settings_echo, error_description=u"%r %s" % (
                settings_echo, json.dumps(settings_echo))), 400)], lambda: sl.postCreacionActuacionCae({})),
            ("header refused", [],
             lambda: sl.conexion({}, "https://h.test/", {"Authorization": "Bearer " + self.TOKEN + "\n"})),
        ]
        for label, replies, call in paths:
            requests.reset()
            wx.reset()
            self.console.chunks = []
            requests.reply(*replies)
            call()
            self.assertTrue(self.console.getvalue() or wx.dialogs, label)
            self.assertNoSecretShown()

    def test_unchanged_values_still_reach_the_server(self):
        requests.reply(reply({"access_token": u"t0k"}))
        sl.getToken("u", "pw")
        fields = dict(requests.calls[0].fields())
        self.assertEqual(fields["client_secret"], self.SECRETS["client_secret"])


class ReportNameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        requests.reset()
        wx.reset()

    def tearDown(self):
        shutil.rmtree(self.tmp)
        requests.reset()
        wx.reset()

    def test_accented_names_are_uploaded(self):
        saved = sl.serverCaes
        cases = [
            # (path's base name as given, name on the wire)
            (u"informe_año.pdf".encode("cp1252"), u"informe_año.pdf"),
            (u"informe_año.pdf".encode("utf-8"), u"informe_año.pdf"),
            (u"informe_año.pdf", u"informe_año.pdf"),
            ("informe.pdf", u"informe.pdf"),
            ("informe_\x81.pdf", u"informe_\ufffd.pdf"),   # no character in any code page
        ]
        try:
            with RawServer(lambda req: reply_bytes(200, '{"precioCAEkWh": 1}', [("Content-Type", "application/json")])) as srv:
                sl.serverCaes = srv.url("/gestion/")
                for name, on_wire in cases:
                    folder = self.tmp if isinstance(name, str) else self.tmp.decode("ascii")
                    path = os.path.join(folder, name)
                    with open(path, "wb") as f:
                        f.write("PDF")
                    result = sl.postCreacionActuacionCae({"a": "b"}, token="t0kenX", file=path)
                    self.assertEqual(result, {u"precioCAEkWh": 1}, (name, wx.dialogs and wx.dialogs[-1].message))
                    body = srv.seen[-1].body
                    self.assertIn('filename="%s"' % on_wire.encode("utf-8"), body)
                    self.assertIn("\r\n\r\nPDF\r\n", body)
        finally:
            sl.serverCaes = saved
        self.assertEqual(wx.dialogs, [])


SILENT_CALLS = """
import json, time, wx
import Quillmar.librerias.interfazTrd_v3200.caes.serverLink as sl
out = []
for name, call in [
        ("conexion", lambda: sl.conexion({"a": "b"}, sl.serverCaes + "x/", {})),
        ("action with a token", lambda: sl.postCreacionActuacionCae({"a": "b"}, "t0kenDePrueba")),
        ("action with the query account", lambda: sl.postCreacionActuacionCae({"a": "b"})),
        ("getToken", lambda: sl.getToken("u", "p")),
        ("compruebaToken", lambda: sl.compruebaToken("t0kenDePrueba")),
        ("getUserInfo", lambda: sl.getUserInfo("t0kenDePrueba"))]:
    del wx.dialogs[:]
    start = time.time()
    result = call()
    out.append([name, result, time.time() - start, [d.message for d in wx.dialogs]])
print json.dumps(out, encoding="latin-1")
"""


class TimeOutTest(unittest.TestCase):
    def test_silent_server(self):
        tmp = tempfile.mkdtemp()
        try:
            with RawServer(lambda req: None, seconds=60) as srv:
                settings = os.path.join(tmp, "ajustes.ini")
                values = dict(caeskit.SETTINGS, server=srv.url("/"), serverCaes=srv.url("/gestion/"))
                with open(settings, "wb") as f:
                    f.write("[caes]\n" + "".join("%s = %s\n" % kv for kv in sorted(values.items())))
                    f.write("[red]\ntimeout = 1\n")
                status, out, err = fresh.run(SILENT_CALLS, env={"QUILLMAR_SETTINGS": settings,
                                                               "NETRC": os.path.join(tmp, "none")})
        finally:
            shutil.rmtree(tmp)
        self.assertEqual(status, 0, err)
        results = json.loads(out.strip().splitlines()[-1])
        failure = json.loads(json.dumps({"error_description": CONNECTION_FAILURE_TEXT}))
        for name, result, seconds, boxes in results:
            self.assertLess(seconds, 5, name)
            if name in ("getToken", "compruebaToken", "getUserInfo"):
                self.assertEqual((result, boxes), (failure, []), name)
            elif name == "action with the query account":
                self.assertEqual((result, boxes), (None, [CONNECTION_FAILURE_TEXT]), name)
            else:
                self.assertIsNone(result, name)
                self.assertEqual(len(boxes), 1, name)
                self.assertIn("Read timed out", boxes[0])
        for secret in caeskit.SECRETS:
            self.assertNotIn(secret, out)

    def test_both_kinds_of_time_out(self):
        # ConnectTimeout is a ConnectionError, ReadTimeout is not: both take
        # the path of a failed connection.
        for exc in (rx.ConnectTimeout("connect timed out"), rx.ReadTimeout("read timed out")):
            for f, args in [(sl.getToken, ("u", "p")), (sl.compruebaToken, ("t",)), (sl.getUserInfo, ("t",))]:
                requests.reset()
                requests.reply(exc)
                self.assertEqual(f(*args), CONNECTION_FAILURE)
            requests.reset()
            wx.reset()
            requests.reply(exc)
            self.assertIsNone(sl.conexion({}, "https://h.test/", {}))
            self.assertEqual([d.message for d in wx.dialogs], [unicode(exc)])
            wx.reset()


if __name__ == "__main__":
    unittest.main()
