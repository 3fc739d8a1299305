# -*- coding: utf-8 -*-
"""The settings file: read at most once per process whatever the number of
modules and sections that need it, and refused (like an unreadable file, its
path named) when it is not a regular file or is over its bounds (8 KiB, 200
lines, 512 bytes to a line), which hold every file to a read or a refusal
within 0.2 s.  Each case loads modules in a fresh interpreter."""
# memcheck: skip
import json
import os
import shutil
import tempfile
import unittest

from support import fresh

LIMIT = 8 * 1024
MAX_LINES = 200
MAX_LINE = 512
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
        big = self.write("grande.ini", "[avisos]\nurlMasInformacion = %s\n" % URL + "#\n" * LIMIT)
        cases = [("a FIFO", fifo), ("a character device", "/dev/zero"), ("a folder", self.tmp),
                 ("a file over the size bound", big)]
        for label, path in cases:
            got = self.load(path)
            self.assertEqual((got["url"], got["url2"], got["server"]), (None, None, None), label)
            refused = [l for l in got["lines"] if REFUSED in l]
            self.assertTrue(refused, (label, got["lines"]))
            for line in refused:
                self.assertIn(path, line, label)
            # Refused once, never opened.
            self.assertEqual(got["opens"], 0, label)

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

# The line naming a refused file is interrupted as it is written (a signal
# handler's KeyboardInterrupt in the console's write).
INTERRUPT_THE_REFUSAL = """
real_write = StringIO.StringIO.write
def write(self, s):
    if "configuraci" in s:
        raise KeyboardInterrupt
    real_write(self, s)
StringIO.StringIO.write = write
"""

# The host's open gives the file as unicode text, which has no size in bytes.
OPEN_AS_TEXT = """
import __builtin__, io
real_open = __builtin__.open
def open_as_text(name, *args):
    with real_open(name, "rb") as f:
        return io.StringIO(f.read().decode("utf-8"))
__builtin__.open = open_as_text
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

    def test_an_interruption_while_the_refusal_is_written_passes(self):
        got = self.load(RAISE_FROM_PARSER % "ValueError('roto')" + INTERRUPT_THE_REFUSAL)
        self.assertEqual(got["outcome"], ["raised", "KeyboardInterrupt"])

    def test_other_errors_of_the_host_objects_are_a_file_that_cannot_be_read(self):
        got = self.load(RAISE_FROM_PARSER % "ValueError('[caes] secreto')")
        self.assertEqual(got["outcome"], ["loaded", None])
        refused = [l for l in got["lines"] if REFUSED in l]
        self.assertTrue(refused and all(self.path in l and "secreto" not in l for l in refused), got["lines"])

    def test_a_file_given_as_unicode_text_cannot_be_measured_and_is_refused(self):
        got = self.load(OPEN_AS_TEXT)
        self.assertEqual(got["outcome"], ["loaded", None])
        self.assertTrue([l for l in got["lines"] if REFUSED in l and self.path in l], got["lines"])


# Times the load of the materials store module, which reads the settings
# file; prints JSON: the seconds taken, the outcome, the notice's setting and
# the lines written.  A read still going after 5 s is cut short.
TIMED_LOAD = """
import json, signal, sys, time, StringIO
import requests, wx
def cut_short(*args):
    raise KeyboardInterrupt
signal.signal(signal.SIGALRM, cut_short)
out = StringIO.StringIO()
sys.stdout, saved = out, sys.stdout
signal.setitimer(signal.ITIMER_REAL, 5.0)
start = time.time()
try:
    import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore
    outcome = "loaded"
except KeyboardInterrupt:
    outcome = "still reading after 5 s"
took = time.time() - start
signal.setitimer(signal.ITIMER_REAL, 0)
url = None
if outcome == "loaded":
    from Quillmar.paneles import largeTertiaryNotice as lt
    url = lt.urlMasInformacion
sys.stdout = saved
text = out.getvalue()
text = text if isinstance(text, unicode) else text.decode("utf-8", "replace")
print json.dumps({"took": took, "outcome": outcome, "url": url, "lines": text.splitlines()})
"""

SECONDS = 0.2
HEAD = "[avisos]\nurlMasInformacion = %s\n" % URL


def filled(size, lines):
    """HEAD and comment lines, `size` bytes in `lines` lines in all."""
    rest, count = size - len(HEAD), lines - 2
    width = rest // count
    body = ["#" * (width - 1) + "\n"] * (count - 1)
    body.append("#" * (rest - width * (count - 1) - 1) + "\n")
    return HEAD + "".join(body)


class SettingsBoundsTest(unittest.TestCase):
    """Shapes on which the interpreter's INI parser takes time that grows
    with the square of their size, and the edges of the bounds that keep
    every file to a read or a refusal within SECONDS."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def timed_load(self, label, content):
        path = os.path.join(self.tmp, "ajustes.ini")
        with open(path, "wb") as f:
            f.write(content)
        # A loaded machine may slow one run: the best of three counts.
        for attempt in range(3):
            out = fresh.check(self, TIMED_LOAD, env={"QUILLMAR_SETTINGS": path})
            got = json.loads(out.strip().splitlines()[-1])
            if got["took"] < SECONDS:
                break
        self.assertEqual(got["outcome"], "loaded", "%s: %s" % (label, got["outcome"]))
        self.assertLess(got["took"], SECONDS, "%s: %.2f s" % (label, got["took"]))
        refused = [l for l in got["lines"] if REFUSED in l]
        self.assertTrue(all(path in l for l in refused), (label, got["lines"]))
        return got["url"], bool(refused)

    def check_table(self, cases):
        for label, content, url in cases:
            got = self.timed_load(label, content)
            self.assertEqual(got, (url, url is None), "%s: %r" % (label, got))

    def test_shapes_slow_to_parse_are_refused_quickly(self):
        self.check_table([
            ("one long line without '=' or ':'", HEAD + "a" + " " * 30000 + "b\n", None),
            ("many lines that are not settings", HEAD + "x\n" * 20000, None),
            ("many settings", HEAD + "".join("k%d = v\n" % i for i in range(80000)), None),
            ("a long value on one line", HEAD + "k = " + "v " * 400000 + "\n", None),
            ("a long value continued over many lines", HEAD + "k = v\n" + " c\n" * 300000, None),
        ])

    def test_edges_of_the_bounds(self):
        long_url = URL + "?" + "q" * (MAX_LINE - len("urlMasInformacion = ") - len(URL) - 1)
        long_line = "[avisos]\nurlMasInformacion = %s" % long_url
        self.assertEqual(len(long_line.split("\n")[1]), MAX_LINE)
        blank_lines = lambda n: HEAD + "\n" * (n - 2)
        self.check_table([
            ("a file of the size bound", filled(LIMIT, MAX_LINES), URL),
            ("a byte over the size bound", filled(LIMIT + 1, MAX_LINES), None),
            ("the line bound", blank_lines(MAX_LINES), URL),
            ("a line over the line bound", blank_lines(MAX_LINES + 1), None),
            ("a line of the line length bound", long_line + "\n", long_url),
            ("the same, its end CR LF", long_line + "\r\n", long_url),
            ("the same, no line end", long_line, long_url),
            ("a line a byte longer", long_line + "q\n", None),
            ("the last line a byte longer, no line end", long_line + "q", None),
            ("a long line that is a comment", HEAD + "#" * (MAX_LINE + 1) + "\n", None),
            # The parser's slowest work within the bounds, read or refused in time.
            ("lines without '=' or ':' up to the bounds",
             HEAD + ("a" + " " * (MAX_LINE - 2) + "b\n") * ((LIMIT - len(HEAD)) // (MAX_LINE + 1)), None),
            ("lines that are not settings up to the line bound", HEAD + "x\n" * (MAX_LINES - 2), None),
            ("settings up to the line bound",
             HEAD + "".join("k%d = %s\n" % (i, "v" * 30) for i in range(MAX_LINES - 2)), URL),
        ])


if __name__ == "__main__":
    unittest.main()
