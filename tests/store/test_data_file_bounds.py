# -*- coding: utf-8 -*-
"""The reader of the local data files: a small file cannot make it run away.
State set on an allowed class is refused (their pickles carry none), and
what one file may create is bounded; each refusal is an UnpicklingError
naming the file."""
import collections
import os
import pickle
import time
import unittest

from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store
from storekit import DataFolderCase
from support.leakcheck import assert_no_leak

LIMIT = 64 * 1024 * 1024


def ring_dict():
    """Under 100 bytes: an OrderedDict whose internal links, set through the
    BUILD step, make a ring that iteration never leaves."""
    return ("ccollections\nOrderedDict\n(tR(dS'_OrderedDict__root'\n"
            "(l(lp1\ng1\nag1\naI1\naag1\naNasb.")


STREAMS = [
    # (what, stream, refused)
    ("OrderedDict with its links replaced", ring_dict(), True),
    ("OrderedDict with other state", "ccollections\nOrderedDict\n(tR(dS'extra'\nI1\nsb.", True),
    ("set with state", "c__builtin__\nset\n((ltR(dS'x'\nI1\nsb.", True),
    ("bytearray of 200 MB", "c__builtin__\nbytearray\n(I200000000\ntR.", True),
    ("bytearray of 200 MB, long size", "c__builtin__\nbytearray\n(L200000000L\ntR.", True),
    ("OrderedDict with empty state", "ccollections\nOrderedDict\n((lp1\n(lp2\nS'a'\naI1\naatR(db.", True),
    ("set with empty state", "c__builtin__\nset\n((lp1\nI1\natR(db.", True),
    ("bytearray of a length", "c__builtin__\nbytearray\n(I3\ntR.", True),
    ("OrderedDict as its pickles write it", "ccollections\nOrderedDict\n((lp1\n(lp2\nS'a'\naI1\naatR.", False),
    ("set as its pickles write it", "c__builtin__\nset\n((lp1\nI1\natR.", False),
    ("small bytearray", "c__builtin__\nbytearray\n(V\xe1bc\nS'latin-1'\ntR.", False),
]


class BoundsTest(DataFolderCase):
    def test_the_ring_is_what_an_unchecked_reader_would_build(self):
        # The fixture does what it says: plain pickle builds the ring.
        ring = pickle.loads(ring_dict())
        self.assertLess(len(ring_dict()), 100)
        keys = []
        for key in ring:
            keys.append(key)
            if len(keys) > 100:
                break
        self.assertGreater(len(keys), 100)

    def test_state_and_sizes_beyond_plain_data_are_refused_naming_the_file(self):
        for i, (what, stream, refused) in enumerate(STREAMS):
            path = self.write("f%d" % i, stream)
            start = time.time()
            if refused:
                with self.assertRaises(pickle.UnpicklingError) as ctx:
                    store.extraeInformacionJsonDB(self.dir, "f%d" % i)
                self.assertIn(path, str(ctx.exception), what)
                self.assertIn("el fichero de datos", str(ctx.exception), what)
            else:
                store.extraeInformacionJsonDB(self.dir, "f%d" % i)
            self.assertLess(time.time() - start, 5, what)

    def test_refusals_leak_nothing(self):
        for i, (what, stream, refused) in enumerate(STREAMS):
            self.write("f%d" % i, stream)
            name = "f%d" % i
            assert_no_leak(self, lambda: store.extraeInformacionJsonDB(self.dir, name),
                           expect=pickle.UnpicklingError if refused else None, watch=(self.dir, name))

    def test_plain_values_of_the_allowed_classes_still_load(self):
        data = [collections.OrderedDict([(u"b", 1), (u"a", 2)]), bytearray("abc"), set([1]), frozenset([2])]
        store.guardaInformacionJsonDB(self.dir, "plano", data)
        got = store.extraeInformacionJsonDB(self.dir, "plano")
        self.assertEqual(got, data)
        self.assertEqual(list(got[0]), [u"b", u"a"])

    def test_a_declared_length_past_the_end_is_not_allocated(self):
        # A byte text that says it is 2 GB long ends with the file.
        self.write("largo", "T\xff\xff\xff\x7fabc")
        self.assertRaises((EOFError, pickle.UnpicklingError, ValueError),
                          store.extraeInformacionJsonDB, self.dir, "largo")

    @unittest.skipIf(os.environ.get("QM_UNDER_VALGRIND"), "64 MB read under valgrind")
    def test_a_file_over_64_mb_is_refused(self):
        path = self.write("grande", "(lp0\n" + "I1\na" * (LIMIT // 4) + ".")
        with self.assertRaises(pickle.UnpicklingError) as ctx:
            store.extraeInformacionJsonDB(self.dir, "grande")
        self.assertIn(path, str(ctx.exception))


if __name__ == "__main__":
    unittest.main()
