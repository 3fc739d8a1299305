# -*- coding: utf-8 -*-
"""Stand-in for wxPython, as far as the add-on's modules use it.

`MessageDialog` shows nothing: it records its parent, message, caption and
style, and `ShowModal` returns at once with `ID_OK`, as if the user had
pressed the OK button.  Every dialog created is kept in `dialogs`, oldest
first; `reset()` forgets them.  A test that needs the box itself to fail sets
`fail_dialogs` to an exception (instance or class): creating a dialog then
raises it.
"""

# Style flags and identifiers, with wxWidgets' values.
OK = 0x00000004
YES_NO = 0x0000000A
CANCEL = 0x00000010
CENTRE = 0x00000001
ICON_EXCLAMATION = 0x00000100
ICON_HAND = 0x00000200
ICON_ERROR = ICON_HAND
ICON_QUESTION = 0x00000400
ICON_INFORMATION = 0x00000800
ID_OK = 5100
ID_CANCEL = 5101
DefaultPosition = (-1, -1)

#: Every MessageDialog created, oldest first.
dialogs = []

#: When set, creating a MessageDialog raises it.
fail_dialogs = None


def reset():
    global fail_dialogs
    del dialogs[:]
    fail_dialogs = None


class MessageDialog(object):

    def __init__(self, parent, message, caption=u'Message box',
                 style=OK | CENTRE, pos=DefaultPosition):
        if fail_dialogs is not None:
            raise fail_dialogs
        self.parent = parent
        self.message = message
        self.caption = caption
        self.style = style
        self.pos = pos
        self.shown = 0
        self.destroyed = False
        dialogs.append(self)

    def ShowModal(self):
        if self.destroyed:
            raise RuntimeError('the dialog has been destroyed')
        self.shown += 1
        return ID_OK

    def Destroy(self):
        self.destroyed = True
        return True

    def __repr__(self):
        return '<MessageDialog %r %r>' % (self.caption, self.message)
