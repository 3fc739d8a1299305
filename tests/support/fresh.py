"""Runs a piece of Python 2.7 code in a fresh interpreter.

Module loads happen once per process, so whatever a module does while it
loads is tested in a new interpreter with the staged tree on its path.
"""
import os
import subprocess
import sys
import textwrap


def run(code, env=None, cwd=None):
    """Runs `code` in a new python2.7; returns (exit status, stdout, stderr)."""
    full_env = dict(os.environ)
    # The child sees the same module path as the test that starts it.
    full_env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    if env:
        full_env.update(env)
    proc = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=full_env, cwd=cwd)
    out, err = proc.communicate()
    return proc.returncode, out, err


def check(testcase, code, env=None):
    """Runs `code` in a new interpreter and fails `testcase` when it exits
    non-zero; returns its standard output."""
    status, out, err = run(code, env)
    testcase.assertEqual(status, 0, "fresh interpreter failed:\n%s\n%s" % (out, err))
    return out
