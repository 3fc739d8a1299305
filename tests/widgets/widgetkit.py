# -*- coding: utf-8 -*-
"""Helpers for the tests of the styled label and of the notices.

`Translation` installs a recording `_` among the builtins (and puts back
what was there); `BrowserRecorder` replaces `webbrowser.open` with a recorder
so that no browser is ever started; `Untouchable` is an event whose every
use raises, to show that a handler neither reads nor passes on its event;
`run_fresh` runs code in a new interpreter and reads back what it bound to
`result`.
"""
import __builtin__
import ast
import webbrowser

from support import fresh

_MISSING = object()


class Translation(object):
    """A recording `_`: keeps every text it got and returns it wrapped in
    «», so that a test sees that the shown text is the translation."""

    def __init__(self, wrap=True, fail_on=None):
        self.calls = []
        self.wrap = wrap
        self.fail_on = fail_on
        self._saved = _MISSING

    def __call__(self, text):
        self.calls.append(text)
        if self.fail_on is not None and text == self.fail_on:
            raise LookupError('no translation for %r' % (text,))
        return u'\xab%s\xbb' % text if self.wrap else text

    def shown(self, text):
        return u'\xab%s\xbb' % text if self.wrap else text

    def install(self):
        self._saved = getattr(__builtin__, '_', _MISSING)
        __builtin__._ = self
        return self

    def uninstall(self):
        if self._saved is _MISSING:
            if hasattr(__builtin__, '_'):
                del __builtin__._
        else:
            __builtin__._ = self._saved


def remove_translation():
    """Takes `_` out of the builtins; returns a function that puts it back."""
    saved = getattr(__builtin__, '_', _MISSING)
    if saved is not _MISSING:
        del __builtin__._

    def restore():
        if saved is not _MISSING:
            __builtin__._ = saved
    return restore


class BrowserRecorder(object):
    """Stands in for webbrowser.open: records (args, kwargs), returns `result`."""

    def __init__(self, result=True):
        self.calls = []
        self.result = result
        self._saved = None

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result

    def install(self):
        self._saved = webbrowser.open
        webbrowser.open = self
        return self

    def uninstall(self):
        webbrowser.open = self._saved


class Untouchable(object):
    """An event that must not be used: any attribute access raises."""

    def __getattribute__(self, name):
        raise AssertionError('the handler used its event (%s)' % name)


def never_open_a_browser(*args, **kwargs):
    raise AssertionError('a test tried to open a real browser')


_MARK = '\n@@result@@'
_TRAILER = '''
import sys as _sys
_sys.stdout.write(%r + repr(result))
''' % _MARK

# Every fresh interpreter gets a guard in place of webbrowser.open.
_PRELUDE = '''
import webbrowser as _wb
def _guard(*a, **k):
    raise AssertionError('a test tried to open a real browser')
_wb.open = _guard
'''


def run_fresh(testcase, code, env=None):
    """Runs `code` in a new interpreter (after the browser guard); returns the
    value that it bound to `result`, read back with literal_eval."""
    status, out, err = fresh.run(_PRELUDE + code + _TRAILER, env)
    testcase.assertEqual(status, 0, 'fresh interpreter failed:\n%s\n%s' % (out, err))
    text = out.split(_MARK, 1)[1]
    return ast.literal_eval(text)
