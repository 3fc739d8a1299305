"""Crash fuzzer over every compiled module of the staged tree.

Each module is driven in a child interpreter (tests/support/fuzz_one.py) so
that a crash shows up as that module's failure, not as the test runner's.
New modules join automatically.
"""
# memcheck: skip
import os
import subprocess
import sys
import unittest

STAGE = os.environ.get("QM_STAGE")
FUZZ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "support", "fuzz_one.py")


def staged_modules():
    found = []
    for root, _dirs, files in os.walk(STAGE):
        for f in files:
            if f.endswith(".so"):
                rel = os.path.relpath(os.path.join(root, f[:-3]), STAGE)
                found.append(rel.replace(os.sep, "."))
    return sorted(found)


class FuzzTest(unittest.TestCase):
    def test_no_module_crashes(self):
        modules = staged_modules()
        self.assertTrue(modules, "no compiled module found under %s" % STAGE)
        failures = []
        for dotted in modules:
            proc = subprocess.Popen([sys.executable, FUZZ, dotted], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=dict(os.environ))
            out, err = proc.communicate()
            if proc.returncode != 0 or "done" not in out:
                tail = "\n".join(err.splitlines()[-5:])
                failures.append("%s: exit %s\n%s" % (dotted, proc.returncode, tail))
        self.assertEqual(failures, [], "\n\n".join(failures))


if __name__ == "__main__":
    unittest.main()
