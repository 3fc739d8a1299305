# -*- coding: utf-8 -*-
"""The reader of the local data files given files that it did not write:
nesting beyond the recursion limit, integers written with too many digits,
a few bytes that ask for much memory, something other than a regular file at
the path, opcodes where no writer writes them, and broken streams.  Each is
refused (UnpicklingError) or, for a broken stream, fails with the pickle
module's own error, naming the file; every file that pickle.dump writes
still loads, equal."""
import collections
import copy_reg
import cPickle
import datetime
import decimal
import json
import os
import pickle
import StringIO
import struct
import sys
import time
import unittest

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
from storekit import DataFolderCase
from support import fresh
from support.leakcheck import assert_no_leak

# Under valgrind every opcode costs a hundred times more: smaller data.
SCALE = 20 if os.environ.get("QM_UNDER_VALGRIND") else 1


def nested_lists(depth):
    """A list nested `depth` deep (the innermost one empty), as a stream."""
    return "]" * depth + "a" * (depth - 1) + "."


def nested_key(depth):
    """A dictionary whose key is a tuple nested `depth` deep."""
    return "(" + "(" * depth + "t" * depth + "I1\nd."


def nested_key_protocol_2(depth):
    """The same with the opcodes of protocol 2: TUPLE1 around TUPLE1."""
    return "\x80\x02}" + ")" + "\x85" * (depth - 1) + "K\x01s."


def shared_tuple(levels):
    """Protocol 2: a tuple of 40 levels, each (t, t) of the one below from
    the memo, the last left in memo entry `levels`: 2 ** levels nodes for a hash
    to visit."""
    return ("\x80\x02K\x01K\x02\x86q\x000" +
            "".join("h%sh%s\x86q%s0" % (chr(i), chr(i), chr(i + 1)) for i in range(levels)))


def sets_of_one_list(count, times):
    """set(L) made `times` times from one list L of `count` distinct ints that
    was put in the memo empty, then filled, as pickle.dump writes a list."""
    ints = "".join("J" + struct.pack("<i", i) for i in range(count))
    return "c__builtin__\nset\nq\x01]q\x00(" + ints + "e" + "h\x01h\x00\x85R" * times + "."


REFUSED = [
    # (what, stream, words of the refusal)
    ("a tuple key nested 200,000 deep", nested_key(200000), "niveles"),
    ("the same in protocol 2", nested_key_protocol_2(200000), "niveles"),
    ("a list nested 5,000 deep", nested_lists(5000), "niveles"),
    ("an INT of 4,301 digits", "I" + "7" * 4301 + "\n.", "cifras"),
    ("a LONG of 4,301 digits", "L-" + "7" * 4301 + "L\n.", "cifras"),
    ("a LONG of 1,000,000 digits", "L" + "7" * 1000000 + "L\n.", "cifras"),
    ("an INT of 4,301 digits that the file cuts short", "(I" + "7" * 4301, "cifras"),
    ("1,048,576 empty dictionaries", "}" * 1048576 + ".", "veces"),
    ("a list of 500,000 empty dictionaries", "(" + "}" * 500000 + "l.", "veces"),
    ("a bytearray of 50 MB", "c__builtin__\nbytearray\n(J\x00\x00\x20\x03tR.", "bytearray"),
    # Eight bytearrays of 8 MB, their length in a list: pickle takes any
    # iterable as the arguments.
    ("eight bytearrays of 8 MB from one list", "c__builtin__\nbytearray\nq\x00]J\x00\x00\x80\x00aq\x010(" +
     "h\x00h\x01R" * 8 + "l.", "REDUCE"),
    ("a dictionary key of 40 levels of shared tuples", "}" + shared_tuple(40)[2:] + "h(Ns.", "hash"),
    ("a set element of 40 levels of shared tuples", shared_tuple(40) + "c__builtin__\nset\n]h(a\x85R.", "hash"),
    ("an OrderedDict key of 40 levels of shared tuples",
     shared_tuple(40) + "ccollections\nOrderedDict\n]](h(Nea\x85R.", "hash"),
    ("a tuple of 100,000 ints as a key 20,000 times", "(" + "K\x01" * 100000 + "tq\x000}" + "h\x00Ns" * 20000 + ".",
     "hash"),
    ("400 sets of one list of 20,000 ints, filled after its memo entry", sets_of_one_list(20000, 400), "veces"),
    ("a Decimal of 160,000 digits", "cdecimal\nDecimal\n(S'" + "1" * 160000 + "'\ntR.", "cifras"),
    ("a Decimal of 160,000 digits in unicode", "cdecimal\nDecimal\n(V" + "1" * 160000 + "\ntR.", "Decimal"),
    ("a Decimal of a 100,000-byte integer", "cdecimal\nDecimal\n(\x8b\xa0\x86\x01\x00" + "\x7f" * 100000 + "tR.",
     "cifras"),
]


def host_records(n):
    return [{u"nombre": u"Lana mineral %d \xf1\u2206" % i, "codigo": "LM-%05d" % i, u"lambda": 0.035 + i * 1e-6,
             u"densidad": 40 + i, u"capas": [{u"espesor": 0.05, u"material": i}, {u"espesor": 0.1, u"material": None}],
             u"notas": "\xe1\x00bytes", u"grande": 2 ** 70 + i, u"activo": i % 2 == 0} for i in range(n)]


def deep(depth, make, value=None):
    value = [] if value is None else value
    for _ in range(depth):
        value = make(value)
    return value


SHARED_KEY = tuple(range(50))
SHARED_LIST = [(i, SHARED_KEY) for i in range(3000 // SCALE)]
SHARED_PAIRS = [[(i, SHARED_KEY), SHARED_LIST] for i in range(1000 // SCALE)]


# Data of the kinds the host keeps, and the largest or deepest that
# pickle.dump writes without trouble.
LEGITIMATE = [
    ("records of the host", host_records(300 // SCALE)),
    ("a big list", [i * 7919 for i in range(200000 // SCALE)]),
    ("many empty dictionaries", [{} for _ in range(20000 // SCALE)]),
    ("many empty lists and tuples", [[] for _ in range(20000 // SCALE)] + [() for _ in range(20000 // SCALE)]),
    ("texts", [u"\u2206" * 10000, "\xff" * 100000, u"", "", u"\ufeff\r\n"]),
    ("numbers", [2 ** 14000, -(10 ** 4299), 10 ** 4299, 1e-310, float("inf"), -0.0, 2 ** 31, -2 ** 63]),
    ("nested lists", deep(150, lambda v: [v, 1])),
    ("nested dictionaries", deep(150, lambda v: {u"k": v})),
    ("a nested tuple as a key", {deep(150, lambda v: (v, 1), ()): 1}),
    ("shared tuples as keys", dict(((i, SHARED_KEY), i) for i in range(2000 // SCALE))),
    ("a list referenced twice, and sets and OrderedDicts of it", [SHARED_LIST, SHARED_LIST, set(SHARED_LIST),
                                                                   frozenset(SHARED_LIST), SHARED_PAIRS,
                                                                   collections.OrderedDict(SHARED_PAIRS)]),
    ("a Decimal of 4,300 digits", [decimal.Decimal("-0." + "9" * 4299), decimal.Decimal(u"1" * 4300 + "E-7")]),
    ("values of the allowed classes", [set(range(1000)), frozenset([u"a"]), datetime.date(2024, 2, 29),
                                       decimal.Decimal("1.10"), collections.OrderedDict((str(i), i) for i in range(500)),
                                       bytearray("abc" * 1000), complex(1, -2)]),
    ("many small values of the allowed classes",
     [datetime.datetime(2024, 1, 1, i % 24, i % 60, i % 60, i) for i in range(20000 // SCALE)] +
     [set() for _ in range(10000 // SCALE)] + [frozenset([i]) for i in range(10000 // SCALE)] +
     [collections.OrderedDict() for _ in range(5000 // SCALE)] + [bytearray() for _ in range(10000 // SCALE)]),
]


class RefusalTest(DataFolderCase):
    def test_deep_long_and_amplifying_streams_are_refused_naming_the_file(self):
        # In a fresh interpreter: a reader without these bounds dies on the
        # first case, and takes far longer or far more memory on the others.
        cases = []
        for i, (what, stream, words) in enumerate(REFUSED):
            cases.append((what, self.write("f%d" % i, stream), "f%d" % i, words))
        code = """
            import json, pickle, resource, signal, time
            signal.alarm(60)
            from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
            out = []
            # The processor time of each call, whatever else the machine is running.
            def spent():
                used = resource.getrusage(resource.RUSAGE_SELF)
                return used.ru_utime + used.ru_stime
            for what, path, name, words in %r:
                start = spent()
                try:
                    store.extraeInformacionJsonDB(%r, name)
                    out.append([what, "loaded", "", spent() - start])
                except Exception as e:
                    out.append([what, type(e).__name__, str(e), spent() - start])
            print json.dumps([out, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss])
        """ % (cases, self.dir)
        out, peak_kb = json.loads(fresh.check(self, code).strip().splitlines()[-1])
        for (what, path, name, words), (_, kind, message, seconds) in zip(cases, out):
            self.assertEqual(kind, "UnpicklingError", (what, message))
            self.assertIn("el fichero de datos", message, what)
            self.assertIn(words, message, what)
            self.assertIn(path, message, what)
            self.assertLess(seconds, 3, what)
        # Nothing was built: the largest file is 3 MB.
        self.assertLess(peak_kb, 400 * 1024)

    def test_a_memo_key_stored_again_is_refused(self):
        # No writer stores a key twice: a memo entry replaced under a
        # reference taken from it would make a different object graph.
        for stream in ("N" + "q\x00" * 1000000 + ".", "](Nq\x000Nq\x00e.", "(lp0\nI1\nap0\n."):
            path = self.write("memo", stream)
            with self.assertRaises(pickle.UnpicklingError) as ctx:
                store.extraeInformacionJsonDB(self.dir, "memo")
            self.assertIn("PUT", str(ctx.exception))
            self.assertIn(path, str(ctx.exception))

    def test_a_walk_that_memory_cannot_hold_is_refused_naming_the_file(self):
        # Twenty million Nones in an address space of 100 MB more than the
        # interpreter's: within the file's budget, but the walk's own stack
        # cannot be had.
        path = self.write("listas", "N" * 20000000 + ".")
        code = """
            import resource
            from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
            with open("/proc/self/status") as f:
                size_kb = [int(l.split()[1]) for l in f if l.startswith("VmSize:")][0]
            limit = (size_kb + 100 * 1024) * 1024
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            try:
                store.extraeInformacionJsonDB(%r, "listas")
                print "loaded"
            except Exception as e:
                print type(e).__name__, str(e)
        """ % self.dir
        out = fresh.check(self, code).strip().splitlines()[-1]
        self.assertTrue(out.startswith("UnpicklingError"), out)
        self.assertIn("veces", out)
        self.assertIn(path, out)

    def test_the_nesting_bound_is_the_recursion_limit_at_the_call(self):
        saved = sys.getrecursionlimit()
        self.addCleanup(sys.setrecursionlimit, saved)
        for limit in (200, 600):
            sys.setrecursionlimit(limit)
            for depth in (limit - 1, limit):
                self.write("d", nested_lists(depth))
                got = store.extraeInformacionJsonDB(self.dir, "d")
                for _ in range(depth - 1):
                    got = got[0]
                self.assertEqual(got, [], (limit, depth))
            self.write("d", nested_lists(limit + 1))
            with self.assertRaises(pickle.UnpicklingError) as ctx:
                store.extraeInformacionJsonDB(self.dir, "d")
            self.assertIn("%d niveles" % limit, str(ctx.exception))

    def test_an_integer_of_4300_digits_still_loads(self):
        for stream, value in [("I" + "7" * 4300 + "\n.", int("7" * 4300)),
                              ("L-" + "7" * 4300 + "L\n.", -long("7" * 4300))]:
            self.write("n", stream)
            self.assertEqual(store.extraeInformacionJsonDB(self.dir, "n"), value)

    def test_what_is_not_a_regular_file_is_refused_without_waiting(self):
        fifo = os.path.join(self.dir, "bd", "tuberia")
        os.mkfifo(fifo)
        device = os.path.join(self.dir, "bd", "dispositivo")
        os.symlink("/dev/zero", device)
        code = """
            import json, signal
            signal.alarm(10)
            from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
            out = []
            for name in ("tuberia", "dispositivo"):
                try:
                    store.extraeInformacionJsonDB(%r, name)
                    out.append([name, "loaded", ""])
                except Exception as e:
                    out.append([name, type(e).__name__, str(e)])
            print json.dumps(out)
        """ % self.dir
        out = json.loads(fresh.check(self, code).strip().splitlines()[-1])
        for (name, kind, message), path in zip(out, (fifo, device)):
            self.assertEqual(kind, "IOError", (name, message))
            self.assertIn("not a regular file", message)
            self.assertIn(path, message)


class BrokenStreamTest(DataFolderCase):
    # Streams that end early, hold a byte that is not an opcode, or an
    # argument that the pickle module rejects: its own error.
    BROKEN = [
        ("empty", ""),
        ("cut short", "(lp0\nI1\na"),
        ("cut short inside an argument", "]q\x00(X\x05\x00\x00\x00ab"),
        ("garbage", "\xff"),
        ("garbage after checked opcodes", "(lp0\nI1\na\xff"),
        ("a bad integer", "I12x\n."),
        ("a bad UTF-8 text", "X\x02\x00\x00\x00\xff\xfe."),
        ("a bad quoted text", "S\"abc\n."),
        ("a bad escape", "S'\\x4'\n."),
        ("a later protocol", "\x80\x05."),
    ]
    # Opcodes in states that no writer produces: refused.
    OUT_OF_PLACE = [
        ("a pop from an empty stack", "0"),
        ("a persistent id", "Px\n."),
        ("a memo key never stored", "h\x05."),
        ("a memo key far past those stored", "Nr\x00\x09\x3d\x00."),
        ("a memo key that is not an index", "Np01\n."),
        ("a dictionary with a key alone", "(I1\nd."),
        ("a class that is not allowed", "cos\nsystem\n(S'true'\ntR."),
        ("a SETITEM on a list", "]K\x01K\x02s."),
        ("an APPEND on a dictionary", "}K\x01a."),
        ("SETITEMS with a key alone", "}(K\x01u."),
        ("SETITEMS on a mark at the bottom", "(u."),
        ("items for a set", "c__builtin__\nset\n]\x85RK\x01a."),
        ("a list filled after it was used", "]q\x00\x850h\x00K\x01a."),
        ("a mark that nothing closes", "(N."),
        ("two values left at the end", "NN."),
        ("a DUP", "]2\x86."),
        ("a protocol after the start", "N\x80\x02."),
        ("an INST", "(ios\ngetcwd\n."),
        ("a NEWOBJ", "\x80\x02c__builtin__\nset\n)\x81."),
        ("a set of the wrong arguments", "c__builtin__\nset\nV\u1234\n\x85R."),
        ("a bytearray of another encoding", "c__builtin__\nbytearray\n(Vabc\nS'zlib'\ntR."),
        ("a date of a Decimal", "cdatetime\ndate\n(cdecimal\nDecimal\n(S'1'\ntRI1\nI1\ntR."),
        ("a date that is no date", "cdatetime\ndate\n(S'\\x07\\xe8\\x02\\x1e'\ntR."),
        ("a time with a zone", "cdatetime\ntime\n(S'\\x01\\x02\\x00\\x00\\x00\\x00'\nNtR."),
        ("a timedelta out of range", "cdatetime\ntimedelta\n(I1\nI86400\nI0\ntR."),
        ("a complex of texts", "c__builtin__\ncomplex\n(S'1'\nS'2'\ntR."),
        ("an OrderedDict of a dictionary", "ccollections\nOrderedDict\n(}tR."),
        ("a Decimal as a tuple", "cdecimal\nDecimal\n((I0\n(I1\ntI0\nttR."),
        ("a Decimal of a signalling NaN as a key", "}cdecimal\nDecimal\n(S'sNaN'\ntRI1\ns."),
        ("a list as a key", "}]K\x01s."),
        # The pickle module reads what the reader does not take, other than
        # a writer writes it: octal digits, blanks around a number.
        ("an octal long", "L017L\n."),
        ("an integer with a blank", "I 5\n."),
    ]

    def test_broken_streams_keep_the_pickle_modules_error_and_name_the_file(self):
        for i, (what, stream) in enumerate(self.BROKEN):
            path = self.write("r%d" % i, stream)
            try:
                pickle.Unpickler(StringIO.StringIO(stream)).load()
                self.fail("the fixture loads: %s" % what)
            except Exception as e:
                expected = type(e)
            with self.assertRaises(Exception) as ctx:
                store.extraeInformacionJsonDB(self.dir, "r%d" % i)
            self.assertIs(type(ctx.exception), expected, (what, ctx.exception))
            self.assertIn(path, str(ctx.exception), what)

    def test_opcodes_out_of_place_are_refused_naming_the_file(self):
        for i, (what, stream) in enumerate(self.OUT_OF_PLACE):
            path = self.write("s%d" % i, stream)
            with self.assertRaises(pickle.UnpicklingError) as ctx:
                store.extraeInformacionJsonDB(self.dir, "s%d" % i)
            self.assertIn("el fichero de datos", str(ctx.exception), what)
            self.assertIn(path, str(ctx.exception), what)

    def test_codes_of_the_extension_registry_are_refused(self):
        # An unpickling of the process without restrictions leaves os.getcwd
        # in the pickle module's cache of extension codes.
        copy_reg.add_extension("os", "getcwd", 240)
        self.addCleanup(copy_reg.remove_extension, "os", "getcwd", 240)
        for code in ("\x82\xf0", "\x83\xf0\x00", "\x84\xf0\x00\x00\x00"):
            stream = "\x80\x02" + code + ")R."
            self.assertEqual(pickle.loads(stream), os.getcwd())
            path = self.write("ext", stream)
            with self.assertRaises(pickle.UnpicklingError) as ctx:
                store.extraeInformacionJsonDB(self.dir, "ext")
            self.assertIn(path, str(ctx.exception))

    def test_an_error_of_the_system_keeps_its_number(self):
        name = u"nunca"
        with self.assertRaises(IOError) as ctx:
            store.extraeInformacionJsonDB(self.dir, name)
        self.assertEqual(ctx.exception.errno, 2)
        self.assertEqual(ctx.exception.filename, os.path.join(self.dir, "bd", name))


class LegitimateDataTest(DataFolderCase):
    def test_what_pickle_dump_writes_loads_equal(self):
        for what, value in LEGITIMATE:
            for module in (pickle, cPickle):
                for protocol in (0, 1, 2):
                    with open(os.path.join(self.dir, "bd", "x"), "wb") as f:
                        module.dump(value, f, protocol)
                    got = store.extraeInformacionJsonDB(self.dir, "x")
                    self.assertEqual(got, value, (what, module.__name__, protocol))
                    self.assertIs(type(got), type(value))

    def test_the_worst_legitimate_stream_stays_below_the_bound(self):
        # Many distinct empty dictionaries, each with its memo entry, is the
        # most that pickle.dump makes the reader hold for its size.
        value = [{} for _ in range(200000 // SCALE)]
        self.write("x", pickle.dumps(value, 2))
        self.assertEqual(store.extraeInformacionJsonDB(self.dir, "x"), value)


class NewErrorLeaksTest(DataFolderCase):
    def test_refusals_and_named_errors_leak_nothing(self):
        fifo = os.path.join(self.dir, "bd", "tuberia")
        os.mkfifo(fifo)
        streams = [
            ("hondo", nested_key(3000), pickle.UnpicklingError),
            ("cifras", "I" + "7" * 4301 + "\n.", pickle.UnpicklingError),
            ("memoria", "}" * 20000 + ".", pickle.UnpicklingError),
            ("hash", "}" + shared_tuple(40)[2:] + "h(Ns.", pickle.UnpicklingError),
            ("decimal", "cdecimal\nDecimal\n(S'" + "1" * 5000 + "'\ntR.", pickle.UnpicklingError),
            ("bytearrays", "c__builtin__\nbytearray\nq\x00]J\x00\x00\x80\x00aq\x010(" + "h\x00h\x01R" * 8 + "l.",
             pickle.UnpicklingError),
            ("extension", "\x80\x02\x82\xf0)R.", pickle.UnpicklingError),
            ("fuera de lugar", "]K\x01K\x02s.", pickle.UnpicklingError),
            ("cortado", "]q\x00(X\x05\x00\x00\x00ab", EOFError),
            ("vacio", "", EOFError),
            ("basura", "\xff", KeyError),
            ("utf8", "X\x02\x00\x00\x00\xff\xfe.", UnicodeDecodeError),
        ]
        directory = self.dir
        for name, stream, error in streams:
            self.write(name, stream)
            assert_no_leak(self, lambda: store.extraeInformacionJsonDB(directory, name), expect=error,
                           watch=(directory, name))
        assert_no_leak(self, lambda: store.extraeInformacionJsonDB(directory, "tuberia"), expect=IOError,
                       watch=(directory,))


if __name__ == "__main__":
    unittest.main()
