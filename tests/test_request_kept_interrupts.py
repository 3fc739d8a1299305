# -*- coding: utf-8 -*-
"""A KeyboardInterrupt raised inside something a call tries and goes on
without (here: an import the call makes, which a Python __import__ hook of
the host's serves) leaves the call as itself, once, whatever the host's
SIGINT setting, and no SIGINT handler runs on the add-on's account.

The hook gets the interrupt raised inside it as a host's would: a SIGALRM
handler that raises KeyboardInterrupt, fired while the hook runs, or (last
row) a real SIGINT sent to the process, whose handler records and raises.
The hook fires once per call, on the first import the call makes.  Rows:

  default handler         the caller gets KeyboardInterrupt
  ignored (SIG_IGN)       the same (the interrupt was lost, the calls returned)
  a recording handler     the same, and the handler never runs (no SIGINT came)
  records and raises      one real SIGINT a call: the handler runs once a call

Each row in a fresh interpreter, on a JSON download and on the CAE client's
getToken, five calls each."""
# memcheck: skip
import unittest

from support.hostcalls import run_child

CALLS = 5

CHILD = r"""
import __builtin__, os, signal

ran = [0]
def recording(*args):
    ran[0] += 1
def recording_and_raising(*args):
    ran[0] += 1
    raise KeyboardInterrupt
def alarm(*args):
    raise KeyboardInterrupt
signal.signal(signal.SIGALRM, alarm)
signal.signal(signal.SIGINT, {"default": signal.default_int_handler, "ignored": signal.SIG_IGN,
                              "recording": recording, "raising": recording_and_raising}[%(row)r])

armed = [False]
fired = [0]
plain_import = __builtin__.__import__
def hook(*args, **kwargs):
    if armed[0]:
        armed[0] = False
        fired[0] += 1
        # The interrupt comes while the hook runs.
        os.kill(os.getpid(), signal.SIGINT if %(row)r == "raising" else signal.SIGALRM)
        for _ in range(1000):
            pass
    return plain_import(*args, **kwargs)
__builtin__.__import__ = hook

results = {}
for name in sorted(CALLS):
    got = []
    for _ in range(%(calls)d):
        armed[0] = True
        try:
            got.append(outcome(lambda: CALLS[name]("http://127.0.0.1:9")))
        except KeyboardInterrupt:
            got.append("KeyboardInterrupt")
        armed[0] = False
    results[name] = got
__builtin__.__import__ = plain_import
report({"results": results, "ran": ran[0], "fired": fired[0]})
"""


class KeptInterruptTest(unittest.TestCase):
    def check(self, row):
        got = run_child(self, CHILD % {"row": row, "calls": CALLS}, {}, limit=60)
        self.assertEqual(got["fired"], 2 * CALLS, "the hook did not serve an import of every call")
        for name, outcomes in sorted(got["results"].items()):
            self.assertEqual(outcomes, ["KeyboardInterrupt"] * CALLS, (row, name))
        self.assertEqual(got["ran"], 2 * CALLS if row == "raising" else 0,
                         (row, "the SIGINT handler ran %d times" % got["ran"]))


for _row in ("default", "ignored", "recording", "raising"):
    setattr(KeptInterruptTest, "test_sigint_%s" % _row, lambda self, r=_row: self.check(r))


if __name__ == "__main__":
    unittest.main()
