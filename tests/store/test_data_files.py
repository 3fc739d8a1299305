# -*- coding: utf-8 -*-
"""guardaInformacionJsonDB and extraeInformacionJsonDB: data objects kept as
pickle streams (protocol 0) in the folder "bd" of a directory that the caller
names."""
import collections
import cPickle
import datetime
import decimal
import os
import pickle
import shutil
import StringIO
import tempfile
import unittest

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store

ROUND_TRIP = [
    [],
    {},
    [{u"nombre": u"Lana mineral", u"lambda": 0.035, u"densidad": 40, u"grupo": None}],
    {"bytes": "\xe1\x00\n\r\\'\"", u"unicode": u"\xf1\u2206\u2082\ufeff\n\r\\ \u20ac", u"n": 2 ** 70,
     u"neg": -3, u"f": 1e-310, u"inf": float("inf"), u"t": True, u"fa": False, u"none": None},
    (1, (2.5, [u"x"]), u"y"),
    [0, 1, True, False, 1L, 0.0, -0.0],
    u"solo texto",
    "solo bytes",
    42,
    None,
    set([1, u"a"]),
    frozenset(["b"]),
    datetime.date(2024, 2, 29),
    datetime.datetime(2024, 2, 29, 23, 59, 1, 5),
    datetime.timedelta(days=3, seconds=4),
    datetime.time(12, 30),
    decimal.Decimal("1.10"),
    collections.OrderedDict([(u"b", 1), (u"a", 2)]),
    complex(1, -2),
    bytearray("abc"),
]


class DataFilesCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qmstore")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def bd(self, *parts):
        return os.path.join(self.dir, "bd", *parts)


class SaveAndLoadTest(DataFilesCase):
    def test_round_trip_keeps_values_and_types(self):
        for i, value in enumerate(ROUND_TRIP):
            name = "datos%d" % i
            self.assertIsNone(store.guardaInformacionJsonDB(self.dir, name, value))
            got = store.extraeInformacionJsonDB(self.dir, name)
            self.assertEqual(got, value, repr(value))
            self.assertIs(type(got), type(value))
            if isinstance(value, dict):
                for k in value:
                    self.assertIs(type(got[k]), type(value[k]), k)
            with open(self.bd(name), "rb") as f:
                self.assertEqual(f.read(), pickle.dumps(value, 0), "not a protocol-0 stream")

    def test_first_save_creates_the_folder_later_saves_reuse_it(self):
        nested = os.path.join(self.dir, "a", "b")
        store.guardaInformacionJsonDB(nested, "uno", [1])
        self.assertTrue(os.path.isdir(os.path.join(nested, "bd")))
        store.guardaInformacionJsonDB(nested, u"dos", [2])
        self.assertEqual(sorted(os.listdir(os.path.join(nested, "bd"))), ["dos", "uno"])
        self.assertEqual(store.extraeInformacionJsonDB(nested, "uno"), [1])

    def test_second_save_replaces_the_first(self):
        store.guardaInformacionJsonDB(self.dir, "x", [u"una lista mucho m\xe1s larga"] * 50)
        store.guardaInformacionJsonDB(self.dir, "x", {u"b": 1})
        self.assertEqual(store.extraeInformacionJsonDB(self.dir, "x"), {u"b": 1})

    def test_default_data_is_an_empty_list(self):
        store.guardaInformacionJsonDB(self.dir, "vacio")
        first = store.extraeInformacionJsonDB(self.dir, "vacio")
        self.assertEqual(first, [])
        first.append(1)
        store.guardaInformacionJsonDB(directorioComplemento=self.dir, nombreJson="vacio")
        self.assertEqual(store.extraeInformacionJsonDB(nombreJson="vacio", directorioComplemento=self.dir), [])

    def test_names_are_used_unchanged(self):
        for name in ("materiales", u"fabricante \xd1", "datos.v1", ".oculto", "a b", "x.json"):
            store.guardaInformacionJsonDB(self.dir, name, [name])
            self.assertTrue(os.path.isfile(self.bd(name)), repr(name))
            self.assertEqual(store.extraeInformacionJsonDB(self.dir, name), [name])

    def test_empty_directory_is_the_current_directory(self):
        here = os.getcwd()
        os.chdir(self.dir)
        try:
            store.guardaInformacionJsonDB("", "aqui", [u"a"])
            self.assertTrue(os.path.isfile(os.path.join(self.dir, "bd", "aqui")))
            self.assertEqual(store.extraeInformacionJsonDB(nombreJson="aqui"), [u"a"])
        finally:
            os.chdir(here)

    def test_text_mode(self):
        opened = []
        real_open = open

        def spy(path, mode):
            f = real_open(path, mode)
            opened.append((path, mode, f))
            return f

        store.open = spy
        try:
            store.guardaInformacionJsonDB(self.dir, "m", [1])
            store.extraeInformacionJsonDB(self.dir, "m")
        finally:
            del store.open
        self.assertEqual([(p, m) for p, m, _ in opened], [(self.bd("m"), "w"), (self.bd("m"), "r")])
        self.assertTrue(all(f.closed for _, _, f in opened))


class WindowsTextFile(object):
    """A file opened as the host's platform opens it: in text mode ("w",
    "r") every LF written is stored as CR LF, every CR LF read comes back as
    LF and the byte 0x1A ends what is read; in binary ("rb") the bytes are
    read as they are."""

    def __init__(self, path, mode):
        self.mode = mode
        self.closed = False
        if mode == "w":
            self.raw = open(path, "wb")
        else:
            with open(path, "rb") as f:
                content = f.read()
            if mode == "r":
                content = content.split("\x1a")[0].replace("\r\n", "\n")
            self.raw = StringIO.StringIO(content)

    def write(self, data):
        self.raw.write(data.replace("\n", "\r\n"))

    def read(self, *n):
        return self.raw.read(*n)

    def readline(self, *n):
        return self.raw.readline(*n)

    def close(self):
        self.closed = True
        self.raw.close()


class WindowsOs(object):
    """The module's `os` as on the host's platform (its paths stay those of
    this one)."""

    name = "nt"

    def __getattr__(self, attr):
        return getattr(os, attr)


class WindowsTextModeTest(DataFilesCase):
    def on_windows(self):
        store.open = WindowsTextFile
        store.os = WindowsOs()

        def restore():
            del store.open
            store.os = os
        self.addCleanup(restore)

    def test_binary_protocol_files_load_equal(self):
        # Bytes that text mode would change: CR LF and 0x1A inside binary
        # opcodes ([2573] is "]q\x00M\x0d\x0a" in protocol 1).
        values = [[2573], 0x1a0d0a, [u"a\r\nb\x1a", "\r\n\x1a\r", bytearray("\x1a\r\n")],
                  {u"\r\n": 3.5e-300, 2573: [10, 13, 26]}, range(0, 70000, 7), ([2573],) * 3]
        self.on_windows()
        os.makedirs(self.bd())
        for value in values:
            for module in (pickle, cPickle):
                for protocol in (1, 2):
                    with open(self.bd("bin"), "wb") as f:
                        f.write(module.dumps(value, protocol))
                    self.assertEqual(store.extraeInformacionJsonDB(self.dir, "bin"), value,
                                     (value, module.__name__, protocol))

    def test_the_modules_own_files_read_as_the_text_mode_reads_them(self):
        self.on_windows()
        for i, value in enumerate([[u"Lana\r\nmineral\n", 0.035, None], {"a\r\nb": u"\r"}, (1, [2])]):
            store.guardaInformacionJsonDB(self.dir, "own%d" % i, value)
            with open(self.bd("own%d" % i), "rb") as f:
                self.assertIn("\r\n", f.read())
            self.assertEqual(store.extraeInformacionJsonDB(self.dir, "own%d" % i), value)
        # A protocol-0 file that 0x1A cuts short fails as the text mode
        # makes it fail; a binary opcode after the text mode is refused.
        for name, content, error in [("cut", "(lp0\r\nVa\x1ab\r\np1\r\na.", EOFError),
                                     ("mixed", "(lp0\r\nK\x01a.", pickle.UnpicklingError)]:
            with open(self.bd(name), "wb") as f:
                f.write(content)
            with self.assertRaises(error) as ctx:
                store.extraeInformacionJsonDB(self.dir, name)
            self.assertIn(self.bd(name), str(ctx.exception))

    def test_files_hold_crlf_and_read_back(self):
        values = [
            [{u"nombre": u"Lana\r\nmineral\n", u"lambda": 0.035, u"n": None, u"t": True}],
            {"a\r\nb": "fin\r", u"c\r": u"\r"},
            (u"x\r", "\r\n", 3L, 2.5, u"\u2206"),
            set([u"a", 1]),
        ]
        store.open = WindowsTextFile
        try:
            for i, value in enumerate(values):
                name = "win%d" % i
                store.guardaInformacionJsonDB(self.dir, name, value)
                with open(self.bd(name), "rb") as f:
                    stored = f.read()
                self.assertEqual(stored, pickle.dumps(value, 0).replace("\n", "\r\n"))
                self.assertEqual(stored.replace("\r\n", "").count("\n"), 0)
                self.assertEqual(store.extraeInformacionJsonDB(self.dir, name), value)
        finally:
            del store.open

    def test_default_data_is_one_list_shared_by_all_calls(self):
        dumped = []

        class Recording(object):
            def dump(self, obj, f):
                dumped.append(obj)
                pickle.dump(obj, f)

        store.pickle = Recording()
        try:
            store.guardaInformacionJsonDB(self.dir, "a")
            store.guardaInformacionJsonDB(nombreJson="b", directorioComplemento=self.dir)
        finally:
            store.pickle = pickle
        self.assertIs(dumped[0], dumped[1])
        self.assertEqual(dumped[0], [])
        self.assertEqual(store.extraeInformacionJsonDB(self.dir, "b"), [])


class FailuresTest(DataFilesCase):
    def test_loading_a_name_never_saved(self):
        self.assertRaises(IOError, store.extraeInformacionJsonDB, self.dir, "nunca")
        self.assertEqual(os.listdir(self.dir), [])

    def test_empty_name_names_the_folder(self):
        self.assertRaises(IOError, store.guardaInformacionJsonDB, self.dir, "", [1])
        self.assertTrue(os.path.isdir(self.bd()))
        self.assertRaises(IOError, store.extraeInformacionJsonDB, self.dir)

    def test_bd_that_is_a_file(self):
        with open(os.path.join(self.dir, "bd"), "w") as f:
            f.write("x")
        self.assertRaises(IOError, store.guardaInformacionJsonDB, self.dir, "x", [1])

    def test_folder_that_cannot_be_made(self):
        blocker = os.path.join(self.dir, "fichero")
        with open(blocker, "w") as f:
            f.write("x")
        self.assertRaises(OSError, store.guardaInformacionJsonDB, os.path.join(blocker, "sub"), "x", [1])

    def test_object_that_cannot_be_pickled(self):
        opened = []
        real_open = open

        def spy(path, mode):
            f = real_open(path, mode)
            opened.append(f)
            return f

        store.open = spy
        try:
            with self.assertRaises(Exception) as ctx:
                store.guardaInformacionJsonDB(self.dir, "malo", [1, u"dos", os])
        finally:
            del store.open
        self.assertIsInstance(ctx.exception, (pickle.PicklingError, TypeError))
        self.assertTrue(opened[0].closed)
        # What was written before the error stays in the file.
        with open(self.bd("malo"), "rb") as f:
            self.assertTrue(f.read().startswith("(lp0\nI1\naVdos\n"))

    def test_content_that_is_not_a_pickle_stream(self):
        os.makedirs(self.bd())
        for name, content, kinds in [("vacio", "", EOFError),
                                     ("json", '[{"a": 1}]', (pickle.UnpicklingError, KeyError, ValueError,
                                                             IndexError)),
                                     ("cortado", pickle.dumps([1, 2, 3], 0)[:-3], (EOFError, ValueError,
                                                                                   pickle.UnpicklingError))]:
            with open(self.bd(name), "wb") as f:
                f.write(content)
            self.assertRaises(kinds, store.extraeInformacionJsonDB, self.dir, name)

    def test_argument_errors(self):
        self.assertRaises(TypeError, store.guardaInformacionJsonDB, self.dir, "x", [], 4)
        self.assertRaises(TypeError, store.extraeInformacionJsonDB, self.dir, nombre="x")
        self.assertRaises((TypeError, AttributeError), store.extraeInformacionJsonDB, self.dir, 5)
        self.assertFalse(os.path.exists(self.bd()))


class ContainmentTest(DataFilesCase):
    """A data name names one file of the folder "bd"; a data file names only
    plain value types."""

    def test_names_that_would_leave_the_folder_are_refused(self):
        outside = os.path.join(self.dir, "fuera")
        names = ["../fuera", "..\\fuera", "..", u"..", ". .", "...", "a/b", u"a\\b", "/tmp/x",
                 outside, "C:fuera", u"C:\\fuera", "datos:flujo", "nul\x00", u"\\\\servidor\\recurso\\x"]
        for name in names:
            self.assertRaises(ValueError, store.guardaInformacionJsonDB, self.dir, name, [1])
            self.assertRaises(ValueError, store.extraeInformacionJsonDB, self.dir, name)
        self.assertEqual(os.listdir(self.dir), [], "something was written")

    def test_file_naming_code_is_refused_and_nothing_runs(self):
        marker = os.path.join(self.dir, "ejecutado")
        streams = [
            "c__builtin__\nopen\n(S%r\nS'w'\ntR." % marker,
            "cos\nsystem\n(S'touch %s'\ntR." % marker,
            "(S'touch %s'\nios\nsystem\n." % marker,
            "ccopy_reg\n_reconstructor\n(c__main__\nX\nc__builtin__\nobject\nNtR.",
            "c__builtin__\neval\n(S'1'\ntR.",
        ]
        os.makedirs(self.bd())
        for i, stream in enumerate(streams):
            with open(self.bd("f%d" % i), "wb") as f:
                f.write(stream)
            self.assertRaises(pickle.UnpicklingError, store.extraeInformacionJsonDB, self.dir, "f%d" % i)
            self.assertFalse(os.path.exists(marker), stream)

    def test_instances_of_other_classes_are_not_loaded(self):
        store.guardaInformacionJsonDB(self.dir, "objeto", [Plain()])
        self.assertRaises(pickle.UnpicklingError, store.extraeInformacionJsonDB, self.dir, "objeto")


class Plain(object):
    pass


if __name__ == "__main__":
    unittest.main()
