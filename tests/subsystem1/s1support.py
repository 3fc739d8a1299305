# -*- coding: utf-8 -*-
"""Helpers for the tests of the fixed-data modules.

These modules compute everything while they load, and a module loads once
per process, so most cases run in a fresh interpreter: the case's code binds
`result` to a value that `repr` writes and `ast.literal_eval` reads back.
"""
import ast
import os
import tempfile
import textwrap

from support import fresh

_MARK = '\n@@result@@'

_TRAILER = '''
import sys as _sys
_sys.stdout.write(%r + repr(result))
''' % _MARK

_IMPORT_FAILURE = '''
import sys as _sys, traceback as _tb
try:
    import %(module)s
except BaseException as _e:
    result = {
        'type': type(_e).__name__,
        'message': str(_e),
        'args': _e.args,
        'in_sys_modules': %(module)r in _sys.modules,
        'frames': [t[2] for t in _tb.extract_tb(_sys.exc_info()[2])],
    }
else:
    result = None
'''


def run_fresh(testcase, code, env=None):
    """Runs `code` in a new interpreter; returns the value it bound to
    `result`."""
    source = textwrap.dedent(code) + _TRAILER
    status, out, err = fresh.run(source, env)
    testcase.assertEqual(status, 0, 'fresh interpreter failed:\n%s\n%s' % (out, err))
    testcase.assertIn(_MARK, out, 'no result written:\n%s\n%s' % (out, err))
    return ast.literal_eval(out.rsplit(_MARK, 1)[1])


def import_failure(testcase, setup, module, env=None):
    """Runs `setup`, then imports `module` in a new interpreter; returns None
    when the import succeeded, else a dict describing the exception."""
    code = textwrap.dedent(setup) + _IMPORT_FAILURE % {'module': module}
    return run_fresh(testcase, code, env)


class TempDir(object):
    """A temporary directory removed with its files at exit."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix='qm-s1-')
        return self.path

    def __exit__(self, *exc):
        for name in os.listdir(self.path):
            os.remove(os.path.join(self.path, name))
        os.rmdir(self.path)
