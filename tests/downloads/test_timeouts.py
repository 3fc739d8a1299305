# -*- coding: utf-8 -*-
"""The network time-out of the settings file ([red] timeout): which value the
requests carry, and what the version checks and downloads do when a server
accepts the connection and never answers.  Each load runs in a fresh
interpreter with a settings file of its own."""
# memcheck: skip
import json
import os
import shutil
import tempfile
import unittest

from support import fresh
from support.faultyserver import RawServer

KIT = "Quillmar.librerias.recordKit_v124.serverLink"
ROOT = "Quillmar.serverLink"
STORE = "Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore"
# The line for an invalid value (on a console without an encoding the accented
# letters are written escaped).
INVALID_LINE = (u"El ajuste 'timeout' de la secci", u"n [red] no es v", u"lido; se esperan 60 segundos.")


def invalid_lines(lines):
    return len([l for l in lines if all(piece in l for piece in INVALID_LINE)])

# Loads the three modules with a recording urllib2 and prints, as JSON, the
# time-out each request carried and the lines written while loading.
RECORD = """
import json, sys, urllib2, StringIO
sys.path.insert(0, %(here)r)
from fakeurllib2 import FakeUrllib2
out = StringIO.StringIO()
# A console without an encoding is handed unicode lines, as print does.
text_of = lambda v: v if isinstance(v, unicode) else v.decode("utf-8", "replace")
sys.stdout, saved = out, sys.stdout
import %(kit)s as kit, %(root)s as root, %(store)s as store
sys.stdout = saved
fake = FakeUrllib2(lambda url: "True", urllib2)
for m in (kit, root, store):
    m.urllib2 = fake
kit.OnComprobarVersionActual("http://h", "f", "1")
kit.descargaDatosEnJSONDelServidor("http://h", "d")
root.comprobarVersionActualComplemento(u"1", u"Q", "h")
store.OnComprobarVersionBDActual("http://h", "v", "f", "1")
store.descargaDatosDelServidor("http://h", "f", "d")
print json.dumps({"timeouts": fake.timeouts, "lines": text_of(out.getvalue()).splitlines()})
"""

# Every request against a server that accepts and never answers.
SILENT = """
import json, logging, signal, sys, time
signal.alarm(40)  # a request that waits for ever ends the interpreter
logging.disable(logging.CRITICAL)
import %(kit)s as kit, %(root)s as root, %(store)s as store
host = %(host)r
calls = [
    ("update check (kit)", lambda: kit.comprobarVersionActualComplemento(u"1", u"Q", host)),
    ("update check (root)", lambda: root.comprobarVersionActualComplemento(u"1", u"Q", host)),
    ("version current (kit)", lambda: kit.OnComprobarVersionActual("http://" + host, "f", "1")),
    ("version current (store)", lambda: store.OnComprobarVersionBDActual("http://" + host, "v", "f", "1")),
    ("download (kit)", lambda: kit.descargaDatosEnJSONDelServidor("http://" + host, "datos")),
    ("download (store)", lambda: store.descargaDatosDelServidor("http://" + host, "f", "datos")),
]
results = []
for label, call in calls:
    start = time.time()
    try:
        outcome = ["returned", call()]
    except Exception as e:
        outcome = ["raised", type(e).__name__]
    results.append([label, outcome, time.time() - start])
print json.dumps(results)
"""


# Loads the CAE client with its stand-in HTTP client and prints, as JSON, the
# time-out its request carried and the lines written while loading.
CAES_RECORD = """
import json, sys, StringIO
out = StringIO.StringIO()
text_of = lambda v: v if isinstance(v, unicode) else v.decode("utf-8", "replace")
sys.stdout, saved = out, sys.stdout
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
sys.stdout = saved
import requests
requests.reply(requests.respuesta(u'{"access_token": "t0k3nDePrueba"}'))
sys.stdout = StringIO.StringIO()
sl.getToken("usuario", "clave")
sys.stdout = saved
print json.dumps({"timeout": requests.calls[0].options["timeout"],
                  "lines": text_of(out.getvalue()).splitlines()})
"""


def caes_timeout(test, body):
    settings = os.path.join(test.tmp, "ajustes.ini")
    with open(settings, "wb") as f:
        f.write("[caes]\nserver = https://x.test/\nclient_id = id\nclient_secret = s3cr3t\n" + body)
    out = fresh.check(test, CAES_RECORD, env={"QUILLMAR_SETTINGS": settings})
    return json.loads(out.strip().splitlines()[-1])


class SettingsCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def settings(self, body):
        path = os.path.join(self.tmp, "ajustes.ini")
        with open(path, "wb") as f:
            f.write(body)
        return {"QUILLMAR_SETTINGS": path}


class TimeoutSettingTest(SettingsCase):
    def record(self, body):
        code = RECORD % {"here": os.path.dirname(os.path.abspath(__file__)), "kit": KIT, "root": ROOT,
                         "store": STORE}
        out = fresh.check(self, code, env=self.settings(body))
        return json.loads(out.strip().splitlines()[-1])

    def test_valid_invalid_and_missing_values(self):
        cases = [
            ("valid", "[red]\ntimeout = 2.5\n", 2.5, 0),
            ("valid integer", "[red]\ntimeout=7\n", 7.0, 0),
            ("missing key", "[red]\notro = 1\n", 60.0, 0),
            ("missing section", "[caes]\nserver = https://x.test/\n", 60.0, 0),
            ("empty value", "[red]\ntimeout =\n", 60.0, 0),
            ("not a number", "[red]\ntimeout = pronto\n", 60.0, 3),
            ("zero", "[red]\ntimeout = 0\n", 60.0, 3),
            ("negative", "[red]\ntimeout = -5\n", 60.0, 3),
            ("not finite", "[red]\ntimeout = inf\n", 60.0, 3),
            ("not a number (nan)", "[red]\ntimeout = nan\n", 60.0, 3),
            ("trailing text", "[red]\ntimeout = 5 s\n", 60.0, 3),
            ("trailing NUL and text", "[red]\ntimeout = 5\0junk\n", 60.0, 3),
            ("trailing NUL", "[red]\ntimeout = 5\0\n", 60.0, 3),
            ("trailing NUL after blanks", "[red]\ntimeout = 5 \0\n", 60.0, 3),
        ]
        for label, body, seconds, invalid in cases:
            got = self.record(body)
            self.assertEqual(got["timeouts"], [seconds] * 5, label)
            self.assertEqual(invalid_lines(got["lines"]), invalid, (label, got["lines"]))
            # The line names the setting, never its value.
            for line in got["lines"]:
                self.assertNotIn("pronto", line)

    def test_values_around_what_a_wait_can_hold(self):
        # The interpreter's socket waits count a time-out in milliseconds in a
        # C int: up to 2147483.647 s the value is taken as it is, above it
        # (where the count would overflow and the wait have no bound) it is
        # refused.  Read by the three modules here and by the CAE client.
        cases = [
            ("a day", "86400", 86400.0),
            ("just under the limit", "2147483.646", 2147483.646),
            ("the limit", "2147483.647", 2147483.647),
            ("the limit, written otherwise", "2147483647e-3", 2147483.647),
            ("just over the limit", "2147483.648", None),
            ("a whole second over", "2147484", None),
            ("2**31 seconds", "2147483648", None),
            ("huge", "1e308", None),
            ("past the largest double", "1e309", None),
            ("infinity, written out", "Infinity", None),
        ]
        for label, value, seconds in cases:
            body = "[red]\ntimeout = %s\n" % value
            got = self.record(body)
            self.assertEqual(got["timeouts"], [seconds or 60.0] * 5, label)
            self.assertEqual(invalid_lines(got["lines"]), 0 if seconds else 3, (label, got["lines"]))
            caes = caes_timeout(self, body)
            self.assertEqual(caes["timeout"], seconds or 60.0, label)
            self.assertEqual(invalid_lines(caes["lines"]), 0 if seconds else 1, (label, caes["lines"]))

    def test_no_settings_file(self):
        got = json.loads(fresh.check(self, RECORD % {
            "here": os.path.dirname(os.path.abspath(__file__)), "kit": KIT, "root": ROOT, "store": STORE},
            env={"QUILLMAR_SETTINGS": os.path.join(self.tmp, "no-existe.ini")}).strip().splitlines()[-1])
        self.assertEqual(got["timeouts"], [60.0] * 5)
        self.assertEqual(got["lines"], [])


class SilentServerTest(SettingsCase):
    """A server that accepts connections, reads the requests and never
    answers."""

    def test_each_request_gives_up_after_the_time_out_on_its_failure_path(self):
        env = self.settings("[red]\ntimeout = 1\n")
        with RawServer(lambda request: None, seconds=60) as srv:
            out = fresh.check(self, SILENT % {"kit": KIT, "root": ROOT, "store": STORE, "host": srv.host}, env=env)
        results = json.loads(out.strip().splitlines()[-1])
        expected = {
            "update check (kit)": ["returned", [True, u""]],
            "update check (root)": ["returned", [True, u""]],
            "version current (kit)": ["returned", True],
            "version current (store)": ["returned", True],
            # A download's errors pass to the caller: the socket's time-out.
            "download (kit)": ["raised", "timeout"],
            "download (store)": ["raised", "timeout"],
        }
        for label, outcome, seconds in results:
            self.assertEqual(outcome, expected[label], label)
            self.assertGreaterEqual(seconds, 0.9, label)
            self.assertLess(seconds, 10, label)


if __name__ == "__main__":
    unittest.main()
