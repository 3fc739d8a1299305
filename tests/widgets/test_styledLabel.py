# -*- coding: utf-8 -*-
"""StyledLabel: the static text that paints its own label over a transparent
background, its ten text formats and its white background."""
import unittest

import wx
from Quillmar.uiKit import styledLabel
from Quillmar.uiKit.styledLabel import StyledLabel

from widgetkit import Untouchable, run_fresh

GREY = wx.Colour(128, 128, 128)

# method, point size, weight
FORMATS = [
    ('SetFormatoTextoNormal', 10, wx.NORMAL),
    ('SetFormatoTextoNormalNegrita', 10, wx.BOLD),
    ('SetFormatoTextoPequennaNegrita', 8, wx.BOLD),
    ('SetFormatoTextoMuyPequenna', 7, wx.NORMAL),
    ('SetFormatoTextoGrande', 12, wx.NORMAL),
    ('SetFormatoTextoMuyGrande', 18, wx.BOLD),
    ('SetFormatoTextoMediano', 15, wx.BOLD),
    ('SetFormatoTextoPequeno', 8, wx.NORMAL),
    ('SetFormatoTextoMuyPequeno', 7, wx.NORMAL),
    ('SetFormatoTextoTitulo', 12, wx.BOLD),
]

METHODS = ['__init__', 'onErase', 'on_paint', 'on_size', 'SetFormatoConFondo'] + [f[0] for f in FORMATS]


def font_of(size, weight, face=u'Verdana'):
    return wx.Font(size, wx.SWISS, wx.NORMAL, weight, False, face)


def font_fields(font):
    return (font.GetPointSize(), font.GetFamily(), font.GetStyle(), font.GetWeight(),
            font.GetUnderlined(), font.GetFaceName())


def new_label(parent=None, **kwargs):
    """A label made as the notices make theirs: keywords only."""
    if parent is None:
        parent = wx.Dialog(None)
    args = dict(id=-1, label=u'Texto de prueba', name=u'avisoText', parent=parent,
                pos=wx.Point(15, 15), size=wx.Size(650, 30), style=0)
    args.update(kwargs)
    return StyledLabel(**args)


def paint(label, event=None):
    """Sends a paint event through the toolkit's dispatch; returns the record
    of the device context that the handler used."""
    before = len(wx.paint_log)
    handled = label.emit(wx.EVT_PAINT, event)
    records = wx.paint_log[before:]
    assert handled and len(records) == 1, (handled, records)
    return records[0]


class ModuleShape(unittest.TestCase):

    def test_module_values(self):
        self.assertIs(styledLabel.StaticText, wx.StaticText)
        self.assertIs(styledLabel.wx, wx)
        self.assertEqual(styledLabel.tipoLetra, u'Verdana')
        self.assertIs(type(styledLabel.tipoLetra), unicode)
        self.assertIsInstance(styledLabel.colorGrisOscuro, wx.Colour)
        self.assertEqual(styledLabel.colorGrisOscuro.Get(), (128, 128, 128))
        public = sorted(n for n in vars(styledLabel) if not n.startswith('__'))
        self.assertEqual(public, ['StaticText', 'StyledLabel', 'colorGrisOscuro', 'tipoLetra', 'wx'])

    def test_class(self):
        self.assertEqual(StyledLabel.__bases__, (wx.StaticText,))
        self.assertEqual(StyledLabel.__doc__, 'Redefinimos StaticText para darle formato\n    ')
        self.assertEqual(StyledLabel.__module__, 'Quillmar.uiKit.styledLabel')
        self.assertEqual(StyledLabel.__name__, 'StyledLabel')
        own = sorted(n for n in vars(StyledLabel) if n not in ('__module__', '__doc__'))
        self.assertEqual(own, sorted(METHODS))
        for name in METHODS:
            self.assertIsNone(getattr(StyledLabel, name).__doc__, name)

    def test_load_order_and_failures(self):
        # Statement order: StaticText is taken from wx before anything else, so
        # a toolkit without it fails the import naming it; a missing toolkit
        # fails it too, and the module does not stay half-built.
        cases = [
            ('import sys; sys.modules["wx"] = None',
             ('ImportError', 'No module named wx')),
            ('import wx; del wx.StaticText',
             ('ImportError', 'cannot import name StaticText')),
            ('import wx; del wx.Colour',
             ('AttributeError', "'module' object has no attribute 'Colour'")),
        ]
        for setup, expected in cases:
            r = run_fresh(self, setup + '''
import sys
try:
    import Quillmar.uiKit.styledLabel
except Exception as e:
    result = (type(e).__name__, str(e), 'Quillmar.uiKit.styledLabel' in sys.modules)
''')
            self.assertEqual(r, expected + (False,), setup)


class Construction(unittest.TestCase):

    def test_keywords_as_the_notices_pass_them(self):
        parent = wx.Dialog(None)
        label = new_label(parent)
        self.assertEqual(label.GetLabel(), u'Texto de prueba')
        self.assertEqual(label.GetName(), u'avisoText')
        self.assertIs(label.GetParent(), parent)
        self.assertEqual(parent.GetChildren(), [label])
        self.assertEqual(label.GetPosition(), wx.Point(15, 15))
        self.assertEqual(label.GetSize(), wx.Size(650, 30))
        self.assertEqual(label.GetWindowStyleFlag(), 0)
        self.assertEqual(label.style, wx.TRANSPARENT_WINDOW)
        self.assertEqual(font_fields(label.GetFont()), (10, wx.SWISS, wx.NORMAL, wx.NORMAL, False, u'Verdana'))
        self.assertEqual(label.GetForegroundColour(), GREY)
        # Normal format first, then the two bindings, each with exactly two
        # arguments: the event and the instance's handler.
        self.assertEqual([c[0] for c in label.calls],
                         ['SetFont', 'SetForegroundColour', 'Bind', 'Bind'])
        self.assertEqual(label.calls[0][1], (font_of(10, wx.NORMAL),))
        self.assertEqual(label.calls[1][1], (GREY,))
        self.assertIs(label.calls[1][1][0], styledLabel.colorGrisOscuro)
        binds = label.bindings
        self.assertEqual([(b.binder, len(b.args), b.kwargs) for b in binds],
                         [(wx.EVT_PAINT, 2, {}), (wx.EVT_ERASE_BACKGROUND, 2, {})])
        self.assertEqual(binds[0].handler, label.on_paint)
        self.assertEqual(binds[1].handler, label.onErase)

    def test_arguments_handed_on_unchanged(self):
        parent = wx.Dialog(None)
        cases = [
            # positional and keyword mixes of the static text's arguments
            ((parent, 7, u'uno'), {}, (7, u'uno', 'staticText', 0)),
            ((parent,), {'label': 'dos', 'name': 'n'}, (None, 'dos', 'n', 0)),
            ((parent, -1, u'tres', (1, 2), (3, 4), wx.ALIGN_RIGHT | wx.ST_NO_AUTORESIZE, u'x'), {},
             (None, u'tres', u'x', wx.ALIGN_RIGHT | wx.ST_NO_AUTORESIZE)),
            ((), {'parent': parent, 'style': wx.ALIGN_CENTRE}, (None, '', 'staticText', wx.ALIGN_CENTRE)),
        ]
        for args, kwargs, (ident, text, name, style) in cases:
            label = StyledLabel(*args, **kwargs)
            if ident is not None:
                self.assertEqual(label.GetId(), ident)
            self.assertEqual(label.GetLabel(), text)
            self.assertIs(type(label.GetLabel()), type(text))
            self.assertEqual(label.GetName(), name)
            # The window style stays the one given; the attribute is apart.
            self.assertEqual(label.GetWindowStyleFlag(), style)
            self.assertEqual(label.style, wx.TRANSPARENT_WINDOW)

    def test_base_constructor_errors_pass_and_nothing_follows(self):
        cases = [
            ((), {}, TypeError),                         # no parent at all
            ((None,), {}, wx.PyAssertionError),           # a control needs a parent
            (('ventana',), {}, TypeError),                # not a window
            ((wx.Dialog(None),), {'label': 3}, TypeError),
            ((wx.Dialog(None),), {'colour': 1}, TypeError),
        ]
        for args, kwargs, error in cases:
            label = StyledLabel.__new__(StyledLabel)
            with self.assertRaises(error):
                label.__init__(*args, **kwargs)
            self.assertFalse(hasattr(label, 'style'))
            self.assertFalse(hasattr(label, 'bindings'))

    def test_subclass_overrides_and_next_class_in_order(self):
        log = []

        class Extra(wx.StaticText):
            def __init__(self, *args, **kwargs):
                log.append(('Extra.__init__', args, sorted(kwargs)))
                wx.StaticText.__init__(self, *args, **kwargs)

        class Sub(StyledLabel, Extra):
            def SetFormatoTextoNormal(self, *a, **k):
                log.append(('Sub.SetFormatoTextoNormal', a, k))

            def on_paint(self, event):
                log.append('Sub.on_paint')

            def onErase(self, event):
                log.append('Sub.onErase')

        parent = wx.Dialog(None)
        label = Sub(parent, label=u'hola')
        self.assertEqual(log, [('Extra.__init__', (parent,), ['label']),
                               ('Sub.SetFormatoTextoNormal', (), {})])
        self.assertEqual(label.bindings[0].handler, label.on_paint)
        self.assertEqual(label.bindings[1].handler, label.onErase)
        label.emit(wx.EVT_PAINT)
        label.emit(wx.EVT_ERASE_BACKGROUND)
        self.assertEqual(log[2:], ['Sub.on_paint', 'Sub.onErase'])
        # The font stays the toolkit's: the override replaced the format.
        self.assertEqual(label.GetFont(), wx.NORMAL_FONT)

    def test_constructor_steps_in_order(self):
        # Base constructor, Normal format, the plain attribute `style`, then
        # the paint and erase bindings, each looked up on the instance.
        log = []
        saved_create = wx.Window._create

        def create(window, *args, **kwargs):
            log.append(('create', type(window).__name__))
            return saved_create(window, *args, **kwargs)

        class Sub(StyledLabel):
            def __setattr__(self, name, value):
                if name == 'style':
                    log.append(('style', value))
                StyledLabel.__setattr__(self, name, value)

            def SetFormatoTextoNormal(self, *args, **kwargs):
                log.append(('SetFormatoTextoNormal', args, kwargs))
                return StyledLabel.SetFormatoTextoNormal(self, *args, **kwargs)

            def Bind(self, *args, **kwargs):
                log.append(('Bind', args[0], len(args), kwargs))
                return StyledLabel.Bind(self, *args, **kwargs)

        wx.Window._create = create
        try:
            label = Sub(wx.Dialog(None), label=u'x')
        finally:
            wx.Window._create = saved_create
        self.assertEqual(log, [
            ('create', 'Dialog'),
            ('create', 'Sub'),
            ('SetFormatoTextoNormal', (), {}),
            ('style', wx.TRANSPARENT_WINDOW),
            ('Bind', wx.EVT_PAINT, 2, {}),
            ('Bind', wx.EVT_ERASE_BACKGROUND, 2, {}),
        ])
        self.assertEqual(font_fields(label.GetFont()), (10, wx.SWISS, wx.NORMAL, wx.NORMAL, False, u'Verdana'))

    def test_constructor_returns_none(self):
        label = StyledLabel.__new__(StyledLabel)
        self.assertIsNone(label.__init__(wx.Dialog(None)))


class Formats(unittest.TestCase):

    def test_each_format(self):
        for method, size, weight in FORMATS:
            label = new_label()
            label.SetFormatoTextoMuyGrande()   # something else first
            del label.calls[:]
            self.assertIsNone(getattr(label, method)(), method)
            self.assertEqual([c[0] for c in label.calls], ['SetFont', 'SetForegroundColour'], method)
            self.assertEqual(font_fields(label.GetFont()),
                             (size, wx.SWISS, wx.NORMAL, weight, False, u'Verdana'), method)
            self.assertIs(type(label.GetFont().GetFaceName()), unicode)
            self.assertEqual(label.GetForegroundColour(), GREY, method)

    def test_font_made_from_six_positional_arguments(self):
        # size, family, style, weight, underline False (the boolean itself)
        # and the face, all by position; then the font, then the colour.
        made = []
        saved_font = wx.Font

        class Recorded(saved_font):
            def __init__(self, *args, **kwargs):
                made.append((args, kwargs))
                saved_font.__init__(self, *args, **kwargs)

        label = new_label()
        wx.Font = Recorded
        try:
            for method, size, weight in FORMATS:
                del made[:], label.calls[:]
                getattr(label, method)()
                self.assertEqual(made, [((size, wx.SWISS, wx.NORMAL, weight, False, u'Verdana'), {})], method)
                self.assertIs(made[0][0][4], False, method)
                self.assertIs(made[0][0][5], styledLabel.tipoLetra, method)
                self.assertEqual([c[0] for c in label.calls], ['SetFont', 'SetForegroundColour'], method)
                self.assertIs(type(label.calls[0][1][0]), Recorded, method)
        finally:
            wx.Font = saved_font

    def test_extra_arguments_are_ignored(self):
        calls = [((), {}), ((1, 'dos', None), {}), ((), {'x': 1, u'\xf1': 2}), ((wx.WHITE,), {'event': 3})]
        for method in [f[0] for f in FORMATS] + ['SetFormatoConFondo']:
            for args, kwargs in calls:
                label = new_label()
                before = (label.GetFont(), label.GetForegroundColour())
                self.assertIsNone(getattr(label, method)(*args, **kwargs), (method, args, kwargs))
                if method == 'SetFormatoConFondo':
                    self.assertEqual((label.GetFont(), label.GetForegroundColour()), before)
                    self.assertEqual(label.GetBackgroundColour(), wx.WHITE)

    def test_white_background_keeps_font_and_colour_and_formats_keep_it(self):
        label = new_label()
        label.SetFormatoTextoTitulo()
        label.SetForegroundColour(wx.Colour(1, 2, 3))
        del label.calls[:]
        label.SetFormatoConFondo()
        self.assertEqual(label.calls, [('SetBackgroundColour', (wx.WHITE,))])
        self.assertEqual(font_fields(label.GetFont()), (12, wx.SWISS, wx.NORMAL, wx.BOLD, False, u'Verdana'))
        self.assertEqual(label.GetForegroundColour(), wx.Colour(1, 2, 3))
        label.SetFormatoTextoPequeno()
        self.assertEqual(label.GetBackgroundColour(), wx.WHITE)
        self.assertEqual(label.GetFont().GetPointSize(), 8)

    def test_the_twin_names_are_separate_methods(self):
        self.assertIsNot(vars(StyledLabel)['SetFormatoTextoMuyPequenna'],
                         vars(StyledLabel)['SetFormatoTextoMuyPequeno'])

    def test_module_face_and_colour_read_when_a_format_runs(self):
        saved = styledLabel.tipoLetra, styledLabel.colorGrisOscuro
        try:
            early = new_label()
            styledLabel.tipoLetra = u'Arial'
            styledLabel.colorGrisOscuro = wx.Colour(10, 20, 30)
            late = new_label()
            self.assertEqual(late.GetFont().GetFaceName(), u'Arial')
            self.assertEqual(late.GetForegroundColour(), wx.Colour(10, 20, 30))
            self.assertEqual(early.GetFont().GetFaceName(), u'Verdana')
            self.assertEqual(early.GetForegroundColour(), GREY)
            # A value the toolkit refuses fails the format at that step.
            styledLabel.tipoLetra = 12
            with self.assertRaises(TypeError):
                late.SetFormatoTextoGrande()
            styledLabel.tipoLetra = u'Verdana'
            del styledLabel.colorGrisOscuro
            with self.assertRaises(NameError):
                late.SetFormatoTextoGrande()
            self.assertEqual(late.GetFont().GetPointSize(), 12)  # the font was set first
        finally:
            styledLabel.tipoLetra, styledLabel.colorGrisOscuro = saved


class Painting(unittest.TestCase):

    def test_paint_draws_the_label_alone(self):
        labels = [u'Texto de prueba', u'', 'bytes', u'dos\nl\xedneas', u'\u20ac \U0001F600']
        for text in labels:
            label = new_label(label=text)
            del label.calls[:]
            event = wx.PaintEvent()
            rec = paint(label, event)
            self.assertIs(rec.window, label)
            self.assertEqual(rec.calls, [
                ('SetBackgroundMode', (wx.TRANSPARENT,)),
                ('SetFont', (font_of(10, wx.NORMAL),)),
                ('SetTextForeground', (GREY,)),
                ('DrawText', (text, 0, 0)),
            ])
            self.assertIs(type(rec.calls[3][1][0]), type(text))
            self.assertTrue(rec.released, 'the device context outlived the handler')
            self.assertEqual(event.skipped, 0)
            self.assertEqual(label.calls, [])   # nothing set on the control

    def test_alignment_flags_do_not_move_the_text(self):
        for style in (wx.ALIGN_RIGHT, wx.ALIGN_CENTRE, wx.ALIGN_RIGHT | wx.ST_NO_AUTORESIZE):
            label = new_label(style=style)
            self.assertEqual(paint(label).calls[-1], ('DrawText', (u'Texto de prueba', 0, 0)))

    def test_paint_uses_what_the_control_holds_now(self):
        label = new_label()
        label.SetFont(wx.Font(22, wx.ROMAN, wx.ITALIC, wx.LIGHT, True, u'Courier'))
        label.SetForegroundColour(wx.Colour(200, 0, 0))
        label.SetLabel(u'otro')
        rec = paint(label)
        self.assertEqual(rec.calls[1:], [
            ('SetFont', (wx.Font(22, wx.ROMAN, wx.ITALIC, wx.LIGHT, True, u'Courier'),)),
            ('SetTextForeground', (wx.Colour(200, 0, 0),)),
            ('DrawText', (u'otro', 0, 0)),
        ])
        label.SetFormatoTextoMediano()
        label.SetFormatoConFondo()
        rec = paint(label)
        self.assertEqual(rec.calls, [
            ('SetBackgroundMode', (wx.TRANSPARENT,)),
            ('SetFont', (font_of(15, wx.BOLD),)),
            ('SetTextForeground', (GREY,)),
            ('DrawText', (u'otro', 0, 0)),
        ])

    def test_reads_font_then_colour_then_label(self):
        order = []

        class Spy(StyledLabel):
            def GetFont(self):
                order.append('GetFont')
                return StyledLabel.GetFont(self)

            def GetForegroundColour(self):
                order.append('GetForegroundColour')
                return StyledLabel.GetForegroundColour(self)

            def GetLabel(self):
                order.append('GetLabel')
                return StyledLabel.GetLabel(self)

        label = Spy(wx.Dialog(None), label=u'x')
        rec = paint(label)
        self.assertEqual(order, ['GetFont', 'GetForegroundColour', 'GetLabel'])
        self.assertEqual([c[0] for c in rec.calls],
                         ['SetBackgroundMode', 'SetFont', 'SetTextForeground', 'DrawText'])

    def test_handlers_leave_the_event_alone(self):
        label = new_label()
        self.assertIsNone(label.on_paint(Untouchable()))
        self.assertIsNone(label.onErase(Untouchable()))
        self.assertIsNone(label.on_paint(event=Untouchable()))
        self.assertIsNone(label.onErase(event=None))

    def test_erase_does_nothing_and_stops_the_event(self):
        label = new_label()
        del label.calls[:]
        before = len(wx.paint_log)
        event = wx.EraseEvent()
        self.assertTrue(label.emit(wx.EVT_ERASE_BACKGROUND, event))
        self.assertEqual(event.skipped, 0)
        self.assertEqual(label.calls, [])
        self.assertEqual(len(wx.paint_log), before)

    def test_size_handler_passes_the_event_on_and_is_not_bound(self):
        label = new_label()
        del label.calls[:]
        event = wx.SizeEvent()
        self.assertFalse(label.emit(wx.EVT_SIZE, event))   # no handler for size events
        self.assertEqual(event.skipped, 0)
        self.assertIsNone(label.on_size(event))
        self.assertEqual(event.skipped, 1)
        self.assertIsNone(label.on_size(event=event))
        self.assertEqual(event.skipped, 2)
        self.assertEqual(label.calls, [])
        with self.assertRaises(AttributeError):
            label.on_size(object())
        # Bound by other code, it lets the next handler run.
        seen = []
        label.Bind(wx.EVT_SIZE, lambda e: seen.append('first'))
        label.Bind(wx.EVT_SIZE, label.on_size)
        self.assertTrue(label.emit(wx.EVT_SIZE))
        self.assertEqual(seen, ['first'])

    def test_paint_errors_pass_and_release_the_context(self):
        class Broken(StyledLabel):
            def GetForegroundColour(self):
                raise ValueError('sin color')

        label = Broken(wx.Dialog(None))
        before = len(wx.paint_log)
        with self.assertRaises(ValueError):
            label.emit(wx.EVT_PAINT)
        rec = wx.paint_log[before]
        self.assertEqual([c[0] for c in rec.calls], ['SetBackgroundMode'])
        self.assertTrue(rec.released)
        # A paint on something that is not a window fails in the toolkit.
        with self.assertRaises(TypeError):
            StyledLabel.on_paint.im_func(object(), None)

    def test_paint_reads_the_toolkit_when_it_runs(self):
        label = new_label()
        saved = wx.TRANSPARENT
        try:
            wx.TRANSPARENT = 999
            self.assertEqual(paint(label).calls[0], ('SetBackgroundMode', (999,)))
        finally:
            wx.TRANSPARENT = saved


class Binding(unittest.TestCase):
    """Arguments as the interpreter binds them for these methods."""

    def test_argument_errors(self):
        label = new_label()
        cases = [
            (label.on_paint, (), {}, 'on_paint() takes exactly 2 positional arguments (1 given)'),
            (label.on_paint, (1, 2), {}, 'on_paint() takes exactly 2 positional arguments (3 given)'),
            (label.onErase, (1,), {'evento': 1}, "onErase() got an unexpected keyword argument 'evento'"),
            (label.on_size, (1,), {'event': 1}, "on_size() got multiple values for keyword argument 'event'"),
            (label.SetFormatoConFondo, (), {'self': 1},
             "SetFormatoConFondo() got multiple values for keyword argument 'self'"),
            (vars(StyledLabel)['SetFormatoTextoNormal'], (), {},
             'SetFormatoTextoNormal() takes at least 1 positional argument (0 given)'),
            (vars(StyledLabel)['SetFormatoTextoNormal'], (), {'x': 1},
             'SetFormatoTextoNormal() takes at least 1 positional argument (0 given)'),
            (vars(StyledLabel)['__init__'], (), {'parent': None},
             '__init__() takes at least 1 positional argument (0 given)'),
            (label.SetFormatoTextoGrande, (), {1: 2}, None),
        ]
        for fn, args, kwargs, message in cases:
            with self.assertRaises(TypeError) as ctx:
                fn(*args, **kwargs)
            if message is not None:
                self.assertEqual(str(ctx.exception), message)

    def test_methods_need_the_instance(self):
        for name in METHODS:
            with self.assertRaises(TypeError):
                getattr(StyledLabel, name)()
            with self.assertRaises(TypeError):
                getattr(StyledLabel, name)(object(), None)

    def test_instance_by_keyword_held_while_the_call_runs(self):
        # apply() hands the caller's dict itself to the method; emptying it
        # while the method runs must not free the instance under it (the
        # format goes on to set the colour after the font).
        seen = []
        d = {}

        class Emptying(StyledLabel):
            def SetFont(self, font):
                if d:
                    # drop every other reference to the instance
                    self.GetParent().children.remove(self)
                    del self.bindings[:], self.calls[:]
                    d.clear()
                return StyledLabel.SetFont(self, font)

            def SetForegroundColour(self, colour):
                seen.append(colour)
                return StyledLabel.SetForegroundColour(self, colour)

        d.update({'self': Emptying(wx.Dialog(None)), 'extra': [1, 2]})
        self.assertIsNone(apply(vars(StyledLabel)['SetFormatoTextoGrande'], (), d))
        self.assertEqual(seen, [GREY, GREY])
        self.assertEqual(d, {})

    def test_self_by_keyword_on_the_plain_function(self):
        label = new_label()
        fn = vars(StyledLabel)['SetFormatoTextoTitulo']
        self.assertIsNone(fn(self=label, extra=1))
        self.assertEqual(label.GetFont().GetPointSize(), 12)


if __name__ == '__main__':
    unittest.main()
