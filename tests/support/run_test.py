"""Runs one unittest file and exits non-zero when any test fails.

Usage: python2.7 run_test.py path/to/test_x.py
"""
import imp
import os
import sys
import unittest


def main(path):
    here = os.path.dirname(os.path.abspath(path))
    if here not in sys.path:
        sys.path.insert(0, here)
    name = os.path.splitext(os.path.basename(path))[0]
    module = imp.load_source(name, path)
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main(sys.argv[1])
