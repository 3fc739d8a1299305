# -*- coding: utf-8 -*-
"""The table both energyNeeds benchmarks print: one header naming the build
measured (its build type and compiler flags, read from the CMake cache of the
build whose stage is on the module path), the date and the machine, then one
Markdown row per function.  The README's speed table is this printout."""
from __future__ import print_function

import datetime
import os
import platform
import sys


def _cmake_cache(module_file):
    """The CMakeCache.txt of the build that staged `module_file`, or None."""
    d = os.path.dirname(os.path.abspath(module_file))
    while True:
        cache = os.path.join(d, 'CMakeCache.txt')
        if os.path.isfile(cache):
            return cache
        parent = os.path.dirname(d)
        if parent == d:
            return None
        d = parent


def build_description(module_file):
    cache = _cmake_cache(module_file)
    if cache is None:
        return 'unknown (no CMakeCache.txt above %s)' % module_file
    values = {}
    with open(cache) as f:
        for line in f:
            if ':' in line and '=' in line and not line.startswith(('#', '//')):
                key, _, value = line.partition('=')
                values[key.split(':')[0]] = value.strip()
    btype = values.get('CMAKE_BUILD_TYPE') or '(none)'
    return '%s (%s)' % (btype, build_flags(os.path.dirname(cache), btype))


def build_flags(build_dir, btype):
    """The optimisation flags the build compiled the module with."""
    for root, _, files in os.walk(os.path.join(build_dir, 'CMakeFiles')):
        if 'flags.make' in files and 'energyNeeds' in root:
            with open(os.path.join(root, 'flags.make')) as f:
                for line in f:
                    if line.startswith('CXX_FLAGS'):
                        flags = line.split('=', 1)[1].split()
                        return ' '.join(x for x in flags if x.startswith(('-O', '-g')) or x == '-DNDEBUG')
    return 'flags unknown'


def machine_description():
    model = platform.machine()
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = line.split(':', 1)[1].strip()
                    break
    except IOError:
        pass
    try:
        cores = os.sysconf('SC_NPROCESSORS_ONLN')
    except (ValueError, OSError, AttributeError):
        cores = '?'
    try:
        load = '%.1f' % os.getloadavg()[0]
    except (OSError, AttributeError):
        load = '?'
    return '%s, %s cores, load %s at start, %s' % (model, cores, load, platform.platform())


def _layer_test_module():
    """The layer's test module (staged beside the compiled modules by a default
    build), which holds compiled no-op functions of one to five parameters; None
    where it is not staged (an installation without the test modules)."""
    tests = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'tests')
    if tests not in sys.path:
        sys.path.append(tests)  # its load imports support.qmtesthelper
    try:
        import _qmtest
    except ImportError:
        return None
    return _qmtest


def empty_call_note(per_call, compiled, args, positional_only=False):
    """How the compiled time `compiled` of a call with `args` compares with an
    empty compiled call of the same arity made the same way (a one-parameter
    positional-only function against the positional-only no-op), timed by
    `per_call`; '' when no no-op is available."""
    module = _layer_test_module()
    if module is None:
        return ''
    name = 'empty1' if positional_only else 'empty%dk' % len(args) if len(args) == 1 else 'empty%d' % len(args)
    if not hasattr(module, name):
        return ''
    # the same shape of call as the timed lambdas: module attribute, then the arguments
    names = ['a%d' % i for i in range(len(args))]
    scope = dict(zip(names, args), m=module)
    t = per_call(eval('lambda: m.%s(%s)' % (name, ', '.join(names)), scope))
    excess = (compiled / t - 1.0) * 100.0
    return '%.0f%% %s an empty call of %d argument%s (%s)' % (
        abs(excess), 'above' if excess >= 0 else 'below', len(args), '' if len(args) == 1 else 's', _fmt(t))


class Table(object):
    """Collects rows, then prints them under the header."""

    def __init__(self, title, module, method):
        self.title = title
        self.module = module
        self.method = method
        self.rows = []
        self.start = datetime.datetime.utcnow()
        self.machine = machine_description()

    def add(self, function, group, compiled, plain, extra=''):
        self.rows.append((function, group, compiled, plain, extra))

    def show(self, extra_title='note'):
        print('%s' % self.title)
        print()
        print('- build: %s' % build_description(self.module.__file__))
        print('- date: %s UTC' % self.start.strftime('%Y-%m-%d %H:%M'))
        print('- machine: %s' % self.machine)
        print('- timing: %s' % self.method)
        print()
        print('| function | group | compiled | plain Python | ratio | %s |' % extra_title)
        print('|---|---|---:|---:|---:|---|')
        for function, group, compiled, plain, extra in self.rows:
            print('| %s | %s | %s | %s | %.1fx | %s |' % (function, group, _fmt(compiled), _fmt(plain),
                                                        plain / compiled, extra))


def _fmt(t):
    if t >= 1e-3:
        return '%.2f ms' % (t * 1e3)
    return '%.2f us' % (t * 1e6)
