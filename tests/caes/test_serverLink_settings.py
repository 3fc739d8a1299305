# -*- coding: utf-8 -*-
"""Settings of the CAE server client, read once when the module loads: where
they come from, what a missing or broken file does, and a whole exchange with
a plain-HTTP server on the loopback address reached only through them."""
# memcheck: skip
import cgi
import json
import os
import shutil
import tempfile
import unittest
import urlparse

from support import fresh
from support.faultyserver import RawServer, closed_port_address, json_reply

MODULE = "Quillmar.librerias.interfazTrd_v3200.caes.serverLink"
NAMES = ["server", "serverCaes", "client_id", "client_secret", "tokenIntrospeccion",
         "usuarioConsulta", "passwordConsulta"]

VALUES = {
    "server": "https://auth.ejemplo.test/",
    "serverCaes": "https://caes.ejemplo.test/gestion/",
    "client_id": "Cl13nt3Id0000000000000000000000000000000",
    "client_secret": "S3cr3t" * 21 + "xy",
    "tokenIntrospeccion": "Intr0sp3cc10n00000000000000000",
    "usuarioConsulta": "usuarioConsulta",
    "passwordConsulta": "pw_consul_9",
}
SECRET_VALUES = [VALUES["client_secret"], VALUES["tokenIntrospeccion"], VALUES["passwordConsulta"]]

# Loads the module in a fresh interpreter and prints its settings as JSON.
SHOW = """
import json, sys
import %s as sl
print json.dumps(dict((n, getattr(sl, n)) for n in %r))
""" % (MODULE, NAMES)


def ini(body):
    return "[caes]\n" + "".join("%s = %s\n" % (k, v) for k, v in body)


class Settings(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def write(self, name, content):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def load(self, env, code=SHOW):
        status, out, err = fresh.run(code, env=env)
        self.assertEqual(status, 0, "import failed:\n%s\n%s" % (out, err))
        for secret in SECRET_VALUES:
            self.assertNotIn(secret, err)
        return out

    def settings(self, env):
        out = self.load(env)
        return json.loads(out.strip().splitlines()[-1]), out

    def test_sources(self):
        full = ini(sorted(VALUES.items()))
        for label, content, expected in [
                ("every setting", full, VALUES),
                ("lower-case names", ini((k.lower(), v) for k, v in VALUES.items()), VALUES),
                ("some missing", ini([("server", VALUES["server"]), ("client_id", VALUES["client_id"])]),
                 {"server": VALUES["server"], "client_id": VALUES["client_id"]}),
                ("empty values", ini([("server", ""), ("serverCaes", VALUES["serverCaes"])]),
                 {"serverCaes": VALUES["serverCaes"]}),
                ("percent kept", ini([("passwordConsulta", "a%b_c%%d%(x)s")]),
                 {"passwordConsulta": "a%b_c%%d%(x)s"}),
                ("other section only", full.replace("[caes]", "[otra]"), {}),
                ("empty file", "", {}),
                ("comments", "; comentario\n# otro\n" + full, VALUES)]:
            path = self.write("ajustes.ini", content)
            got, out = self.settings({"QUILLMAR_SETTINGS": path})
            want = dict((n, expected.get(n)) for n in NAMES)
            self.assertEqual(got, want, label)
            self.assertEqual(out.strip().count("\n"), 0, "%s: nothing written while loading" % label)

    def test_values_are_byte_strings(self):
        path = self.write("ajustes.ini", ini(sorted(VALUES.items())))
        out = self.load({"QUILLMAR_SETTINGS": path}, """
import %s as sl
print sorted(set(type(getattr(sl, n)).__name__ for n in %r))
""" % (MODULE, NAMES))
        self.assertEqual(out.strip(), "['str']")

    def test_missing_file_loads_and_every_call_names_what_is_missing(self):
        code = """
import json
import requests, wx
import %s as sl
assert [getattr(sl, n) for n in %r] == [None] * 7
print json.dumps([
    sl.postCreacionActuacionCae(dicc={}, token="t"),
    [d.message for d in wx.dialogs],
    sl.postCreacionActuacionCae(dicc={}),
    sl.getToken("u", "p"),
    sl.compruebaToken("t"),
    sl.getUserInfo("t"),
    len(requests.calls),
])
""" % (MODULE, NAMES)
        for env in [{"QUILLMAR_SETTINGS": os.path.join(self.tmp, "no-existe.ini")},
                    {"QUILLMAR_SETTINGS": self.tmp}]:  # a folder is no file either
            out = self.load(env, code)
            got = json.loads(out.strip().splitlines()[-1])
            missing = u"Falta el ajuste '%s' en la configuraci\xf3n del complemento."
            self.assertEqual(got, [
                None, [missing % "serverCaes"],
                None,
                {"error_description": missing % "server"},
                {"error_description": missing % "server"},
                {"error_description": missing % "server"},
                0])

    def test_broken_file_loads_without_settings_and_without_quoting_the_file(self):
        for content in ["client_secret = %s\n" % VALUES["client_secret"],  # no section header
                        "[caes]\nserver = x\n   %s\n%s\n" % (VALUES["passwordConsulta"],
                                                             VALUES["tokenIntrospeccion"]),
                        "[caes\n" + ini(sorted(VALUES.items()))]:
            path = self.write("roto.ini", content)
            got, out = self.settings({"QUILLMAR_SETTINGS": path})
            self.assertEqual(got, dict((n, None) for n in NAMES))
            for secret in SECRET_VALUES:
                self.assertNotIn(secret, out)
            self.assertIn("No se ha podido leer el archivo de configuraci", out)
            self.assertIn(path, out)

    def test_default_location_is_the_add_on_folder(self):
        # The add-on's folder is the top package's directory; a test puts its
        # own folder first on the package path to stand for it.
        self.write("quillmar.ini", ini([("serverCaes", VALUES["serverCaes"])]))
        code = """
import json, os
os.environ.pop("QUILLMAR_SETTINGS", None)
import Quillmar
Quillmar.__path__.insert(0, %r)
import %s as sl
print json.dumps([sl.serverCaes, sl.server])
""" % (self.tmp, MODULE)
        for env in [{}, {"QUILLMAR_SETTINGS": ""}]:
            out = self.load(env, code)
            self.assertEqual(json.loads(out.strip().splitlines()[-1]), [VALUES["serverCaes"], None])

    def test_environment_variable_wins_over_the_default(self):
        self.write("quillmar.ini", ini([("serverCaes", "https://por-defecto.test/")]))
        other = self.write("otro.ini", ini([("serverCaes", "https://elegido.test/")]))
        code = """
import Quillmar
Quillmar.__path__.insert(0, %r)
import %s as sl
print sl.serverCaes
""" % (self.tmp, MODULE)
        self.assertEqual(self.load({"QUILLMAR_SETTINGS": other}, code).strip(), "https://elegido.test/")


class SampleAndImports(unittest.TestCase):

    def test_the_documented_sample_loads(self):
        sample = os.path.join(os.environ.get("QM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                              "docs", "quillmar.ini.example")
        status, out, err = fresh.run(SHOW, env={"QUILLMAR_SETTINGS": sample})
        self.assertEqual(status, 0, err)
        got = json.loads(out.strip().splitlines()[-1])
        self.assertEqual(sorted(got), sorted(NAMES))
        self.assertEqual(got["usuarioConsulta"], "usuarioConsulta")
        self.assertTrue(got["server"].startswith("https://") and got["server"].endswith("/"))
        self.assertTrue(got["serverCaes"].endswith("/gestion/"))
        self.assertEqual([got[n] for n in ["client_id", "client_secret", "tokenIntrospeccion",
                                           "passwordConsulta"]], [None] * 4)

    def test_a_missing_dependency_fails_the_import(self):
        for label, prelude, text in [
                ("no wx", "import sys; sys.modules['wx'] = None", "No module named wx"),
                ("no requests", "import sys; sys.modules['requests'] = None", "No module named requests"),
                ("no SSLError", "import requests.exceptions as e; del e.SSLError", "cannot import name SSLError"),
                ("no HTTPError", "import requests.exceptions as e; del e.HTTPError",
                 "cannot import name HTTPError"),
                ("no urljoin", "import urlparse; del urlparse.urljoin", "cannot import name urljoin")]:
            status, out, err = fresh.run(prelude + """
import sys
try:
    import %s
except ImportError as e:
    print "ImportError:", e
    print %r in sys.modules
""" % (MODULE, MODULE))
            self.assertEqual(status, 0, err)
            self.assertEqual(out.splitlines(), ["ImportError: " + text, "False"], label)


def answer(request):
    """Answers like the two servers would."""
    post = request.method == "POST"
    if request.method == "GET" and request.target == "/profile":
        return json_reply({"username": "usuarioConsulta", "id": 3})
    if post and request.target == "/o/token/":
        form = dict(urlparse.parse_qsl(request.body))
        if form.get("password") == VALUES["passwordConsulta"]:
            return json_reply({"access_token": "L00pb4ckAcc3ssT0k3n", "token_type": "Bearer"})
        return json_reply({"error": "invalid_grant", "error_description": "Invalid credentials given."}, 400)
    if post and request.target == "/o/introspect/":
        return json_reply({"active": True})
    if post and request.target == "/gestion/creacionActuacionCaeDesdeTrd/":
        return json_reply({"precioCAEkWh": 0.02, "ahorroEnergetico": 1234.5})
    return json_reply({"detail": "no encontrado"}, 404)


class Loopback(unittest.TestCase):
    """A bounded plain-HTTP server on 127.0.0.1, named only in the settings."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.server = RawServer(answer, seconds=120)
        self.server.__enter__()
        values = dict(VALUES, server=self.server.url("/"), serverCaes=self.server.url("/gestion/"))
        self.settings = os.path.join(self.tmp, "ajustes.ini")
        with open(self.settings, "wb") as f:
            f.write(ini(sorted(values.items())))
        self.report = os.path.join(self.tmp, "informe.pdf")
        with open(self.report, "wb") as f:
            f.write("%PDF-1.4\r\ncontenido del informe\x00\xff\r\n")

    def tearDown(self):
        self.server.__exit__()
        shutil.rmtree(self.tmp)

    def run_code(self, code):
        status, out, err = fresh.run(code, env={"QUILLMAR_SETTINGS": self.settings})
        self.assertEqual(status, 0, "%s\n%s" % (out, err))
        for secret in SECRET_VALUES + ["L00pb4ckAcc3ssT0k3n"]:
            self.assertNotIn(secret, out)
            self.assertNotIn(secret, err)
        return json.loads(out.strip().splitlines()[-1])

    def test_action_with_the_query_account_and_the_report(self):
        got = self.run_code("""
import json, wx
import %s as sl
r = sl.postCreacionActuacionCae(dicc={"perfil": '{"username": "usuarioConsulta"}', "aceptada": "False"},
                                file=%r)
print json.dumps([r, len(wx.dialogs)])
""" % (MODULE, self.report))
        self.assertEqual(got, [{"precioCAEkWh": 0.02, "ahorroEnergetico": 1234.5}, 0])
        token, action = self.server.seen
        self.assertEqual((token.method, token.target), ("POST", "/o/token/"))
        self.assertEqual(token.headers["content-type"], "application/x-www-form-urlencoded")
        self.assertEqual(token.headers["cache-control"], "no-cache")
        self.assertEqual(urlparse.parse_qsl(token.body), [
            ("client_id", VALUES["client_id"]), ("client_secret", VALUES["client_secret"]),
            ("grant_type", "password"), ("username", "usuarioConsulta"),
            ("password", VALUES["passwordConsulta"])])
        self.assertEqual((action.method, action.target), ("POST", "/gestion/creacionActuacionCaeDesdeTrd/"))
        self.assertEqual(action.headers["authorization"], "Bearer L00pb4ckAcc3ssT0k3n")
        ctype, params = cgi.parse_header(action.headers.get("content-type", ""))
        self.assertEqual(ctype, "multipart/form-data")
        form = cgi.parse_multipart(_Body(action.body), {"boundary": params["boundary"]})
        self.assertEqual(form["perfil"], ['{"username": "usuarioConsulta"}'])
        self.assertEqual(form["aceptada"], ["False"])
        with open(self.report, "rb") as f:
            self.assertEqual(form["upload_file"], [f.read()])

    def test_refused_query_account_sends_no_action(self):
        text = open(self.settings).read().replace(VALUES["passwordConsulta"], "otra_clave_1")
        with open(self.settings, "wb") as f:
            f.write(text)
        got = self.run_code("""
import json, wx
import %s as sl
r = sl.postCreacionActuacionCae(dicc={"a": "b"})
print json.dumps([r, [(d.message, d.caption) for d in wx.dialogs]])
""" % MODULE)
        self.assertEqual(got, [None, [["Invalid credentials given.", "Error"]]])
        self.assertEqual([s.target for s in self.server.seen], ["/o/token/"])

    def test_token_check_and_profile(self):
        got = self.run_code("""
import json
import %s as sl
print json.dumps([sl.compruebaToken("abcdefgh"), sl.getUserInfo("abcdefgh")])
""" % MODULE)
        self.assertEqual(got, [{"active": True}, {"username": "usuarioConsulta", "id": 3}])
        check, profile = self.server.seen
        self.assertEqual(urlparse.parse_qsl(check.body), [("token", "abcdefgh")])
        self.assertEqual(check.headers["authorization"], "Bearer " + VALUES["tokenIntrospeccion"])
        self.assertEqual((profile.method, profile.target), ("GET", "/profile"))
        self.assertEqual(profile.headers["authorization"], "Bearer abcdefgh")

    def test_nobody_listening(self):
        # a port that was free a moment ago: the connection is refused
        text = open(self.settings).read()
        text = text.replace(self.server.base, closed_port_address())
        with open(self.settings, "wb") as f:
            f.write(text)
        got = self.run_code("""
import json, wx
import %s as sl
print json.dumps([sl.getToken("u", "p"), sl.compruebaToken("t"), sl.getUserInfo("t"),
                  sl.postCreacionActuacionCae(dicc={}, token="t"),
                  [d.message for d in wx.dialogs]], encoding="cp1252")
""" % MODULE)
        failure = {"error_description": u"Problema con la conexi\xf3n con el servidor"}
        self.assertEqual(got[:4], [failure, failure, failure, None])
        self.assertEqual(len(got[4]), 1)


class _Body(object):
    def __init__(self, data):
        import StringIO
        self._f = StringIO.StringIO(data)

    def readline(self, *a):
        return self._f.readline(*a)

    def read(self, *a):
        return self._f.read(*a)


if __name__ == "__main__":
    unittest.main()
