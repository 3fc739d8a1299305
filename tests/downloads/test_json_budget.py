# -*- coding: utf-8 -*-
"""How close the downloads' estimate of what parsing a JSON reply holds comes
to what json.loads really holds, shape by shape.

The estimate is read through the downloads themselves: with the data bound
fixed, the largest number of copies of a piece that a download still accepts
gives the estimate of one copy (the bound, less the reply that is held too,
over the copies).  What one copy really holds is the growth of the resident
size of a fresh interpreter across json.loads of many copies.  Both are
memory figures, not times: a loaded machine does not change them.

Run as a script, it prints the figures of each shape.
"""
# memcheck: skip    (valgrind's memory figures are its own)
import json
import os
import unittest
import urllib2

from loopserver import FakeUrllib2
from support import fresh

import Quillmar.librerias.recordKit_v124.serverLink as kit

DATA_BOUND = 128 << 20

# name, one piece of the top-level array
SHAPES = [
    ("records of four fields",
     '{"codigo": "MAT-000123", "nombre": "Ladrillo perforado", "conductividad": 0.35, "densidad": 1200}'),
    ("long texts", json.dumps(u"Fachada ventilada con aislamiento t\xe9rmico. " * 70)),
    ("texts with accents", json.dumps(u"Fábrica de ladrillo, cámara y trasdosado", ensure_ascii=False).encode("utf-8")),
    ("unicode escapes", json.dumps(u"C\xe1mara \u4e2d\u6587 \u2206T \u2082 " * 4)),
    ("nested lists of numbers", "[[[1.5, 300, -7, 123456789012, 2.5e-3], [4, 1000, 0.1]], [[65536, -1e9]], []]"),
    ("objects of many keys", "{" + ", ".join('"campo%d": %d' % (i, 1000 + i) for i in range(300)) + "}"),
    ("short texts and small numbers", '["a", "\\n", "", "ab", "\\u00e9", 7, -3, true, null, "xyz"]'),
    ("long integers", "[" + ", ".join(["1234567890123456789012345678901234567890"] * 8) + "]"),
    # Each byte of a character out of ASCII is no character of its own.
    ("long accented texts", json.dumps(u"\xe9" * 300, ensure_ascii=False).encode("utf-8")),
    # The join of a text's pieces first makes room for 100 characters, then
    # shrinks the text, which may keep that room.
    ("texts of 80 characters with escapes", json.dumps(u"a\n" * 40)),
    ("texts of 250 characters with escapes", json.dumps(u"ab\n" * 83)),
    ("one-character texts", '"a"'),
    ("empty lists", "[]"),
]


ACCEPTED = object()


class NoParse(object):
    """Stands for the module's `json`: the reply passed the check."""

    def loads(self, text):
        return ACCEPTED


def array(piece, copies):
    return "[" + ", ".join([piece] * copies) + "]"


def accepted(piece, copies):
    body = array(piece, copies)
    saved = kit.urllib2, kit.json
    kit.urllib2, kit.json = FakeUrllib2(lambda url: body, urllib2), NoParse()
    try:
        got = kit.descargaDatosEnJSONDelServidor("http://servidor.test", "datos")
    except urllib2.URLError:
        return False
    finally:
        kit.urllib2, kit.json = saved
    assert got is ACCEPTED, got
    return True


def estimate_per_piece(piece):
    """The download's estimate of one copy of `piece`, in bytes, and the
    number of copies that reaches the data bound."""
    low, high = 1, DATA_BOUND // len(piece) + 1   # high: the reply alone fills the bound
    assert accepted(piece, low) and not accepted(piece, high)
    while high - low > 1:
        mid = (low + high) // 2
        if accepted(piece, mid):
            low = mid
        else:
            high = mid
    return float(DATA_BOUND - len(array(piece, low))) / low, low


HELD = r"""
import gc, json, sys
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * %(page)d
text = "[" + ", ".join([%(piece)r] * %(copies)d) + "]"
gc.collect()
before = resident()
value = json.loads(text)
print resident() - before
"""


def held_per_piece(piece, copies):
    """What one copy holds once parsed, in a fresh interpreter."""
    code = HELD % {"piece": piece, "copies": copies, "page": os.sysconf("SC_PAGE_SIZE")}
    status, out, err = fresh.run(code)
    assert status == 0, err
    return float(out.strip()) / copies


def measure(piece):
    estimate, copies = estimate_per_piece(piece)
    # A third of what reaches the bound: tens of megabytes, far above what
    # the allocator's arenas round.
    held = held_per_piece(piece, max(copies // 3, 1))
    return estimate, held


class EstimateTest(unittest.TestCase):
    def test_estimate_within_a_fifth_of_the_memory_held(self):
        for name, piece in SHAPES:
            json.loads(piece)  # each piece is JSON
            estimate, held = measure(piece)
            self.assertTrue(0.8 <= estimate / held <= 1.2, (name, estimate, held))


if __name__ == "__main__":
    for name, piece in SHAPES:
        estimate, held = measure(piece)
        print "%-32s estimate %8.1f  held %8.1f  ratio %.3f" % (name, estimate, held, estimate / held)
