# -*- coding: utf-8 -*-
"""The data-file reader builds only what pickle.dump and cPickle.dump write,
and counts what it builds: hostile files are refused within the file's
budgets (time, memory, nesting) in a fresh interpreter each, files that the
writers make load equal (records holding their own list, self-references,
shared objects, every allowed class), on every platform, and what depends
on the interpreter's object sizes is derived from the running one."""
import collections
import cPickle
import datetime
import decimal
import itertools
import json
import os
import pickle
import random
import struct
import sys
import unittest
import warnings

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
from storekit import DataFolderCase, load_in_fresh_interpreter
from support import fresh

UNDER_VALGRIND = bool(os.environ.get("QM_UNDER_VALGRIND"))
# Under valgrind every opcode costs a hundred times more: smaller data.
SCALE = 20 if UNDER_VALGRIND else 1
HELD_PER_BYTE = 100
HELD_FLOOR = 1024 * 1024

# A hash value that longs keep when a multiple of 2 ** 64 - 1 is added, on
# both widths (2 ** 64 - 1 is a multiple of 2 ** 32 - 1).
SAME_HASH_STEP = 2 ** 64 - 1


def long1(n):
    data = pickle.encode_long(n)
    return "\x8a" + chr(len(data)) + data


def long4(n):
    data = pickle.encode_long(n)
    return "\x8b" + struct.pack("<i", len(data)) + data


def binstring(s):
    return ("U" + chr(len(s)) if len(s) < 256 else "T" + struct.pack("<i", len(s))) + s


def shared_tuple(levels):
    """A tuple of `levels` levels, each (t, t) of the one below, in memo `levels`."""
    return ("K\x01K\x02\x86q\x000" +
            "".join("h%sh%s\x86q%s0" % (chr(i), chr(i), chr(i + 1)) for i in range(levels)))


def deep_key_after_empty_batch():
    return "(u}" + ")" + "\x85" * 200000 + "K\x01s."


def big_long_hashed_many_times():
    # One 400,000-byte long in memo 0, then key of 90,000 dictionaries.
    return ("\x80\x02]q\x01(\x8b" + struct.pack("<i", 400000) + "\x01" * 400000 + "q\x000" +
            "}h\x00K\x01s" * 90000 + "e.")


def longs_of_equal_hash(count):
    return "\x80\x02}(" + "".join(long1(1 + k * SAME_HASH_STEP) + "K\x01" for k in range(count)) + "u."


def decimals_of_equal_hash(count):
    items = "".join("h\x00" + binstring(str(1 + k * SAME_HASH_STEP)) + "\x85R" for k in range(count))
    return "\x80\x02cdecimal\nDecimal\nq\x000c__builtin__\nset\n](" + items + "e\x85R."


def decimals_as_ordered_dict_keys(count):
    pairs = "".join("](h\x00" + binstring("%d" % (k + 1) + "7" * 4299) + "\x85RK\x01e" for k in range(count))
    return "\x80\x02cdecimal\nDecimal\nq\x000ccollections\nOrderedDict\n](" + pairs + "e\x85R."


def set_of_one_text_many_times(times):
    return ("\x80\x02c__builtin__\nset\nq\x00X" + struct.pack("<i", 50000) + "a" * 50000 + "q\x01\x85q\x02" +
            "h\x00h\x02R0" * times + "N.")


def ordered_dict_of_one_dict(times):
    keys = "".join(long1(k) + "N" for k in range(50000))
    return ("\x80\x02ccollections\nOrderedDict\nq\x00}q\x01(" + keys + "u\x85q\x020" + "h\x00h\x02R0" * times +
            "N.")


def large_float_in_shared_tuple_keys(dicts):
    # One float beyond a long's range, a million slots of one tuple: its
    # hash makes a long each time.
    return ("\x80\x02G" + struct.pack(">d", 1.5e300) + "q\x010(" + "h\x01" * 1000 + "tq\x020(" + "h\x02" * 1000 +
            "tq\x030](" + "}h\x03Ns" * dicts + "e.")


def put(k):
    return "r" + struct.pack("<i", k)


def get(k):
    return "j" + struct.pack("<i", k)


def utf8_text(u):
    data = u.encode("utf-8")
    return "X" + struct.pack("<i", len(data)) + data


def decimal_and_binary_long_of_one_hash():
    # hash(Decimal('1')) == 1 == hash of a long of 200,000 bytes.
    big = 1 + SAME_HASH_STEP * 2 ** (8 * 200000)
    return "\x80\x02}(cdecimal\nDecimal\n" + binstring("1") + "\x85RN" + long4(big) + "Nu."


def decimal_and_longs_of_one_hash(dicts):
    # Fifteen 4,300-digit longs of the hash of Decimal('1'), keys of each
    # dictionary with it.
    base = (10 ** 4299 // SAME_HASH_STEP) * SAME_HASH_STEP + 1
    longs = "".join(long4(base + k * SAME_HASH_STEP) + put(k + 1) + "0" for k in range(15))
    one = "}(" + get(0) + "N" + "".join(get(k + 1) + "N" for k in range(15)) + "u"
    return ("\x80\x02cdecimal\nDecimal\n" + binstring("1") + "\x85R" + put(0) + "0" + longs + "](" + one * dicts +
            "e.")


def frozensets_of_decimals_and_of_equal_longs(dicts):
    values = [int("%d" % (k + 1) + "7" * (4300 - len("%d" % (k + 1)))) for k in range(20)]
    decimals = "".join("h\x00" + binstring(str(v)) + "\x85R" for v in values)
    longs = "".join(long4(v) for v in values)
    return ("\x80\x02cdecimal\nDecimal\nq\x000c__builtin__\nfrozenset\nq\x010h\x01](" + decimals + "e\x85Rq\x02" +
            "0h\x01](" + longs + "e\x85Rq\x030](" + "}(h\x02Nh\x03Nu" * dicts + "e.")


def empty_ordered_dicts(count):
    return ("\x80\x02ccollections\nOrderedDict\nq\x010](" + "h\x01]\x85RN0N0" * count + "e.")


def lists_each_holding_the_one_before(count):
    # Each list is appended to the next while its making entry still waits
    # on the stack: a sibling, not an enclosing list.
    return ("\x80\x02](]" + put(0) + "".join("]" + get(i - 1) + "a" + put(i) for i in range(1, count)) + "e.")


def dictionaries_each_holding_the_one_before(count):
    return ("\x80\x02](}" + put(0) + "".join("}K\x00" + get(i - 1) + "s" + put(i) for i in range(1, count)) + "e.")


def keys_in_one_bucket_of_a_plain_table(count, factor):
    # Multiples of a prime of the standard library's table sizes.
    return "\x80\x02}(" + "".join(long1(k * factor) + "N" for k in range(1, count)) + "u."


def set_of_keys_in_one_bucket(count, factor):
    return "\x80\x02c__builtin__\nset\n](" + "".join(long1(k * factor) for k in range(1, count)) + "e\x85R."


def equal_frozensets_of_tuples(dicts):
    tuples = "".join("(" + "J" + struct.pack("<i", i) + "K\x00" * 999 + "t" for i in range(100))
    return ("\x80\x02c__builtin__\nfrozenset\nq\x000h\x00](" + tuples + "e\x85Rq\x010h\x00](" + tuples +
            "e\x85Rq\x020](" + "}(h\x01Nh\x02Nu" * dicts + "e.")


def equal_frozensets_of_decimals(dicts):
    decimals = "".join("h\x01" + binstring("%d.5" % i) + "\x85R" for i in range(100))
    return ("\x80\x02c__builtin__\nfrozenset\nq\x000cdecimal\nDecimal\nq\x010h\x00](" + decimals +
            "e\x85Rq\x020h\x00](" + decimals + "e\x85Rq\x030](" + "}(h\x02Nh\x03Nu" * dicts + "e.")


def equal_long_texts(dicts):
    return ("\x80\x02" + utf8_text(u"a" * 250000) + "q\x000" + utf8_text(u"a" * 250000) + "q\x010](" +
            "}(h\x00Nh\x01Nu" * dicts + "e.")


def byte_and_unicode_texts_of_one_hash(dicts):
    return ("\x80\x02" + binstring("\xe9") + "q\x000" + utf8_text(u"\xe9") + "q\x010](" + "}(h\x00Nh\x01Nu" * dicts +
            "e.")


def one_value_in_shared_keys(value, slots, levels, dicts):
    """`value` (the opcodes that make it) `slots` times in a tuple, that
    tuple `slots` times in another where `levels` is 2, the key of `dicts`
    dictionaries; a 990,000-byte text ahead gives the file the work of 1 MB,
    spent on hashing that one value again and again."""
    s = "\x80\x02" + binstring("x" * 990000) + "0" + value + "q\x010(" + "h\x01" * slots + "tq\x020"
    if levels == 2:
        s += "(" + "h\x02" * slots + "tq\x030"
    return s + "](" + ("}h" + chr(levels + 1) + "Ns") * dicts + "e."


def decimal_in_shared_keys(text, dicts):
    return one_value_in_shared_keys("cdecimal\nDecimal\n" + binstring(text) + "\x85R", 100, 1, dicts)


def tuples_of_one_hash():
    """The 256 8-tuples of -1 and -2 (which hash alike): one hash, all
    different, in memo 2 to 257."""
    return ("J\xff\xff\xff\xff" + put(0) + "0J\xfe\xff\xff\xff" + put(1) + "0" +
            "".join("(" + "".join(get(b) for b in t) + "t" + put(2 + i) + "0"
                    for i, t in enumerate(itertools.product((0, 1), repeat=8))))


def equal_frozensets_of_one_hash(dicts):
    # Each comparison of the two looks up 128 elements of one hash, along
    # chains of that hash.
    elements = "".join(get(2 + i) for i in range(128))
    return ("\x80\x02" + tuples_of_one_hash() +
            "".join("c__builtin__\nfrozenset\n](" + elements + "e\x85R" + put(258 + k) + "0" for k in range(2)) +
            "](" + ("}(" + get(258) + "N" + get(259) + "Nu") * dicts + "e.")


def int_and_long_in_shared_keys(dicts):
    # 1 and 1L: equal, of one hash, of two types, each a million times in a
    # tuple key of each dictionary.
    return ("\x80\x02" + binstring("x" * 980000) + "0K\x01" + put(0) + "0\x8a\x01\x01" + put(1) + "0(" +
            get(0) * 1000 + "t" + put(2) + "0(" + get(1) * 1000 + "t" + put(3) + "0(" + get(2) * 1000 + "t" + put(4) +
            "0(" + get(3) * 1000 + "t" + put(5) + "0](" + ("}(" + get(4) + "N" + get(5) + "Nu") * dicts + "e.")


# The hostile files of the review: (what, stream, must be refused; or the
# error the pickle module gives for a broken stream).
HOSTILE = [
    ("a SETITEMS without pairs on a mark at the bottom, then a tuple key 200,000 deep",
     deep_key_after_empty_batch(), True),
    ("the same opening, then a 1,000,000-digit integer", "(uI" + "7" * 1000000 + "\n.", True),
    ("a SETITEM on a list", "]K\x00K\x01s" + shared_tuple(60) + "N.", True),
    ("a tuple of two references to itself nested 60 times, as a set element",
     "\x80\x02" + shared_tuple(60) + "c__builtin__\nset\n]h<a\x85R.", True),
    ("one 400,000-byte long as the key of 90,000 dictionaries", big_long_hashed_many_times(), True),
    ("40,000 longs of equal hash as dictionary keys", longs_of_equal_hash(40000), True),
    ("5,000 Decimals of equal hash in a set", decimals_of_equal_hash(5000), True),
    ("a date of a Decimal of exponent 100,000,000",
     "cdatetime\ndate\n(cdecimal\nDecimal\n(S'1E+100000000'\ntRI1\nI1\ntR.", True),
    ("a Decimal of a tuple of 1,000,000 digits",
     "cdecimal\nDecimal\n((I0\n(" + "I7\n" * 250000 + "tI0\nttR.", True),
    ("a Decimal of a tuple with a 2.4 Mbit exponent",
     "cdecimal\nDecimal\n((I0\n(I1\ntL" + "9" * 4300 + "L\nttR.", True),
    ("a Decimal written with an exponent of 2,000,000", "cdecimal\nDecimal\n(S'1E+2000000'\ntR.", True),
    ("4,300-digit Decimals as OrderedDict keys", decimals_as_ordered_dict_keys(228), False),
    ("a set of one 50,000-character text, 95 times", set_of_one_text_many_times(95), True),
    ("an OrderedDict of one 50,000-key dictionary, 4 times", ordered_dict_of_one_dict(4), True),
    ("a bytearray of a 30 KB text in punycode", "c__builtin__\nbytearray\n(V" + "\xe9a" * 15000 + "\nS'punycode'\ntR.",
     True),
    ("a bytearray of a text in zlib", "c__builtin__\nbytearray\n(Vabc\nS'zlib'\ntR.", True),
    ("a bytearray of a text in idna", "c__builtin__\nbytearray\n(Vabc\nS'idna'\ntR.", True),
    ("a Decimal and a 200,000-byte long of one hash", decimal_and_binary_long_of_one_hash(), True),
    ("a Decimal and fifteen 4,300-digit longs of its hash, in 7,000 dictionaries",
     decimal_and_longs_of_one_hash(7000), True),
    ("equal frozensets, of 4,300-digit Decimals and of longs, in 3,000 dictionaries",
     frozensets_of_decimals_and_of_equal_longs(3000), True),
    ("50,000 empty OrderedDicts", empty_ordered_dicts(50000), True),
    ("60,000 lists each holding the one made before", lists_each_holding_the_one_before(60000), True),
    ("50,000 dictionaries each holding the one made before", dictionaries_each_holding_the_one_before(50000), True),
    ("85,229 dictionary keys in one bucket of a plain table", keys_in_one_bucket_of_a_plain_table(85229, 85229 * 42043),
     False),
    ("a set of 42,043 elements in one bucket of a plain table",
     set_of_keys_in_one_bucket(42043, 42043 * 20753 * 10273 if sys.maxsize > 2 ** 32 else 42043), False),
    ("two equal frozensets of 100 tuples of 1,000 ints, keys of 20,000 dictionaries",
     equal_frozensets_of_tuples(20000), True),
    ("two equal frozensets of 100 Decimals, keys of 60,000 dictionaries", equal_frozensets_of_decimals(60000), True),
    ("two equal 250,000-character unicode texts, keys of 50,000 dictionaries", equal_long_texts(50000), True),
    ("a byte and a unicode text of one hash, keys of 50,000 dictionaries", byte_and_unicode_texts_of_one_hash(50000),
     True),
    ("a float beyond a long's range in a shared tuple, the key of 8 dictionaries",
     large_float_in_shared_tuple_keys(8), False),
    # The cheapest and the dearest hashes, each the whole work of 1 MB: what
    # is counted for each is what it costs.
    ("an integral Decimal of 200 digits and exponent 100 in a shared tuple key",
     decimal_in_shared_keys("7" * 200 + "E+100", 3000), True),
    ("a Decimal of 1E-320 (a tiny float's many digits) in a shared tuple key", decimal_in_shared_keys("1E-320", 3000),
     True),
    ("a Decimal of 30 digits and exponent 1 in a shared tuple key", decimal_in_shared_keys("7" * 30 + "E+1", 3000),
     True),
    ("a Decimal of value 1 written with 4,299 zeros after its point in a shared tuple key",
     decimal_in_shared_keys("1." + "0" * 4299, 3000), True),
    ("an integral Decimal of 17 digits and 4,283 zeros after its point in a shared tuple key",
     decimal_in_shared_keys("1" * 17 + "." + "0" * 4283, 3000), True),
    ("an empty frozenset a million times in a tuple key",
     one_value_in_shared_keys("c__builtin__\nfrozenset\n]\x85R", 1000, 2, 2000), True),
    ("two equal frozensets of 128 tuples of one hash, keys of 10,000 dictionaries",
     equal_frozensets_of_one_hash(10000), True),
    ("an int and a long of one value, each a million times in a tuple key of 100 dictionaries",
     int_and_long_in_shared_keys(100), True),
    ("a broken protocol-0 byte text", "S'\\x4'\n.", "ValueError"),
    ("a broken protocol-0 unicode text", "V\\u12\n.", "UnicodeDecodeError"),
]


class HostileFilesTest(DataFolderCase):
    @unittest.skipIf(UNDER_VALGRIND, "times and resident memory are valgrind's own there")
    def test_each_is_refused_within_the_files_budgets_in_a_fresh_interpreter(self):
        for i, (what, stream, refused) in enumerate(HOSTILE):
            path = self.write("h%d" % i, stream)
            kind, message, seconds, grown_kb, imported = load_in_fresh_interpreter(self, self.dir, "h%d" % i)
            if refused not in (True, False):
                self.assertEqual(kind, refused, (what, message))
                self.assertIn(path, message, what)
            elif refused:
                self.assertEqual(kind, "UnpicklingError", (what, message))
                self.assertIn("el fichero de datos", message, what)
                self.assertIn(path, message, what)
            else:
                self.assertIn(kind, ("loaded", "UnpicklingError"), (what, message))
            self.assertLess(seconds, 2, what)
            # What the reader may hold, plus the file read twice (its pieces
            # and their join) and the noise of the interpreter.
            allowed = HELD_PER_BYTE * len(stream) + HELD_FLOOR + 3 * len(stream) + 4 * 1024 * 1024
            self.assertLess(grown_kb * 1024, allowed, what)
            self.assertEqual(imported, [], what)

    def test_a_named_pipe_of_a_name_that_is_not_ascii_carries_its_filename(self):
        for name in (u"tuber\xeda", "tuber\xc3\xada"):
            pipe = os.path.join(self.dir, "bd", name)
            # os.mkfifo takes unicode in ASCII only.
            os.mkfifo(pipe.encode(sys.getfilesystemencoding()) if isinstance(pipe, unicode) else pipe)
            with self.assertRaises(IOError) as ctx:
                store.extraeInformacionJsonDB(self.dir, name)
            self.assertEqual(ctx.exception.filename, pipe)
            self.assertIn("not a regular file", str(ctx.exception))
            os.remove(pipe)


def records_in_their_list(n):
    records = []
    for i in range(n):
        records.append({"id": i, "all": records})
    return records


def records_in_their_dict(n):
    records = {}
    for i in range(n):
        records[i] = {"id": i, "all": records}
    return records


def recursive_tuple():
    inner = []
    t = (inner, 1)
    inner.append(t)
    return t


def same_records(test, got, want, where):
    """Records that hold their own list or dictionary: the same ids, each
    holding the loaded container itself."""
    test.assertIs(type(got), type(want), where)
    keys = range(len(want)) if isinstance(want, list) else sorted(want)
    test.assertEqual(keys if isinstance(got, list) else sorted(got), keys, where)
    for i in keys:
        test.assertEqual(got[i]["id"], i, where)
        test.assertIs(got[i]["all"], got, where)


def same_identities(test, got, want, where):
    test.assertIs(got[0][1], got[0], where)
    test.assertIs(got[1]["self"], got[1], where)
    t = got[2]
    test.assertIs(type(t), tuple, where)
    test.assertIs(t[0][0], t, where)
    test.assertEqual(t[1], 1, where)
    test.assertIs(got[4][0], got[3], where)
    test.assertIs(got[4][1], got[3], where)


def same_values(test, got, want, where):
    test.assertEqual(len(got), len(want), where)
    for w, g in zip(want, got):
        test.assertEqual(g, w, (where, w))
        test.assertIs(type(g), type(w), (where, w))


def same_reprs(test, got, want, where):
    test.assertEqual([repr(v) for v in got], [repr(v) for v in want], where)


def self_references():
    own = [1]
    own.append(own)
    mine = {}
    mine["self"] = mine
    shared = [u"com\xfan"]
    return [own, mine, recursive_tuple(), shared, (shared, shared)]


def taken_by_siblings():
    """Containers that later items of the same batch hold: a list held by
    the lists, tuples and dictionaries after it, a tuple of three
    containers two of which hold the tuple, and two tuples holding each
    other through lists."""
    shared = [1, 2]
    three = ([], [], {})
    three[0].append(three)
    three[2]["t"] = three
    a = ([],)
    b = (a, [])
    a[0].append(b)
    b[1].append(a)
    return [shared, [shared], (shared,), {"a": shared}, three, three, [a, b]]


def same_siblings(test, got, want, where):
    shared = got[0]
    test.assertEqual(shared, [1, 2], where)
    test.assertIs(got[1][0], shared, where)
    test.assertIs(got[2][0], shared, where)
    test.assertIs(got[3]["a"], shared, where)
    three = got[4]
    test.assertIs(got[5], three, where)
    test.assertIs(three[0][0], three, where)
    test.assertEqual(three[1], [], where)
    test.assertIs(three[2]["t"], three, where)
    a, b = got[6]
    test.assertIs(a[0][0], b, where)
    test.assertIs(b[0], a, where)
    test.assertIs(b[1][0], a, where)


ALLOWED_AND_NUMBERS = [
    set([1, u"a", (2, 3)]), frozenset([frozenset([1]), 2.5]), set(), frozenset(),
    collections.OrderedDict([((1, 2), [3]), (u"b", {u"c": 4}), (decimal.Decimal("1.5"), None)]),
    collections.OrderedDict(),
    bytearray("".join(chr(i) for i in range(256)) + "\r\n\x1a"), bytearray(),
    decimal.Decimal("-0.00"), decimal.Decimal("1E+10"), decimal.Decimal("-Infinity"),
    decimal.Decimal("1.23E-7"), decimal.Decimal("9" * 4300), decimal.Decimal("1E-4300"),
    decimal.Decimal("1E+4299"),
    datetime.date(1, 1, 1), datetime.date(9999, 12, 31), datetime.date(2024, 2, 29),
    datetime.time(0, 0), datetime.time(23, 59, 59, 999999),
    datetime.datetime(2024, 2, 29, 23, 59, 59, 999999), datetime.datetime(1, 1, 1),
    datetime.timedelta(-5, 3, 7), datetime.timedelta(999999999, 86399, 999999),
    complex(1, -2), complex(float("inf"), 0),
    2 ** 70, -(2 ** 100), 10 ** 4299, 2 ** 63, -2 ** 31 - 1, 2 ** 31, -1, -2, 0, 255, 256, 65536,
    2 ** 14000, -(2 ** 14000),
    u"\U0001F600 \u2206 \ud800", u"\\u0041\\", "\x00\n\r\x1a\\'\"",
    float("inf"), float("-inf"), -0.0, 1e-310, 1.7976931348623157e308,
    True, False, None, (), (1,), (1, 2), (1, 2, 3), (1, 2, 3, 4),
    {-1: u"a", -2: u"b"},
    set,
]


def materials_of_a_group(materials, subgroups):
    """Records of a list that each hold their group, which holds the list
    back and subgroups that hold it in turn."""
    records = []
    group = {"nombre": "grupo", "materiales": records}
    group["sub"] = [{"n": j, "padre": group} for j in range(subgroups)]
    records.extend({"id": i, "grupo": group} for i in range(materials))
    return records


def same_group(test, got, want, where):
    test.assertEqual(len(got), len(want), where)
    group = got[0]["grupo"]
    test.assertIs(group["materiales"], got, where)
    test.assertEqual([r["id"] for r in got], range(len(want)), where)
    test.assertTrue(all(r["grupo"] is group for r in got), where)
    test.assertEqual([g["n"] for g in group["sub"]], range(len(want[0]["grupo"]["sub"])), where)
    test.assertTrue(all(g["padre"] is group for g in group["sub"]), where)


def children_held_by_records(children):
    """Records that each hold one child of a group, the children holding
    the group back: no path through them repeats a container."""
    group = {"hijos": []}
    group["hijos"] = [{"padre": group} for _ in range(children)]
    return [{"cat": child} for child in group["hijos"]]


def same_children(test, got, want, where):
    test.assertEqual(len(got), len(want), where)
    group = got[0]["cat"]["padre"]
    test.assertEqual(len(group["hijos"]), len(want), where)
    test.assertTrue(all(r["cat"] is c and c["padre"] is group for r, c in zip(got, group["hijos"])), where)


def decimal_keys():
    keys = [decimal.Decimal("%d.%02d" % (i, i % 100)) for i in range(10000 // SCALE)]
    return [dict((k, i) for i, k in enumerate(keys)), set(keys), collections.OrderedDict((k, 1) for k in keys),
            dict(((u"c%d" % i, k), i) for i, k in enumerate(keys[:3000 // SCALE]))]


def small_signed_tuple_keys():
    # -1 and -2 hash alike: a key of four or five such integers shares its
    # hash with up to 16 or 32 others.
    fours = list(itertools.product(range(-2, 3), repeat=4))
    fives = list(itertools.product(range(-2, 3), repeat=5))
    return [dict((k, 0) for k in fours), set(fours), dict((k, 0) for k in fives), frozenset(fives)]


def batches(n):
    # APPENDS and SETITEMS write 1,000 items a batch; cPickle closes a
    # dictionary of a multiple of 1,000 keys with an empty batch.
    return [range(n), dict((i, i) for i in range(n)), set(range(n)), collections.OrderedDict((i, i) for i in range(n))]


# What the writers write: (what, value, how the loaded value is compared).
WRITTEN = [
    ("500 records holding their list", records_in_their_list(500), same_records),
    ("600 records holding their list", records_in_their_list(600), same_records),
    ("600 records holding their dictionary", records_in_their_dict(600), same_records),
    ("self-references and shared objects", self_references(), same_identities),
    ("containers held by later items of their batch", taken_by_siblings(), same_siblings),
    ("5,000 records of a group holding them and 100 subgroups", materials_of_a_group(5000 // SCALE, 100), same_group),
    ("1,000 records each holding a child of one group", children_held_by_records(1000 // SCALE), same_children),
    ("every allowed class, numbers and texts", ALLOWED_AND_NUMBERS, same_values),
    ("not-a-number values", [float("nan"), decimal.Decimal("NaN"), decimal.Decimal("-sNaN12")], same_reprs),
    ("10,000 Decimal keys of a dictionary, a set and an OrderedDict, and 3,000 in tuples", decimal_keys(),
     same_values),
    ("keys of four and five small signed integers", small_signed_tuple_keys(), same_values),
] + [("%d items" % n, batches(n), same_values) for n in (999, 1000, 1001, 2000, 3000)]


def byte_and_unicode_words(n):
    # Python 2 code that mixes Latin-1 byte texts and unicode: each word
    # twice, of one hash, never equal (the byte text does not decode).
    d = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UnicodeWarning)
        for i in range(n):
            w = u"presi\xf3n%d" % i
            d[w] = 1
            d[w.encode("latin-1")] = 2
    return d


class TextWarningsTest(DataFolderCase):
    """A byte text that does not decode, compared with a unicode text of the
    same hash, warns: each time dearly where the warning filters show every
    warning (or may), once where they show it once or never.  The warning
    names the module and line that called the reader (here the main module,
    at a line other than 1)."""

    FILTERS = [
        # (how the host sets its filters, loads)
        ("", True),
        ("warnings.simplefilter('ignore')", True),
        ("warnings.simplefilter('once')", True),
        ("warnings.simplefilter('always'); warnings.filterwarnings('ignore', category=UnicodeWarning)", True),
        ("warnings.filterwarnings('always', message='otro aviso')", True),
        ("warnings.filterwarnings('always', category=DeprecationWarning)", True),
        ("warnings.simplefilter('always')", False),
        ("warnings.filterwarnings('always', message='Unicode equal')", False),
        ("warnings.filterwarnings('always', module='otro_modulo')", True),
        ("warnings.filterwarnings('always', module='__main__')", False),
        ("warnings.filterwarnings('module', category=UnicodeWarning)", False),
        ("warnings.filterwarnings('error', message='Unicode equal', lineno=1)", True),
        ("warnings.filters[:] = []; warnings.defaultaction = 'always'", False),
        ("warnings.filters[:] = [('ignore', None, UnicodeWarning, None, 0)]; warnings.defaultaction = 'always'", True),
    ]

    def test_the_warnings_filters_decide_what_a_warning_costs(self):
        value = byte_and_unicode_words(20000 // SCALE)
        for module, protocol in ((pickle, 0), (cPickle, 2)):
            path = self.write("w", module.dumps(value, protocol))
            for setup, loads in self.FILTERS:
                code = """
                    import cPickle, json, resource, sys, warnings
                    %s
                    from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
                    modules = set(sys.modules)
                    def spent():
                        used = resource.getrusage(resource.RUSAGE_SELF)
                        return used.ru_utime + used.ru_stime
                    start = spent()
                    try:
                        got = store.extraeInformacionJsonDB(%r, "w")
                        kind, message = "loaded", ""
                    except Exception as e:
                        got, kind, message = None, type(e).__name__, str(e)
                    seconds = spent() - start
                    imported = sorted(set(sys.modules) - modules)
                    with open(%r, "rb") as f:
                        equal = got == cPickle.load(f)
                    print json.dumps([kind, message, equal, seconds, imported])
                """ % (setup, self.dir, path)
                kind, message, equal, seconds, imported = json.loads(fresh.check(self, code).strip().splitlines()[-1])
                where = (setup, module.__name__, protocol)
                if loads:
                    self.assertEqual((kind, equal), ("loaded", True), (where, message))
                else:
                    self.assertEqual(kind, "UnpicklingError", where)
                    self.assertIn("hashes", message, where)
                    self.assertIn(path, message, where)
                self.assertEqual(imported, [], where)
                if not UNDER_VALGRIND:
                    self.assertLess(seconds, 2, where)


def open_dictionaries_of_one_key(n):
    # Each dictionary is filled while the batch of the list holds it open.
    return "\x80\x02Nq\x010](" + "}h\x01Ns" * n + "e."


class HeldMemoryTest(DataFolderCase):
    """The reader's own tables (the hash values of each container being
    filled, its index of the objects it made, its stack) are counted as
    they really grow: the process's resident peak stays within the file's
    budget, read once or twice (as text mode reads it on Windows)."""

    CASES = [
        # (what, stream, read as on Windows)
        ("165,000 dictionaries of one key left open", open_dictionaries_of_one_key(165000), False),
        ("190,000 dictionaries of one key left open", open_dictionaries_of_one_key(190000), False),
        ("999,990 empty lists left on the stack", "\x80\x02](" + "]" * 999990 + "e.", False),
        ("250,000 empty dictionaries in protocol 0 with a CR LF, read twice on Windows",
         "(l" + "(da(daNa" * 125000 + "Vx\r\na.", True),
    ]

    @unittest.skipIf(UNDER_VALGRIND, "resident memory is valgrind's own there")
    def test_the_resident_peak_stays_within_the_files_budget(self):
        for i, (what, stream, windows) in enumerate(self.CASES):
            self.write("m%d" % i, stream)
            code = """
                import json, os
                from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
                if %r:
                    class WindowsOs(object):
                        name = "nt"
                        def __getattr__(self, attr):
                            return getattr(os, attr)
                    store.os = WindowsOs()
                def status(field):
                    with open("/proc/self/status") as f:
                        return [int(l.split()[1]) for l in f if l.startswith(field + ":")][0]
                # The resident peak taken back to what is resident now, so
                # that the call's own peak is measured.
                with open("/proc/self/clear_refs", "w") as f:
                    f.write("5")
                before = status("VmRSS")
                try:
                    store.extraeInformacionJsonDB(%r, "m%d")
                    kind, message = "loaded", ""
                except Exception as e:
                    kind, message = type(e).__name__, str(e)
                grown = status("VmHWM") - before
                print json.dumps([kind, message, grown])
            """ % (windows, self.dir, i)
            kind, message, grown_kb = json.loads(fresh.check(self, code).strip().splitlines()[-1])
            self.assertIn(kind, ("loaded", "UnpicklingError"), (what, message))
            # The budget, and the interpreter's own allocations by the way
            # (an arena of its allocator, the module's buffers).
            allowed = HELD_PER_BYTE * len(stream) + HELD_FLOOR + 512 * 1024
            self.assertLess(grown_kb * 1024, allowed, (what, kind, message))


class WrittenFilesTest(DataFolderCase):
    def test_files_the_writers_make_load_equal(self):
        for what, value, same in WRITTEN:
            for module in (pickle, cPickle):
                for protocol in (0, 1, 2):
                    self.write("x", module.dumps(value, protocol))
                    got = store.extraeInformacionJsonDB(self.dir, "x")
                    same(self, got, value, (what, module.__name__, protocol))


class FrozensetOrderTest(DataFolderCase):
    def test_frozensets_iterate_as_the_pickle_modules_ones_do(self):
        # Made from their list element by element: their tables grow, and
        # their elements lie, as in the pickle module's frozensets.
        rnd = random.Random(7)
        for count in range(6, 41):
            value = frozenset("w%d" % rnd.randrange(10 ** 6) for _ in range(count))
            for module in (pickle, cPickle):
                stream = module.dumps([value, set(value)], 2)
                self.write("x", stream)
                got = store.extraeInformacionJsonDB(self.dir, "x")
                self.assertEqual([list(v) for v in got], [list(v) for v in pickle.loads(stream)], (count, module))


class ObjectSizesTest(DataFolderCase):
    """The memory bound is checked against the objects of the running
    interpreter: the host's 32-bit one makes them about half the size."""

    def test_empty_dictionaries_held_are_those_of_this_interpreter(self):
        empty = sys.getsizeof({})
        # One byte for each dictionary: each holds more than the file's
        # hundred bytes a byte, and enough of them pass the 1 MiB floor.
        count = 2 * HELD_FLOOR // (empty - HELD_PER_BYTE) + 1
        path = self.write("unos", "}" * count + ".")
        with self.assertRaises(pickle.UnpicklingError) as ctx:
            store.extraeInformacionJsonDB(self.dir, "unos")
        self.assertIn("veces", str(ctx.exception))
        self.assertIn(path, str(ctx.exception))
        # 300,000 put in the memo, with a stride of bytes between them that
        # leaves room for each dictionary twice over, and the reader's own
        # entries: they load, on either width.
        stride = (2 * (empty + 64) + HELD_PER_BYTE - 1) // HELD_PER_BYTE
        filler = "N0" * max(0, (stride - 7 + 1) // 2)
        self.write("muchos", "](" + "".join("}r" + struct.pack("<i", k) + filler for k in range(300000 // SCALE)) +
                   "e.")
        got = store.extraeInformacionJsonDB(self.dir, "muchos")
        self.assertEqual(len(got), 300000 // SCALE)
        self.assertEqual(got[0], {})


if __name__ == "__main__":
    unittest.main()
