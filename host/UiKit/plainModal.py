# -*- coding: utf-8 -*-
"""Stand-in of the host's dialog base class.

`PlainModal` is a toolkit dialog (`wx.Dialog`) made with the dialog's keyword
arguments.  Each initialisation is recorded in `inits` as the dictionary of
the keywords it got (plus the positional arguments under the key '*'), oldest
first.  A test that needs the base to fail sets `fail_init` to an exception
(instance or class): the next initialisations raise it.  `reset()` forgets
both.
"""
import wx

#: The arguments of every PlainModal initialisation, oldest first.
inits = []

#: When set, initialising a PlainModal raises it.
fail_init = None


def reset():
    global fail_init
    del inits[:]
    fail_init = None


class PlainModal(wx.Dialog):

    def __init__(self, *args, **kwargs):
        record = dict(kwargs)
        record['*'] = args
        inits.append(record)
        if fail_init is not None:
            raise fail_init
        wx.Dialog.__init__(self, *args, **kwargs)
