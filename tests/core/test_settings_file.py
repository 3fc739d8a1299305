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


if __name__ == "__main__":
    unittest.main()
