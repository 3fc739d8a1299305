# -*- coding: utf-8 -*-
"""How close the JSON check's estimate of what parsing a reply holds comes to
what json.loads really holds, shape by shape.

The estimate is read through the update check, whose reply and what parsing
it would hold share a bound of 1 MiB.  Blanks after a body count against
that bound as its bytes do and hold nothing once parsed: the most blanks a
body of some copies of a piece takes before the check refuses it give the
estimate of those copies to a byte, and two numbers of copies the estimate
of one (what does not grow with the copies, such as the object being made,
drops out).  Within 1 MiB the time charge of these shapes stays far below
its limit (a reply of long integers that fills it is charged about 6 ms of
conversion on 32 bits, against 0.5 s), and every refusal met is checked to
be the one for memory: a refusal for time is never read as an estimate.
What one copy really holds is the growth of the resident size of a fresh
interpreter across json.loads of enough copies to hold tens of megabytes.
Both are memory figures, not times: a loaded machine does not change them.

Run as a script, it prints the figures of each shape.
"""
# memcheck: skip    (valgrind's memory figures are its own)
import json
import os
import sys
import unittest
import urllib2

from fakeurllib2 import FakeUrllib2
from support import fresh

import Quillmar.librerias.recordKit_v124.serverLink as kit

REPLY_BOUND = 1 << 20       # the update check's bound on a reply
HELD_BYTES = 40 << 20       # what the parsed copies whose resident size is read hold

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
        return {"esVersionActual": ACCEPTED, "urlVersionActual": u""}


class Warnings(object):
    """Stands for the module's `logging`: keeps the error each warning is
    about."""

    def __init__(self):
        self.errors = []

    def warning(self, *args, **kwargs):
        self.errors.append(sys.exc_info()[1])


def refusal(body):
    """None when the update check takes `body` as its reply; otherwise the
    check's refusal, which must be the one for memory."""
    warnings = Warnings()
    saved = kit.urllib2, kit.json, kit.logging
    kit.urllib2, kit.json, kit.logging = FakeUrllib2(lambda url: body, urllib2), NoParse(), warnings
    try:
        got = kit.comprobarVersionActualComplemento(u"1.0", u"x", u"servidor.test")
    finally:
        kit.urllib2, kit.json, kit.logging = saved
    if got[0] is ACCEPTED:
        return None
    error, = warnings.errors
    assert isinstance(error, urllib2.URLError) and "would hold more than" in str(error), error
    return error


def array(piece, copies):
    return "[" + ", ".join([piece] * copies) + "]"


def largest(accepted, low, high):
    """The largest n in [low, high) that `accepted` takes (it takes low,
    not high, and every n below one it takes)."""
    while high - low > 1:
        mid = (low + high) // 2
        if accepted(mid):
            low = mid
        else:
            high = mid
    return low


def estimate_of(body):
    """The check's estimate of what parsing `body` holds, to a byte."""
    room = REPLY_BOUND - len(body)
    blanks = largest(lambda n: refusal(body + " " * n) is None, 0, room + 1)
    return room - blanks


def estimate_per_piece(piece):
    """The check's estimate of one copy of `piece`, in bytes."""
    most = largest(lambda n: refusal(array(piece, n)) is None, 1, REPLY_BOUND // (len(piece) + 2) + 1)
    assert most >= 2, most
    fewer = most // 2
    return float(estimate_of(array(piece, most)) - estimate_of(array(piece, fewer))) / (most - fewer)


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
    estimate = estimate_per_piece(piece)
    # Tens of megabytes, far above what the allocator's arenas round.
    held = held_per_piece(piece, max(int(HELD_BYTES / estimate), 1))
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
