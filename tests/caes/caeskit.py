# -*- coding: utf-8 -*-
"""Shared pieces of the CAE server client tests.

Importing this module points the add-on at the test settings file before the
server module loads, and gives a TestCase base that resets the HTTP client and
wx stand-ins, captures standard output on a console without an encoding, and
checks after every test that no credential or token reached standard output
or a message box.
"""
import json
import os
import sys
import unittest
import urllib

from support import quietnet  # noqa: F401  (no proxy, no .netrc)

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS_FILE = os.path.join(HERE, "ajustes_prueba.ini")
os.environ["QUILLMAR_SETTINGS"] = SETTINGS_FILE

import requests  # noqa: E402  (stand-in)
import wx  # noqa: E402  (stand-in)
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink  # noqa: E402

SETTINGS = {
    "server": "https://autorizacion.prueba.test/",
    "serverCaes": "https://caes.prueba.test/gestion/",
    "client_id": "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzd",
    "client_secret": ("ocJ2isAjIhKtJ0RlgLKOmxgJTeKdNnFRIBXuDL7DxtpYlSXpfKtHF4vUCsMehGAkWvj7FAc9"
                      "QeWJKY40uvSwMFLZDe1f8rESQedUStPKR0CsTy4Qwb8DwkNhFdnXsiVp"),
    "tokenIntrospeccion": "zz63FfkCzJr4i0B3JrTAwR4y9ojflj",
    "usuarioConsulta": "usuarioConsulta",
    "passwordConsulta": "clave_99_xy",
}

#: Access tokens the tests hand out or send; they must never be written.
ACCESS_TOKEN = u"acc3ssT0kenDeLaCuentaDeConsulta"
USER_TOKEN = "us3rT0kenDelUsuarioDelPrograma"

SECRETS = [SETTINGS["client_secret"], SETTINGS["tokenIntrospeccion"],
           SETTINGS["passwordConsulta"], ACCESS_TOKEN.encode("ascii"), USER_TOKEN]

CONNECTION_FAILURE = {"error_description": "Problema con la conexi\xf3n con el servidor"}
CONNECTION_FAILURE_TEXT = u"Problema con la conexi\xf3n con el servidor"

ERROR_STYLE = wx.OK | wx.ICON_ERROR


class Console(object):
    """A console without an encoding, as a pipe or a redirected stream is:
    unicode with other than ASCII characters cannot be written to it."""

    encoding = None

    def __init__(self):
        self.chunks = []

    def write(self, s):
        if isinstance(s, unicode):
            s = s.encode("ascii")
        self.chunks.append(s)

    def flush(self):
        pass

    def getvalue(self):
        return "".join(self.chunks)

    def lines(self):
        text = self.getvalue()
        return text.split("\n")[:-1] if text else []


class BrokenConsole(Console):
    """A console that refuses every write (a windowed program has none)."""

    def write(self, s):
        raise IOError(9, "Bad file descriptor")



def forms(secret, depth=2, encoded=False):
    """Every form in which a printed value can show a secret: repr and JSON
    escapes, and those escaped once more; with `encoded`, also its UTF-8
    bytes percent-encoded (as a form and as an address quotes them) and read
    one character per byte."""
    u = secret if isinstance(secret, unicode) else secret.decode("utf-8")
    out = set([u])
    if encoded and depth == 2:
        raw = u.encode("utf-8")
        out.add(urllib.quote_plus(raw).decode("ascii"))
        out.add(urllib.quote(raw, safe="").decode("ascii"))
        out.add(raw.decode("latin-1"))
    if depth:
        variants = [repr(u)[2:-1], json.dumps(u)[1:-1], json.dumps(u, ensure_ascii=False)[1:-1]]
        for codec in ("utf-8", "cp1252", "latin-1"):
            try:
                variants.append(repr(u.encode(codec))[1:-1])
            except UnicodeEncodeError:
                pass
        for v in variants:
            out |= forms(v if isinstance(v, unicode) else v.decode("ascii"), depth - 1, encoded)
    return out

def console_line(text):
    """How a diagnostic line appears on the console without an encoding."""
    if isinstance(text, unicode):
        return text.encode("ascii", "backslashreplace")
    return text


class ServerTestCase(unittest.TestCase):
    """Resets the stand-ins and the settings, captures standard output, and
    checks that nothing secret was written or shown."""

    extra_secrets = ()

    def setUp(self):
        requests.reset()
        wx.reset()
        for name, value in SETTINGS.items():
            setattr(serverLink, name, value)
        self.console = Console()
        self._stdout = sys.stdout
        sys.stdout = self.console

    def tearDown(self):
        sys.stdout = self._stdout
        self.assertNoSecretShown()
        requests.reset()
        wx.reset()

    def assertNoSecretShown(self):
        written = self.console.getvalue()
        shown = [d.message for d in wx.dialogs]
        for secret in list(SECRETS) + list(self.extra_secrets):
            self.assertNotIn(secret, written, "a secret was written: %r" % written)
            for message in shown:
                self.assertNotIn(secret, message, "a secret was shown: %r" % message)

    def assertErrorBox(self, message):
        """Exactly one modal error box was shown, with this message."""
        self.assertEqual(len(wx.dialogs), 1, wx.dialogs)
        box = wx.dialogs[0]
        self.assertIsNone(box.parent)
        self.assertEqual(box.message, message)
        self.assertEqual(box.caption, u"Error")
        self.assertIs(type(box.caption), unicode)
        self.assertEqual(box.style, ERROR_STYLE)
        self.assertEqual(box.shown, 1)

    def assertPlainCall(self, call, method="POST"):
        """No option of the client besides data, headers, files, the network
        time-out of the settings (the default, 60 s, here) and no redirect
        followed (every request carries credentials): the certificate checks
        left as they are."""
        self.assertEqual(call.method, method)
        self.assertEqual(call.options, {"timeout": 60.0, "allow_redirects": False})
        self.assertIs(type(call.options["timeout"]), float)
        self.assertIsNone(call.json)
        self.assertIsNone(call.params)


def write_file(tmpdir, name, content):
    path = os.path.join(tmpdir, name)
    with open(path, "wb") as f:
        f.write(content)
    return path
