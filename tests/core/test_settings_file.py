# -*- coding: utf-8 -*-
"""The settings file: read at most once per process whatever the number of
modules and sections that need it, and refused (like an unreadable file, its
path named) when it is not a regular file or is over 1 MB.  Each case loads
modules in a fresh interpreter."""
# memcheck: skip
import json
import os
import shutil
import tempfile
import unittest

from support import fresh

LIMIT = 1024 * 1024
URL = "https://pelnor.example.invalid/info"

# Counts the opens of the settings file while six modules load (three
# sections: [avisos], [caes] and [red]); prints JSON: opens, the notice's
# setting, the lines written.
LOAD = """
import __builtin__, json, os, signal, sys, StringIO
signal.alarm(30)  # a read that never ends fails the test instead of hanging it
target = os.environ["QUILLMAR_SETTINGS"]
opens = []
real_open = __builtin__.open
def spy(name, *args, **kwargs):
    if os.path.abspath(name) == os.path.abspath(target):
        opens.append(name)
    return real_open(name, *args, **kwargs)
__builtin__.open = spy
out = StringIO.StringIO()
# A console without an encoding is handed unicode lines, as print does.
text_of = lambda v: v if isinstance(v, unicode) else v.decode("utf-8", "replace")
sys.stdout, saved = out, sys.stdout
import requests, wx
from Quillmar.paneles import largeTertiaryNotice as lt, highPowerNotice as hp
import Quillmar.librerias.interfazTrd_v3200.caes.serverLink as caes
import Quillmar.librerias.recordKit_v124.serverLink
import Quillmar.serverLink
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore
sys.stdout = saved
__builtin__.open = real_open
print json.dumps({"opens": len(opens), "url": lt.urlMasInformacion, "url2": hp.urlMasInformacion,
                  "server": caes.server, "lines": text_of(out.getvalue()).splitlines()})
"""

REFUSED = "No se ha podido leer el archivo de configuraci"


class SettingsFileTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def load(self, path):
        out = fresh.check(self, LOAD, env={"QUILLMAR_SETTINGS": path})
        return json.loads(out.strip().splitlines()[-1])

    def write(self, name, content):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def test_read_once_for_every_module_and_section(self):
        path = self.write("ajustes.ini", "[avisos]\nurlMasInformacion = %s\n[caes]\nserver = https://x.test/\n"
                                         "[red]\ntimeout = 30\n" % URL)
        got = self.load(path)
        self.assertEqual(got["opens"], 1)
        self.assertEqual((got["url"], got["url2"], got["server"]), (URL, URL, "https://x.test/"))
        self.assertEqual([l for l in got["lines"] if REFUSED in l], [])

    def test_refused_files_name_their_path_and_leave_every_setting_unset(self):
        fifo = os.path.join(self.tmp, "tuberia.ini")
        os.mkfifo(fifo)
        big = self.write("grande.ini", "[avisos]\nurlMasInformacion = %s\n" % URL + "#" * LIMIT + "\n")
        cases = [("a FIFO", fifo), ("a character device", "/dev/zero"), ("a folder", self.tmp),
                 ("a file over 1 MB", big)]
        for label, path in cases:
            got = self.load(path)
            self.assertEqual((got["url"], got["url2"], got["server"]), (None, None, None), label)
            refused = [l for l in got["lines"] if REFUSED in l]
            self.assertTrue(refused, (label, got["lines"]))
            for line in refused:
                self.assertIn(path, line, label)
            # Refused once, never opened.
            self.assertEqual(got["opens"], 0, label)

    def test_a_file_of_exactly_1_mb_is_read(self):
        head = "[avisos]\nurlMasInformacion = %s\n" % URL
        path = self.write("justo.ini", head + "#" * (LIMIT - len(head) - 1) + "\n")
        self.assertEqual(os.path.getsize(path), LIMIT)
        got = self.load(path)
        self.assertEqual((got["url"], got["opens"]), (URL, 1))

    def test_a_missing_file_is_no_settings_without_a_line(self):
        got = self.load(os.path.join(self.tmp, "no-existe.ini"))
        self.assertEqual((got["url"], got["server"], got["opens"]), (None, None, 0))
        self.assertEqual([l for l in got["lines"] if REFUSED in l], [])

# Loads the materials store module after `setup` ran; prints JSON: the
# notice's setting, the outcome of the load and the lines written.
LOAD_AFTER = """
import json, os, signal, sys, StringIO
signal.alarm(10)  # a read that never ends fails the test instead of hanging it
target = os.environ["QUILLMAR_SETTINGS"]
import requests, wx, ConfigParser
%s
out = StringIO.StringIO()
sys.stdout, saved = out, sys.stdout
try:
    import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore
    from Quillmar.paneles import largeTertiaryNotice as lt
    outcome = ["loaded", lt.urlMasInformacion]
except BaseException as e:
    outcome = ["raised", type(e).__name__]
sys.stdout = saved
text = out.getvalue()
text = text if isinstance(text, unicode) else text.decode("utf-8", "replace")
print json.dumps({"outcome": outcome, "lines": text.splitlines()})
"""

# A FIFO put at the path as soon as anything looks at it with os.stat.
SWAP_AFTER_STAT = """
real_stat = os.stat
def stat_then_swap(p, *args):
    st = real_stat(p, *args)
    if os.path.abspath(p) == os.path.abspath(target) and not os.path.exists(target + ".antes"):
        os.rename(target, target + ".antes")
        os.mkfifo(target)
    return st
os.stat = stat_then_swap
"""

# An object of the host that the settings reader touches raises.
RAISE_FROM_ENVIRON = """
class Environ(dict):
    def get(self, *args):
        raise %s
os.environ = Environ(os.environ)
"""
RAISE_FROM_PARSER = """
def readfp(self, *args):
    raise %s
ConfigParser.RawConfigParser.readfp = readfp
"""


class SettingsReadTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.path = os.path.join(self.tmp, "ajustes.ini")
        with open(self.path, "wb") as f:
            f.write("[avisos]\nurlMasInformacion = %s\n" % URL)

    def load(self, setup):
        out = fresh.check(self, LOAD_AFTER % setup, env={"QUILLMAR_SETTINGS": self.path})
        return json.loads(out.strip().splitlines()[-1])

    def test_a_fifo_swapped_in_after_a_look_at_the_path_is_not_waited_on(self):
        got = self.load(SWAP_AFTER_STAT)
        # Either the file that was checked is read, or the FIFO is refused.
        if got["outcome"] != ["loaded", URL]:
            self.assertEqual(got["outcome"], ["loaded", None])
            self.assertTrue([l for l in got["lines"] if REFUSED in l and self.path in l], got["lines"])

    def test_an_interruption_or_an_exit_while_reading_passes(self):
        for where in (RAISE_FROM_ENVIRON, RAISE_FROM_PARSER):
            for error in ("KeyboardInterrupt", "SystemExit(3)"):
                got = self.load(where % error)
                self.assertEqual(got["outcome"], ["raised", error.split("(")[0]], (where, error))
                self.assertEqual([l for l in got["lines"] if REFUSED in l], [], (where, error))

    def test_other_errors_of_the_host_objects_are_a_file_that_cannot_be_read(self):
        got = self.load(RAISE_FROM_PARSER % "ValueError('[caes] secreto')")
        self.assertEqual(got["outcome"], ["loaded", None])
        refused = [l for l in got["lines"] if REFUSED in l]
        self.assertTrue(refused and all(self.path in l and "secreto" not in l for l in refused), got["lines"])


if __name__ == "__main__":
    unittest.main()
