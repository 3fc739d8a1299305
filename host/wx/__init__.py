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


# ==================================================================== windows
# Windows, controls, fonts, colours, painting and events, as far as the
# add-on's widgets and dialogs use them.  Nothing is shown: every window keeps
# what it was given, and the setters record their calls in the window's
# `calls` list, (method name, arguments) in order, so that a test can check
# what a widget did to the toolkit and in which order.
#
#   * `Window.emit(binder, event=None)` dispatches an event as the toolkit's
#     event loop would: the handlers bound for it on the window (the latest
#     binding first; a binding with an id only matches events of that id),
#     stopping at the first handler that does not call `event.Skip()`; command
#     events (buttons, links) then go on to the parent window, up to the
#     dialog.  It returns True when a handler took the event.
#   * `Button.click()` and `HyperlinkCtrl.click()` are the user's clicks; a
#     link whose click no handler takes opens its own address with
#     `LaunchDefaultBrowser`, which records it in `launched` (no browser runs).
#   * `PaintDC(window)` records its calls in a `PaintRecord` appended to
#     `paint_log`; the record's `released` turns True when the device context
#     is freed.
#   * `reset_ui()` forgets what these module lists hold.

import os as _os

ID_ANY = -1
DefaultSize = (-1, -1)

# Font families, styles and weights.
DEFAULT = 70
DECORATIVE = 71
ROMAN = 72
SCRIPT = 73
SWISS = 74
MODERN = 75
NORMAL = 90
LIGHT = 91
BOLD = 92
ITALIC = 93
SLANT = 94
FONTENCODING_DEFAULT = 0

# Background modes of a device context.
SOLID = 100
TRANSPARENT = 106

# Window styles.
TRANSPARENT_WINDOW = 0x00100000
NO_BORDER = 0x00200000
CAPTION = 0x20000000
SYSTEM_MENU = 0x00000800
CLOSE_BOX = 0x00001000
RESIZE_BORDER = 0x00000040
DEFAULT_DIALOG_STYLE = CAPTION | SYSTEM_MENU | CLOSE_BOX
ALIGN_LEFT = 0x0000
ALIGN_CENTER_HORIZONTAL = ALIGN_CENTRE_HORIZONTAL = 0x0100
ALIGN_RIGHT = 0x0200
ALIGN_CENTER_VERTICAL = ALIGN_CENTRE_VERTICAL = 0x0800
ALIGN_CENTER = ALIGN_CENTRE = ALIGN_CENTER_HORIZONTAL | ALIGN_CENTER_VERTICAL
ST_NO_AUTORESIZE = 0x0001
HL_CONTEXTMENU = 0x0002
HL_ALIGN_LEFT = 0x0001
HL_ALIGN_RIGHT = 0x0004
HL_ALIGN_CENTRE = 0x0008
HL_DEFAULT_STYLE = HL_CONTEXTMENU | NO_BORDER | HL_ALIGN_CENTRE

# Bitmap types.
BITMAP_TYPE_ANY = 50
BITMAP_TYPE_ICO = 3
BITMAP_TYPE_PNG = 15

#: Every PaintRecord, oldest first.
paint_log = []

#: Addresses given to LaunchDefaultBrowser, oldest first.
launched = []

#: Every id that NewId handed out, oldest first.
new_ids = []

_id_counter = [1000]
_control_id_counter = [-31000]


def reset_ui():
    del paint_log[:]
    del launched[:]
    del new_ids[:]


class PyAssertionError(AssertionError):
    """What the toolkit raises when one of its own checks fails."""


def NewId():
    _id_counter[0] += 1
    new_ids.append(_id_counter[0])
    return _id_counter[0]


def _new_control_id():
    _control_id_counter[0] -= 1
    return _control_id_counter[0]


def LaunchDefaultBrowser(url, flags=0):
    launched.append(url)
    return True


def _is_text(v):
    return isinstance(v, (str, unicode))


def _is_int(v):
    return isinstance(v, (int, long)) and not isinstance(v, bool)


class _Pair(object):
    """Base of Point and Size: two integers that compare with tuples."""
    __slots__ = ('_a', '_b')

    def __init__(self, a=0, b=0):
        if not (isinstance(a, (int, long)) and isinstance(b, (int, long))):
            raise TypeError('%s takes two integers' % type(self).__name__)
        self._a = int(a)
        self._b = int(b)

    def Get(self):
        return (self._a, self._b)

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return self.Get()[i]

    def __iter__(self):
        return iter(self.Get())

    def __eq__(self, other):
        if isinstance(other, (_Pair, tuple)):
            return type(other) in (tuple, type(self)) and tuple(other) == self.Get()
        return NotImplemented

    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r

    __hash__ = None

    def __repr__(self):
        return 'wx.%s%r' % (type(self).__name__, self.Get())


class Point(_Pair):
    __slots__ = ()
    x = property(lambda self: self._a)
    y = property(lambda self: self._b)


class Size(_Pair):
    __slots__ = ()
    width = property(lambda self: self._a)
    height = property(lambda self: self._b)

    def GetWidth(self):
        return self._a

    def GetHeight(self):
        return self._b


def _as_pair(cls, value, what):
    if isinstance(value, cls):
        return value
    if isinstance(value, tuple) and len(value) == 2:
        return cls(*value)
    raise TypeError('%s must be a wx.%s or a pair of integers, not %r' % (what, cls.__name__, value))


class Colour(object):
    __slots__ = ('_rgba',)

    def __init__(self, red=0, green=0, blue=0, alpha=255):
        for v in (red, green, blue, alpha):
            if not _is_int(v) or not 0 <= v <= 255:
                raise TypeError('Colour takes integers from 0 to 255, not %r' % (v,))
        self._rgba = (red, green, blue, alpha)

    def Red(self):
        return self._rgba[0]

    def Green(self):
        return self._rgba[1]

    def Blue(self):
        return self._rgba[2]

    def Alpha(self):
        return self._rgba[3]

    def Get(self):
        return self._rgba[:3]

    def __eq__(self, other):
        if isinstance(other, Colour):
            return self._rgba == other._rgba
        if isinstance(other, tuple):
            return self.Get() == other
        return NotImplemented

    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r

    __hash__ = None

    def __repr__(self):
        return 'wx.Colour%r' % (self._rgba,)


WHITE = Colour(255, 255, 255)
BLACK = Colour(0, 0, 0)
_COLOUR_NAMES = {'white': WHITE, 'black': BLACK, 'grey': Colour(128, 128, 128),
                 'red': Colour(255, 0, 0), 'blue': Colour(0, 0, 255)}


def _as_colour(value):
    if isinstance(value, Colour):
        return value
    if isinstance(value, tuple):
        return Colour(*value)
    if _is_text(value):
        try:
            return _COLOUR_NAMES[value.lower()]
        except KeyError:
            raise PyAssertionError('unknown colour name %r' % (value,))
    raise TypeError('a colour is a wx.Colour, a tuple or a colour name, not %r' % (value,))


class Font(object):

    def __init__(self, pointSize, family, style, weight, underline=False, face='',
                 encoding=FONTENCODING_DEFAULT):
        for v in (pointSize, family, style, weight, encoding):
            if not _is_int(v):
                raise TypeError('Font takes integers, not %r' % (v,))
        if not isinstance(underline, (bool, int, long)):
            raise TypeError('underline must be a boolean, not %r' % (underline,))
        if not _is_text(face):
            raise TypeError('face must be a text, not %r' % (face,))
        self._args = (pointSize, family, style, weight, bool(underline), face, encoding)

    def GetPointSize(self):
        return self._args[0]

    def GetFamily(self):
        return self._args[1]

    def GetStyle(self):
        return self._args[2]

    def GetWeight(self):
        return self._args[3]

    def GetUnderlined(self):
        return self._args[4]

    def GetFaceName(self):
        return self._args[5]

    def GetEncoding(self):
        return self._args[6]

    def IsOk(self):
        return True

    def __eq__(self, other):
        if isinstance(other, Font):
            return self._args[:6] == other._args[:6]
        return NotImplemented

    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r

    __hash__ = None

    def __repr__(self):
        return 'wx.Font%r' % (self._args[:6],)


NORMAL_FONT = Font(9, DEFAULT, NORMAL, NORMAL, False, u'Sans')


class ToolTip(object):

    def __init__(self, tip):
        if not _is_text(tip):
            raise TypeError('ToolTip takes a text, not %r' % (tip,))
        self._tip = tip

    def GetTip(self):
        return self._tip

    def SetTip(self, tip):
        self._tip = tip


class Icon(object):
    """Keeps the file name and type; a file that is missing only makes IsOk false."""

    def __init__(self, name='', type=BITMAP_TYPE_ANY, desiredWidth=-1, desiredHeight=-1):
        if not _is_text(name):
            raise TypeError('Icon takes a file name, not %r' % (name,))
        if not _is_int(type):
            raise TypeError('Icon takes an integer bitmap type, not %r' % (type,))
        self.name = name
        self.type = type

    def IsOk(self):
        return _os.path.isfile(self.name)


# ------------------------------------------------------------------ events

class PyEventBinder(object):

    def __init__(self, name, command=False):
        self.name = name
        self.command = command

    def __repr__(self):
        return 'wx.%s' % self.name


EVT_PAINT = PyEventBinder('EVT_PAINT')
EVT_ERASE_BACKGROUND = PyEventBinder('EVT_ERASE_BACKGROUND')
EVT_SIZE = PyEventBinder('EVT_SIZE')
EVT_CLOSE = PyEventBinder('EVT_CLOSE')
EVT_BUTTON = PyEventBinder('EVT_BUTTON', command=True)
EVT_HYPERLINK = PyEventBinder('EVT_HYPERLINK', command=True)


class Event(object):
    """An event; `skipped` counts the calls of Skip()."""

    def __init__(self, id=0):
        self._id = id
        self._object = None
        self._skip = False
        self.skipped = 0

    def Skip(self, skip=True):
        self.skipped += 1
        self._skip = bool(skip)

    def GetSkipped(self):
        return self._skip

    def GetId(self):
        return self._id

    def GetEventObject(self):
        return self._object


class PaintEvent(Event):
    pass


class EraseEvent(Event):
    pass


class SizeEvent(Event):
    pass


class CloseEvent(Event):
    pass


class CommandEvent(Event):
    pass


class HyperlinkEvent(CommandEvent):

    def __init__(self, id=0, url=''):
        CommandEvent.__init__(self, id)
        self._url = url

    def GetURL(self):
        return self._url


class Binding(object):

    def __init__(self, binder, handler, source, id, id2):
        self.binder = binder
        self.handler = handler
        self.source = source
        self.id = id
        self.id2 = id2

    def matches(self, binder, id):
        if binder is not self.binder:
            return False
        if self.id == ID_ANY:
            return True
        if self.id2 == ID_ANY:
            return id == self.id
        return self.id <= id <= self.id2


# ------------------------------------------------------------------ windows

class Window(object):

    def __init__(self, parent, id=ID_ANY, pos=DefaultPosition, size=DefaultSize, style=0,
                 name='panel'):
        self._create(parent, id, pos, size, style, name)

    def _create(self, parent, id, pos, size, style, name, top_level=False):
        if parent is None:
            if not top_level:
                raise PyAssertionError("Can't create window of type %s without parent"
                                       % type(self).__name__)
        elif not isinstance(parent, Window):
            raise TypeError('in method new_%s, expected argument 1 of type wxWindow *, got %r'
                            % (type(self).__name__, parent))
        if not _is_int(id):
            raise TypeError('the window id must be an integer, not %r' % (id,))
        if not _is_int(style):
            raise TypeError('the window style must be an integer, not %r' % (style,))
        if not _is_text(name):
            raise TypeError('the window name must be a text, not %r' % (name,))
        self._parent = parent
        self._id = id if id != ID_ANY else _new_control_id()
        self._given_id = id
        self._pos = _as_pair(Point, pos, 'pos')
        self._size = _as_pair(Size, size, 'size')
        self._client_size = self._size
        self._window_style = style
        self._name = name
        self._font = NORMAL_FONT
        self._fg = BLACK
        self._bg = Colour(240, 240, 240)
        self._tooltip = None
        self._label = u''
        self.calls = []
        self.bindings = []
        self.children = []
        self.closed = 0
        self.destroyed = False
        if parent is not None:
            parent.children.append(self)

    def _record(self, name, *args):
        self.calls.append((name, args))

    # --- what the window was made with
    def GetParent(self):
        return self._parent

    def GetChildren(self):
        return list(self.children)

    def GetId(self):
        return self._id

    def GetName(self):
        return self._name

    def GetPosition(self):
        return self._pos

    def GetSize(self):
        return self._size

    def GetWindowStyleFlag(self):
        return self._window_style

    GetWindowStyle = GetWindowStyleFlag

    def GetLabel(self):
        return self._label

    def SetLabel(self, label):
        if not _is_text(label):
            raise TypeError('a label is a text, not %r' % (label,))
        self._record('SetLabel', label)
        self._label = label

    # --- looks
    def SetFont(self, font):
        if not isinstance(font, Font):
            raise TypeError('SetFont takes a wx.Font, not %r' % (font,))
        self._record('SetFont', font)
        self._font = font
        return True

    def GetFont(self):
        return self._font

    def SetForegroundColour(self, colour):
        c = _as_colour(colour)
        self._record('SetForegroundColour', colour)
        self._fg = c
        return True

    def GetForegroundColour(self):
        return self._fg

    def SetBackgroundColour(self, colour):
        c = _as_colour(colour)
        self._record('SetBackgroundColour', colour)
        self._bg = c
        return True

    def GetBackgroundColour(self):
        return self._bg

    def SetClientSize(self, size, height=None):
        s = _as_pair(Size, size if height is None else (size, height), 'size')
        self._record('SetClientSize', s)
        self._client_size = s

    def GetClientSize(self):
        return self._client_size

    def SetToolTip(self, tip):
        if _is_text(tip):
            tip = ToolTip(tip)
        if not isinstance(tip, ToolTip):
            raise TypeError('SetToolTip takes a wx.ToolTip or a text, not %r' % (tip,))
        self._record('SetToolTip', tip)
        self._tooltip = tip

    SetToolTipString = SetToolTip

    def GetToolTip(self):
        return self._tooltip

    def Refresh(self, eraseBackground=True, rect=None):
        self._record('Refresh', eraseBackground)

    # --- events
    def Bind(self, *args, **kwargs):
        # Recorded as given: ('Bind', positional arguments), and the keyword
        # arguments in the binding's `kwargs`.
        b = self._binding(*args, **kwargs)
        b.args = args
        b.kwargs = kwargs
        self._record('Bind', *args)
        self.bindings.append(b)

    def _binding(self, event, handler, source=None, id=ID_ANY, id2=ID_ANY):
        if not isinstance(event, PyEventBinder):
            raise TypeError('Bind takes an event binder, not %r' % (event,))
        if not callable(handler):
            raise TypeError('the handler must be callable')
        if source is not None:
            id = source.GetId()
        return Binding(event, handler, source, id, id2)

    def emit(self, binder, event=None, id=None):
        if event is None:
            event = {EVT_PAINT: PaintEvent, EVT_ERASE_BACKGROUND: EraseEvent, EVT_SIZE: SizeEvent,
                     EVT_CLOSE: CloseEvent, EVT_HYPERLINK: HyperlinkEvent}.get(binder, CommandEvent)()
        if id is None:
            id = self._id
        if isinstance(event, Event):
            event._id = id
            event._object = self
        window = self
        while window is not None:
            for b in reversed(window.bindings):
                if not b.matches(binder, id):
                    continue
                if isinstance(event, Event):
                    event._skip = False
                b.handler(event)
                if not (isinstance(event, Event) and event._skip):
                    return True
            if not binder.command or isinstance(window, Dialog):
                break
            window = window._parent
        return False

    # --- lifetime
    def Close(self, force=False):
        self._record('Close', force)
        self.closed += 1
        if not self.emit(EVT_CLOSE):
            self._default_close()
        return True

    def _default_close(self):
        pass

    def Destroy(self):
        self._record('Destroy')
        self.destroyed = True
        if self._parent is not None and self in self._parent.children:
            self._parent.children.remove(self)
        return True


class Control(Window):
    pass


class StaticText(Control):

    def __init__(self, parent, id=ID_ANY, label='', pos=DefaultPosition, size=DefaultSize,
                 style=0, name='staticText'):
        if not _is_text(label):
            raise TypeError('a label is a text, not %r' % (label,))
        self._create(parent, id, pos, size, style, name)
        self._label = label


class Button(Control):

    def __init__(self, parent, id=ID_ANY, label='', pos=DefaultPosition, size=DefaultSize,
                 style=0, validator=None, name='button'):
        if not _is_text(label):
            raise TypeError('a label is a text, not %r' % (label,))
        self._create(parent, id, pos, size, style, name)
        self._label = label

    def click(self, event=None):
        """The user's click; True when a handler took it."""
        return self.emit(EVT_BUTTON, event)


class HyperlinkCtrl(Control):

    def __init__(self, parent, id=ID_ANY, label='', url='', pos=DefaultPosition,
                 size=DefaultSize, style=HL_DEFAULT_STYLE, name='hyperlink'):
        if not _is_text(label) or not _is_text(url):
            raise TypeError('a label and an address are texts')
        self._create(parent, id, pos, size, style, name)
        self._label = label
        self._url = url

    def GetURL(self):
        return self._url

    def SetURL(self, url):
        self._record('SetURL', url)
        self._url = url

    def click(self, event=None):
        """The user's click: a click no handler takes opens the link's own
        address; True when a handler took it."""
        if event is None:
            event = HyperlinkEvent(url=self._url)
        if self.emit(EVT_HYPERLINK, event):
            return True
        LaunchDefaultBrowser(self._url)
        return False


class Dialog(Window):

    def __init__(self, parent, id=ID_ANY, title='', pos=DefaultPosition, size=DefaultSize,
                 style=DEFAULT_DIALOG_STYLE, name='dialog'):
        if not _is_text(title):
            raise TypeError('a title is a text, not %r' % (title,))
        self._create(parent, id, pos, size, style, name, top_level=True)
        self._title = title
        self._icon = None
        self._modal = False
        self.shown = False
        self.return_code = None

    def GetTitle(self):
        return self._title

    def SetIcon(self, icon):
        if not isinstance(icon, Icon):
            raise TypeError('SetIcon takes a wx.Icon, not %r' % (icon,))
        self._record('SetIcon', icon)
        self._icon = icon

    def GetIcon(self):
        return self._icon

    def Show(self, show=True):
        self._record('Show', show)
        self.shown = bool(show)
        return True

    def ShowModal(self):
        self._record('ShowModal')
        self._modal = True
        self.shown = True
        return self.return_code

    def IsModal(self):
        return self._modal

    def EndModal(self, retCode):
        self._record('EndModal', retCode)
        self._modal = False
        self.shown = False
        self.return_code = retCode

    def _default_close(self):
        if self._modal:
            self.EndModal(ID_CANCEL)
        else:
            self.shown = False


# ------------------------------------------------------------------ drawing

class PaintRecord(object):
    """What one PaintDC did: its window, its calls in order, and whether it
    has been freed."""

    def __init__(self, window):
        self.window = window
        self.calls = []
        self.released = False


class DC(object):
    """A device context that records every call made on it."""

    def __init__(self, record):
        self._rec = record

    def _record(self, name, *args):
        self._rec.calls.append((name, args))

    def SetBackgroundMode(self, mode):
        if not _is_int(mode):
            raise TypeError('SetBackgroundMode takes an integer, not %r' % (mode,))
        self._record('SetBackgroundMode', mode)

    def SetFont(self, font):
        if not isinstance(font, Font):
            raise TypeError('SetFont takes a wx.Font, not %r' % (font,))
        self._record('SetFont', font)

    def SetTextForeground(self, colour):
        self._record('SetTextForeground', _as_colour(colour))

    def SetTextBackground(self, colour):
        self._record('SetTextBackground', _as_colour(colour))

    def DrawText(self, text, x, y):
        if not _is_text(text) or not _is_int(x) or not _is_int(y):
            raise TypeError('DrawText takes a text and two integers')
        self._record('DrawText', text, x, y)

    def __getattr__(self, name):
        # Any other drawing operation (Clear, DrawRectangle, SetBrush...) is
        # recorded too, so that a test sees it.
        if name.startswith('_') or not name[:1].isupper():
            raise AttributeError(name)

        def operation(*args):
            self._record(name, *args)
        return operation


class PaintDC(DC):

    def __init__(self, window):
        if not isinstance(window, Window):
            raise TypeError('in method new_PaintDC, expected argument 1 of type wxWindow *, got %r'
                            % (window,))
        rec = PaintRecord(window)
        DC.__init__(self, rec)
        paint_log.append(rec)

    def __del__(self):
        rec = self.__dict__.get('_rec')
        if rec is not None:
            rec.released = True
