# -*- coding: utf-8 -*-
"""Small stand-ins of the host's improvement-measure set, its projects,
results, contributions and installations, as the measure sheets read them.

Every stand-in is a `Host` object: its members are given as keywords, and
every read of a public member is written to a shared journal as
(label, member name), so that a test can check what a sheet read and in
which order.  Members given as plain functions are called with no
arguments, like the host's methods.  Nothing else is defined: a member that
was not given raises AttributeError, as the host's would.
"""
import sys


class Journal(list):
    def names(self, wanted=None):
        """The member names read, in order (only those in `wanted` when given)."""
        return [n for (_l, n) in self if wanted is None or n in wanted]

    def reads(self, label):
        return [n for (l, n) in self if l == label]


class Host(object):
    def __init__(self, label, journal, **members):
        object.__setattr__(self, '_label', label)
        object.__setattr__(self, '_journal', journal)
        for k, v in members.items():
            object.__setattr__(self, k, v)

    def __getattribute__(self, name):
        value = object.__getattribute__(self, name)
        if not name.startswith('_'):
            object.__getattribute__(self, '_journal').append(
                (object.__getattribute__(self, '_label'), name))
        return value


class Action(object):
    """What a sheet reaches through its `actuacion`: only `conjunto`."""

    def __init__(self, conjunto):
        self.conjunto = conjunto


def method(journal, name, result=None, raises=None):
    """A host method: logs ('call', name) and returns `result` (or raises)."""
    def call():
        journal.append(('call', name))
        if raises is not None:
            raise raises
        return result() if callable(result) else result
    return call


def linked(cls, conjunto):
    """A new sheet of `cls` linked to an action whose measure set is `conjunto`."""
    sheet = cls()
    sheet.actuacion = Action(conjunto)
    return sheet


def models():
    from Quillmar.librerias.interfazTrd_v3200.caes import models as m
    return m


def clear_managers(*classes):
    """Forgets the records registered with the managers of `classes` (tests
    that create many records)."""
    for cls in classes:
        del cls.objects._registros[:]


HEAD_START = (u"<br/><font size='12'><strong>SITUACI\u00d3N DE PARTIDA"
              u"<br/></strong></font>")
HEAD_AFTER = (u"<br/><br/><font size='12'><strong>TRAS LA ACTUACI\u00d3N"
              u"<br/></strong></font>")


def exact(testcase, got, expected):
    """Equal value and same type (87.0 is not 87, 1.0 is not True)."""
    testcase.assertEqual(type(got), type(expected), "%r is not of the type of %r" % (got, expected))
    testcase.assertEqual(got, expected)
