# -*- coding: utf-8 -*-
"""What the parser holds or spends beyond the values it makes, counted before
it parses: the pieces of a text cut by escapes (one for each run of plain
characters and for each escaped character from U+0100 on, listed until they
are joined; parsed, the first body holds about 470 MB), the (key, value)
pairs an object is made from (a million keys: 240 MB on 64 bits; the body
has as many keys as pass the bound at this interpreter's sizes), and the time
the conversion of long integers takes (quadratic in their digits) or that of
fractions of hundreds of digits (36 us each), or storing
keys that share a hash (a dictionary compares each with those stored
before it: 16,384 such keys take about 5 s).  Each such download is refused
before it is parsed, quickly, and never holds more than its bound plus 16
MB."""
# memcheck: skip
import itertools
import socket
import struct
import sys
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole, run_calls

MB = 1 << 20
DATA_BOUND = 128 * MB
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def short_key(i):
    """The i-th of the shortest distinct keys."""
    key = ""
    while True:
        key += LETTERS[i % 62]
        i //= 62
        if not i:
            return key


# Pairs of five-character blocks, each pair taking the interpreter's string
# hash (64-bit, unrandomized) from the same state to the same state after
# "q" and the blocks before: any choice of one block per pair makes a key of
# the same hash.
SAME_HASH_BLOCKS = """
0234067c0b931e270ed2 1a2e0e3c04ed1dac1077 08840107150611ac0e54 114e0dbe0b9405ff04de
052810bb0bad207b0fc5 08af01a11c7b1a840e57 0fef0dcf123505ab046a 0e9108050a631aeb10b4
1d1b1aec016b1a7f08d1 162b1da3077d0d6e07ad 09831f37166111bf0b3a 015305d0085f0ace0826
1bc407f20eb318700a1a 0d6a10390caf133e0f4f 0e5c09bd060909d90990 1ff617f017fd0f190d45
1b2a0ec005051d0a0f4d 0cd4189f0cb1080101c3 167104a60c7708300c99 072b174d0ed3056603ac
1ed40d26184d16d603ad 07241125078303c70ed1 0cc31bbf1e70200f0fa0 077504e5069e115a07e9
0ed81bcd03c008220e81 09e812ce030415b90bad 1a8a172c0738205e0174 19901d86155a1f5e0dd2
125310901c1609b80b84 03f9059b1a540cfa0f53
""".split()


# The same after 57,000 "x": a comparison of two such keys reads the whole
# of their shared start.
SAME_HASH_BLOCKS_AFTER_LONG_START = """
1d58151d0f4208260710 059e09600b701765099e 04b30b601f70192f02f0 155d068b1f161d8307dd
07e1053413c70f410544 07251a5b1739136b0689 139c10d91a450ae903a4 14a615bb06bb0bad0e7e
1bcd058806b5134d0956 03371abe1e1f02b4068f 096c1c30069718db0152 06b612611f5b20221010
08ef10521f1319350c17 07451f9b1ff71e650342 04ca0157120608770a95 1638207809b70a870743
""".split()


def same_hash_keys(levels, blocks=SAME_HASH_BLOCKS, start=[ord("q")]):
    """2**levels keys of one hash, as lists of code points."""
    pairs = [blocks[2 * k:2 * k + 2] for k in range(levels)]
    for choice in itertools.product(*pairs):
        yield start + [int(block[i:i + 4], 16) for block in choice for i in range(0, 20, 4)]


def spelled(points, escaped):
    """A key's JSON text in UTF-8: its characters as they are, or those at
    the `escaped` positions as \\u escapes."""
    return "".join("\\u%04x" % c if k in escaped else unichr(c).encode("utf-8")
                   for k, c in enumerate(points))


def same_hash_object(levels, escaped=(), **keys):
    return "{" + ",".join('"%s":%d' % (spelled(key, escaped), k)
                          for k, key in enumerate(same_hash_keys(levels, **keys))) + "}"


def keys_past_the_bound():
    """As many keys of up to four characters as, with their (key, value)
    pairs and the list of them, hold half as much again as the data bound at
    this interpreter's sizes (a million hold 240 MB on 64 bits while the
    parser makes their dictionary, but 127 MB on 32 bits with 16-bit unicode,
    within the bound)."""
    per_key = sys.getsizeof(u"abcd") + sys.getsizeof((u"abcd", 1)) + struct.calcsize("P")
    return 3 * DATA_BOUND // (2 * per_key)


def halfway_fraction():
    """The exact decimal halfway between the two largest subnormal floats:
    its conversion compares every one of its 767 digits."""
    from decimal import Decimal, localcontext
    with localcontext() as context:
        context.prec = 2000
        return format(Decimal(2 ** 54 - 1) * Decimal(2) ** -1075, "e")


SLOW_SUBNORMALS = """
1.2490218439029052e-312 1.9689640122902567e-308 1.8611885088796379e-308 1.1997198890428929e-308 1.8587796854945269e-308
2.1373741243760119e-308 4.1726094226232413e-308 1.0494999880561898e-308 1.8240567827043673e-308 1.3673125992548537e-308
""".split()


BODIES = [
    ("escapes", '["' + "ab\\u0100" * 3000000 + '"]'),
    ("keys past the bound", "{" + ",".join('"%s":1' % short_key(i) for i in range(keys_past_the_bound())) + "}"),
    ("long integers", "[" + ",".join(["9" * 4300] * 9000) + "]"),
    ("6,000 integers of 4,300 digits", "[" + ",".join(["9" * 4300] * 6000) + "]"),
    ("fractions halfway between two floats", "[" + ",".join([halfway_fraction()] * 25000) + "]"),
    # Short, but near the smallest floats: each conversion corrects its
    # guess with exact arithmetic (about 550 ns, 40 ns for 1.5).
    ("fractions near the smallest floats", "[" + ",".join(["4.7e-311"] * 3100000) + "]"),
    # Below the smallest normal float and near halfway between two of its
    # neighbours: about 740 ns each.
    ("fractions of 17 digits below the normal floats", "[" + ",".join(SLOW_SUBNORMALS * 70000) + "]"),
]
if sys.maxsize > 2 ** 32:  # the blocks were found for the 64-bit hash
    BODIES += [("keys of one hash", same_hash_object(14)),
               ("keys of one hash, partly escaped", same_hash_object(14, escaped=set(range(0, 80, 3)))),
               ("keys of one hash after a long shared start",
                same_hash_object(8, blocks=SAME_HASH_BLOCKS_AFTER_LONG_START, start=[ord("x")] * 57000))]

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
base = %r
"""

CALLS = [("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")'),
         ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")')]


def answer_with(body):
    def answer(conn, stop):
        conn.sendall(_whole(body))
        conn.shutdown(socket.SHUT_WR)
    return answer


class JsonPiecesTest(FaultyServerCase):
    def test_what_the_parser_holds_and_spends_is_counted(self):
        env = self.client_env("drips the body", 1)[0]
        for name, body in BODIES:
            with FaultyServer(answer_with(body)) as srv:
                results, output = run_calls(SETUP % srv.base, CALLS, env, limit=30)
            self.assertIsNotNone(results, output[-2000:])
            for label, outcome, seconds, growth in results:
                case = (name, label, outcome, seconds, growth)
                self.assertEqual(outcome, ["raised", "URLError"], case)
                self.assertLess(seconds, 2, case)
                self.assertLess(growth, DATA_BOUND + 16 * MB, case)


if __name__ == "__main__":
    unittest.main()
