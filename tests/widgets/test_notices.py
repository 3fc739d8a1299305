# -*- coding: utf-8 -*-
"""The large-tertiary and high-power notices: module contents, the dialog and
its controls, translated texts, ids and bindings, the icon, the link that
opens the configured address and the "Aceptar" button."""
import os
import sys
import unittest
import webbrowser

import wx
import UiKit.plainModal as plainModal
from UiKit.plainModal import PlainModal
import Quillmar.fixedPaths as fixedPaths
from Quillmar.uiKit.styledLabel import StyledLabel
from Quillmar.paneles import largeTertiaryNotice, highPowerNotice

from widgetkit import (BrowserRecorder, Translation, Untouchable, never_open_a_browser,
                       remove_translation, run_fresh)

webbrowser.open = never_open_a_browser

AVISO = u'Aviso'
AQUI = u'aqu\xed'
ACEPTAR = u'Aceptar'
TIP = u'Pinche para obtener m\xe1s informaci\xf3n'

# What tells the two notices apart.
NOTICES = [
    dict(module=largeTertiaryNotice, cls=largeTertiaryNotice.LargeTertiaryNotice,
         name='LargeTertiaryNotice', height=130,
         t1=u'El inmueble es de tipo gran terciario y queda fuera del \xe1mbito de aplicaci\xf3n '
            u'del complemento.',
         n1=u'avisoText',
         t2=u'Le recomendamos que utilice Pelnor. Para m\xe1s informaci\xf3n pinche',
         p2=(15, 40), s2=(410, 30), pl=(470, 40), pb=(495, 80)),
    dict(module=highPowerNotice, cls=highPowerNotice.HighPowerNotice,
         name='HighPowerNotice', height=145,
         t1=u'Si el inmueble cuenta con una instalaci\xf3n individual de m\xe1s de 70 kW para cubrir sus '
            u'\ndemandas energ\xe9ticas queda fuera el \xe1mbito de aplicaci\xf3n del complemento.',
         n1=u'avisoText1',
         t2=u'En ese caso, le recomendamos que utilice Pelnor. Para m\xe1s informaci\xf3n pinche',
         p2=(15, 55), s2=(440, 30), pl=(560, 55), pb=(495, 95)),
]

NORMAL_FONT = wx.Font(10, wx.SWISS, wx.NORMAL, wx.NORMAL, False, u'Verdana')
LINK_FONT = wx.Font(10, wx.SWISS, wx.NORMAL, wx.BOLD, False, u'Verdana')


class NoticeCase(unittest.TestCase):

    def setUp(self):
        self.tr = Translation().install()
        self.browser = BrowserRecorder().install()
        plainModal.reset()
        wx.reset()
        wx.reset_ui()
        self.saved_urls = [(n['module'], n['module'].urlMasInformacion) for n in NOTICES]

    def tearDown(self):
        self.tr.uninstall()
        self.browser.uninstall()
        plainModal.reset()
        wx.reset()
        for module, url in self.saved_urls:
            module.urlMasInformacion = url


class ModuleContents(unittest.TestCase):

    def test_imports_ids_and_class(self):
        for n in NOTICES:
            m = n['module']
            public = sorted(k for k in vars(m) if not k.startswith('__'))
            self.assertEqual(public, sorted(['os', 'webbrowser', 'PlainModal', 'wx', 'StyledLabel',
                                             'DirectorioImagenes', 'wxID_LINK', 'wxID_ACEPTARBOTON',
                                             n['name'], 'urlMasInformacion']))
            self.assertIs(m.os, os)
            self.assertIs(m.webbrowser, webbrowser)
            self.assertIs(m.PlainModal, PlainModal)
            self.assertIs(m.wx, wx)
            self.assertIs(m.StyledLabel, StyledLabel)
            self.assertIs(m.DirectorioImagenes, fixedPaths.DirectorioImagenes)
            for ident in (m.wxID_LINK, m.wxID_ACEPTARBOTON):
                self.assertIs(type(ident), int)
            cls = n['cls']
            self.assertEqual(cls.__name__, n['name'])
            self.assertEqual(cls.__bases__, (PlainModal,))
            self.assertEqual(cls.__module__, m.__name__)
            self.assertIsNone(cls.__doc__)
            own = sorted(k for k in vars(cls) if k not in ('__module__', '__doc__'))
            self.assertEqual(own, ['OnAceptarButton', 'OnLinkClicked', '__init__', '_init_ctrls'])
            for method, words in [('_init_ctrls', ['Metodo: _init_ctrls', 'ARGUMENTOS:', 'prnt:']),
                                  ('__init__', ['Constructor de la clase', 'ARGUMENTOS:', 'a:']),
                                  ('OnAceptarButton', ['Metodo: OnAceptarButton', 'ARGUMENTOS:', 'event:'])]:
                doc = getattr(cls, method).__doc__
                positions = [doc.index(w) for w in words]
                self.assertEqual(positions, sorted(positions), method)
            self.assertIsNone(cls.OnLinkClicked.__doc__)

    def test_ids_drawn_in_load_order_each_module_its_own_pair(self):
        r = run_fresh(self, '''
import wx
from Quillmar.paneles import highPowerNotice as hp
from Quillmar.paneles import largeTertiaryNotice as lt
result = (wx.new_ids, [hp.wxID_LINK, hp.wxID_ACEPTARBOTON, lt.wxID_LINK, lt.wxID_ACEPTARBOTON])
''')
        drawn, bound = r
        self.assertEqual(drawn, bound)
        self.assertEqual(len(set(bound)), 4)

    def test_import_failures(self):
        # Each of the imports is needed: without it the notice does not load
        # and does not stay half-built.
        cases = [
            ('import sys; sys.modules["UiKit"] = None', 'ImportError'),
            ('import UiKit.plainModal as p; del p.PlainModal', 'ImportError'),
            ('import sys; sys.modules["wx"] = None', 'ImportError'),
            ('import sys; sys.modules["webbrowser"] = None', 'ImportError'),
            ('import Quillmar.uiKit.styledLabel as s; del s.StyledLabel', 'ImportError'),
            ('import dirFinder; del dirFinder.BuscaDirFinder', 'AttributeError'),
            ('import wx; del wx.NewId', 'AttributeError'),
        ]
        for module in ('largeTertiaryNotice', 'highPowerNotice'):
            for setup, error in cases:
                r = run_fresh(self, setup + '''
import sys
try:
    import Quillmar.paneles.%s
except Exception as e:
    result = (type(e).__name__, 'Quillmar.paneles.%s' in sys.modules)
''' % (module, module))
                self.assertEqual(r, (error, False), (module, setup))

    def test_setting_read_from_the_settings_file(self):
        import tempfile
        folder = tempfile.mkdtemp()
        cases = [
            ('[avisos]\nurlMasInformacion = https://pelnor.example.invalid/info?a=1%20b\n',
             'https://pelnor.example.invalid/info?a=1%20b'),
            ('[avisos]\nurlMasInformacion =\n', None),
            ('[avisos]\notra = x\n', None),
            ('[caes]\nserver = https://x.invalid/\n', None),
            ('esto no es un archivo de ajustes\n', None),
            (None, None),
        ]
        try:
            for i, (content, expected) in enumerate(cases):
                path = os.path.join(folder, 'ajustes%d.ini' % i)
                if content is not None:
                    with open(path, 'w') as f:
                        f.write(content)
                r = run_fresh(self, '''
from Quillmar.paneles import largeTertiaryNotice as lt, highPowerNotice as hp
result = (lt.urlMasInformacion, hp.urlMasInformacion)
''', env={'QUILLMAR_SETTINGS': path})
                self.assertEqual(r, (expected, expected), content)
        finally:
            for f in os.listdir(folder):
                os.remove(os.path.join(folder, f))
            os.rmdir(folder)


class Construction(NoticeCase):

    def build(self, n, parent=None):
        return n['cls'](parent)

    def test_base_dialog(self):
        for n in NOTICES:
            plainModal.reset()
            parent = wx.Dialog(None)
            d = self.build(n, parent)
            self.assertEqual(len(plainModal.inits), 1)
            init = plainModal.inits[0]
            self.assertEqual(init, {'*': (), 'id': -1, 'name': '', 'parent': parent,
                                    'pos': wx.Point(200, 200), 'size': wx.Size(650, 510),
                                    'style': wx.DEFAULT_DIALOG_STYLE, 'title': self.tr.shown(AVISO)})
            self.assertIs(type(init['name']), str)
            self.assertIsInstance(init['pos'], wx.Point)
            self.assertIsInstance(init['size'], wx.Size)
            self.assertIs(init['parent'], parent)
            self.assertIs(d.parent, parent)
            self.assertIs(d.GetParent(), parent)
            self.assertEqual(d.GetTitle(), self.tr.shown(AVISO))
            # The client area replaces the size given to the base.
            self.assertEqual(d.GetClientSize(), wx.Size(675, n['height']))
            self.assertEqual(d.GetSize(), wx.Size(650, 510))
            self.assertFalse(d.shown)
            self.assertEqual([c[0] for c in d.calls], ['SetClientSize', 'SetBackgroundColour', 'SetIcon'])
            self.assertEqual(d.calls[1][1], ('white',))
            self.assertIs(type(d.calls[1][1][0]), str)
            self.assertEqual(d.GetBackgroundColour(), wx.WHITE)

    def test_texts_through_the_translation_in_order(self):
        for n in NOTICES:
            self.tr.calls[:] = []
            self.build(n)
            self.assertEqual(self.tr.calls, [AVISO, n['t1'], n['t2'], AQUI, ACEPTAR, TIP])
            for t in self.tr.calls:
                self.assertIs(type(t), unicode)

    def test_high_power_first_text_has_two_lines(self):
        first, second = NOTICES[1]['t1'].split(u'\n')
        self.assertTrue(first.endswith(u'sus '))
        self.assertTrue(second.startswith(u'demandas'))
        plain = Translation(wrap=False).install()
        try:
            d = highPowerNotice.HighPowerNotice(None)
            self.assertEqual(d.avisoText1.GetLabel().split(u'\n'), [first, second])
            self.assertIn(u'fuera el \xe1mbito', d.avisoText1.GetLabel())
            d = largeTertiaryNotice.LargeTertiaryNotice(None)
            self.assertIn(u'fuera del \xe1mbito', d.avisoText1.GetLabel())
        finally:
            plain.uninstall()

    def test_controls(self):
        for n in NOTICES:
            m = n['module']
            d = self.build(n)
            children = d.GetChildren()
            self.assertEqual(children, [d.avisoText1, d.avisoText2, d.link, d.aceptarBoton])
            rows = [
                # control, class, given id, label, name, pos, size, style
                (d.avisoText1, StyledLabel, -1, n['t1'], n['n1'], (15, 15), (650, 30), 0),
                (d.avisoText2, StyledLabel, -1, n['t2'], u'avisoText', n['p2'], n['s2'], 0),
                (d.link, wx.HyperlinkCtrl, m.wxID_LINK, AQUI, 'hyperlink', n['pl'], (60, 18),
                 wx.HL_DEFAULT_STYLE),
                (d.aceptarBoton, wx.Button, m.wxID_ACEPTARBOTON, ACEPTAR, u'aceptarBoton', n['pb'],
                 (125, 23), 0),
            ]
            for control, cls, ident, label, name, pos, size, style in rows:
                where = (n['name'], name)
                self.assertIs(type(control), cls, where)
                self.assertIs(control.GetParent(), d, where)
                self.assertEqual(control._given_id, ident, where)
                self.assertEqual(control.GetLabel(), self.tr.shown(label), where)
                self.assertEqual(control.GetName(), name, where)
                self.assertIs(type(control.GetName()), type(name), where)
                self.assertEqual(control.GetPosition(), wx.Point(*pos), where)
                self.assertEqual(control.GetSize(), wx.Size(*size), where)
                self.assertEqual(control.GetWindowStyleFlag(), style, where)
            self.assertEqual(d.link.GetURL(), '')
            self.assertEqual(d.aceptarBoton.GetId(), m.wxID_ACEPTARBOTON)
            self.assertEqual(d.link.GetId(), m.wxID_LINK)

    def test_styled_texts_set_to_normal_after_construction(self):
        for n in NOTICES:
            d = self.build(n)
            for text in (d.avisoText1, d.avisoText2):
                self.assertEqual([c[0] for c in text.calls],
                                 ['SetFont', 'SetForegroundColour', 'Bind', 'Bind',
                                  'SetFont', 'SetForegroundColour'])
                self.assertEqual(text.GetFont(), NORMAL_FONT)
                self.assertEqual(text.style, wx.TRANSPARENT_WINDOW)

    def test_link_font_tooltip_and_bindings(self):
        for n in NOTICES:
            m = n['module']
            d = self.build(n)
            self.assertEqual([c[0] for c in d.link.calls], ['SetFont', 'Bind', 'SetToolTip'])
            font = d.link.GetFont()
            self.assertEqual(font, LINK_FONT)
            self.assertIs(type(font.GetFaceName()), unicode)
            self.assertEqual(d.link.GetToolTip().GetTip(), self.tr.shown(TIP))
            for control, binder, handler, ident in [(d.link, wx.EVT_HYPERLINK, d.OnLinkClicked, m.wxID_LINK),
                                                    (d.aceptarBoton, wx.EVT_BUTTON, d.OnAceptarButton,
                                                     m.wxID_ACEPTARBOTON)]:
                self.assertEqual(len(control.bindings), 1)
                b = control.bindings[0]
                self.assertEqual(b.args, (binder, handler))
                self.assertEqual(b.kwargs, {'id': ident})
            self.assertEqual([c[0] for c in d.aceptarBoton.calls], ['Bind'])

    def test_icon(self):
        for n in NOTICES:
            m = n['module']
            d = self.build(n)
            icon = d.GetIcon()
            self.assertEqual(icon.name, os.path.join(fixedPaths.DirectorioImagenes, 'miniLogo.png'))
            self.assertEqual(icon.type, wx.BITMAP_TYPE_PNG)
            self.assertEqual(d.calls[-1], ('SetIcon', (icon,)))
            # The file is not looked for: the toolkit gets the path as it is.
            self.assertFalse(icon.IsOk())
            # The module's own value is read at each construction; rebinding
            # the one of fixedPaths changes nothing.
            saved = m.DirectorioImagenes, fixedPaths.DirectorioImagenes
            try:
                fixedPaths.DirectorioImagenes = u'/otro'
                self.assertEqual(self.build(n).GetIcon().name, os.path.join(saved[0], 'miniLogo.png'))
                m.DirectorioImagenes = u'/imagenes/del/host'
                self.assertEqual(self.build(n).GetIcon().name, u'/imagenes/del/host/miniLogo.png')
            finally:
                m.DirectorioImagenes, fixedPaths.DirectorioImagenes = saved

    def test_icon_path_from_the_host_directories(self):
        # DirectorioImagenes comes from the host's directory finder and the
        # developer flag, joined with the icon's file name.
        cases = [
            # builtin developer flag (None: not installed), plug-in folder
            (None, 'Plugins'),
            ('False', 'Plugins'),
            ('0', 'Plugins'),
            ('True', 'Plugins_Quillmars'),
            ('None', 'Plugins_Quillmars'),
        ]
        for flag, folder in cases:
            for module, cls in [('highPowerNotice', 'HighPowerNotice'),
                                ('largeTertiaryNotice', 'LargeTertiaryNotice')]:
                setup = '' if flag is None else '__builtin__.modoDesarrollador = %s' % flag
                r = run_fresh(self, """
import __builtin__, os
__builtin__._ = lambda t: t
%s
import dirFinder
dirFinder.Directorio = '/instalacion/host'
from Quillmar.paneles.%s import %s
result = %s(None).GetIcon().name
""" % (setup, module, cls, cls))
                self.assertEqual(r, u'/instalacion/host/%s/Quillmar/imagenes/miniLogo.png' % folder,
                                 (flag, module))

    def test_two_dialogs_share_the_ids(self):
        for n in NOTICES:
            a, b = self.build(n), self.build(n)
            self.assertEqual(a.link.GetId(), b.link.GetId())
            self.assertEqual(a.aceptarBoton.GetId(), b.aceptarBoton.GetId())
            self.assertIsNot(a.link, b.link)
        ids = [(n['module'].wxID_LINK, n['module'].wxID_ACEPTARBOTON) for n in NOTICES]
        self.assertEqual(len(set(sum(ids, ()))), 4)

    def test_arguments(self):
        for n in NOTICES:
            cls = n['cls']
            d = cls(parent=None)
            self.assertIsNone(d.parent)
            self.assertIsNone(cls.__init__(cls.__new__(cls), None))
            for args, kwargs in [((), {}), ((None, None), {}), ((), {'padre': None}),
                                 ((None,), {'parent': None})]:
                with self.assertRaises(TypeError):
                    cls(*args, **kwargs)
            for method in ('OnAceptarButton', 'OnLinkClicked', '_init_ctrls'):
                with self.assertRaises(TypeError):
                    getattr(d, method)()
                with self.assertRaises(TypeError):
                    getattr(d, method)(1, 2)
                with self.assertRaises(TypeError):
                    getattr(cls, method)(object(), 1)

    def test_construction_steps_in_order(self):
        # One log across the dialog, its controls and the translation: each
        # text is translated just before its control is made, every control
        # is stored in its attribute before it is formatted, bound or given
        # its tooltip, and the icon comes last.
        log = []
        saved = wx.Window._create, wx.Window._record, wx.Icon

        def create(window, parent, id, pos, size, style, name, top_level=False):
            log.append(('create', 'dialog' if isinstance(window, wx.Dialog) else type(window).__name__, name))
            return saved[0](window, parent, id, pos, size, style, name, top_level)

        def record(window, method, *args):
            log.append((window.GetName(), method))
            return saved[1](window, method, *args)

        class icon(saved[2]):
            def __init__(self, *args, **kwargs):
                log.append(('icon',))
                saved[2].__init__(self, *args, **kwargs)

        class Logged(Translation):
            def __call__(self, text):
                log.append(('_', text))
                return Translation.__call__(self, text)

        tr = Logged().install()
        wx.Window._create, wx.Window._record, wx.Icon = create, record, icon
        try:
            for n in NOTICES:
                class Notice(n['cls']):
                    def __setattr__(self, name, value):
                        if name in ('parent', 'avisoText1', 'avisoText2', 'link', 'aceptarBoton'):
                            log.append(('set', name))
                        n['cls'].__setattr__(self, name, value)

                del log[:]
                Notice(None)
                n1 = n['n1']
                label = ['SetFont', 'SetForegroundColour', 'Bind', 'Bind']
                self.assertEqual(log, [
                    ('set', 'parent'),
                    ('_', AVISO), ('create', 'dialog', ''),
                    ('', 'SetClientSize'), ('', 'SetBackgroundColour'),
                    ('_', n['t1']), ('create', 'StyledLabel', n1)] + [(n1, m) for m in label] + [
                    ('set', 'avisoText1'), (n1, 'SetFont'), (n1, 'SetForegroundColour'),
                    ('_', n['t2']), ('create', 'StyledLabel', u'avisoText')] + [
                    (u'avisoText', m) for m in label] + [
                    ('set', 'avisoText2'), (u'avisoText', 'SetFont'), (u'avisoText', 'SetForegroundColour'),
                    ('_', AQUI), ('create', 'HyperlinkCtrl', 'hyperlink'), ('set', 'link'),
                    ('hyperlink', 'SetFont'), ('hyperlink', 'Bind'),
                    ('_', ACEPTAR), ('create', 'Button', u'aceptarBoton'), ('set', 'aceptarBoton'),
                    (u'aceptarBoton', 'Bind'),
                    ('_', TIP), ('hyperlink', 'SetToolTip'),
                    ('icon',), ('', 'SetIcon'),
                ], n['name'])
        finally:
            wx.Window._create, wx.Window._record, wx.Icon = saved
            tr.uninstall()

    def test_init_ctrls_by_keyword(self):
        for n in NOTICES:
            cls = n['cls']
            d = cls.__new__(cls)
            self.assertIsNone(d._init_ctrls(prnt=None))
            self.assertEqual(len(d.GetChildren()), 4)
            self.assertIsNone(d.GetIcon())   # the icon is the constructor's


class Failures(NoticeCase):

    def test_without_translation_nothing_is_created(self):
        restore = remove_translation()
        try:
            for n in NOTICES:
                cls = n['cls']
                d = cls.__new__(cls)
                parent = wx.Dialog(None)
                with self.assertRaises(NameError) as ctx:
                    d.__init__(parent)
                self.assertIn("'_'", str(ctx.exception))
                self.assertIs(d.parent, parent)
                self.assertEqual(plainModal.inits, [])
                self.assertFalse(hasattr(d, 'avisoText1'))
                self.assertEqual(parent.GetChildren(), [])
        finally:
            restore()

    def test_failure_stops_at_its_step(self):
        # (what fails, attributes that exist afterwards, translations asked)
        cases = [
            ('base', [], [AVISO]),
            (u'T1', [], [AVISO, 't1']),
            (u'T2', ['avisoText1'], [AVISO, 't1', 't2']),
            (AQUI, ['avisoText1', 'avisoText2'], [AVISO, 't1', 't2', AQUI]),
            (ACEPTAR, ['avisoText1', 'avisoText2', 'link'], [AVISO, 't1', 't2', AQUI, ACEPTAR]),
            (TIP, ['avisoText1', 'avisoText2', 'link', 'aceptarBoton'],
             [AVISO, 't1', 't2', AQUI, ACEPTAR, TIP]),
        ]
        for n in NOTICES:
            for what, present, asked in cases:
                plainModal.reset()
                fail_on = {u'T1': n['t1'], u'T2': n['t2']}.get(what, what)
                tr = Translation(fail_on=fail_on).install()
                try:
                    if what == 'base':
                        plainModal.fail_init = RuntimeError('base')
                    d = n['cls'].__new__(n['cls'])
                    with self.assertRaises(RuntimeError if what == 'base' else LookupError):
                        d.__init__(None)
                finally:
                    tr.uninstall()
                attrs = [a for a in ('avisoText1', 'avisoText2', 'link', 'aceptarBoton') if hasattr(d, a)]
                self.assertEqual(attrs, present, (n['name'], what))
                expected = [{'t1': n['t1'], 't2': n['t2']}.get(a, a) for a in asked]
                self.assertEqual(tr.calls, expected, (n['name'], what))
                if what != 'base':
                    # Controls made before the failure stay on the dialog.
                    self.assertEqual(d.GetChildren(), [getattr(d, a) for a in present])
                    self.assertIsNone(d.GetIcon())

    def test_a_bad_parent_fails_in_the_base(self):
        for n in NOTICES:
            with self.assertRaises(TypeError):
                n['cls']('no es una ventana')


class Handlers(NoticeCase):

    def test_link_opens_the_configured_address_each_click(self):
        for n in NOTICES:
            m = n['module']
            for url in ('https://pelnor.example.invalid/mas-info', u'https://pelnor.example.invalid/\xf1'):
                self.browser.calls[:] = []
                m.urlMasInformacion = url
                d = n['cls'](None)
                for clicks in (1, 2, 3):
                    self.assertTrue(d.link.click())   # taken by the dialog's handler
                    self.assertEqual(self.browser.calls, [((), {'url': url})] * clicks)
                self.assertIs(self.browser.calls[0][1]['url'], url)
                self.assertEqual(d.closed, 0)
                self.assertEqual(wx.launched, [])   # the link's own action never ran
                self.assertEqual(wx.dialogs, [])

    def test_browser_result_ignored(self):
        for n in NOTICES:
            n['module'].urlMasInformacion = 'https://pelnor.example.invalid/'
            for result in (False, None, 'raro'):
                self.browser.result = result
                d = n['cls'](None)
                self.assertIsNone(d.OnLinkClicked(Untouchable()))

    def test_link_reads_the_setting_and_the_browser_at_each_click(self):
        n = NOTICES[0]
        m = n['module']
        d = n['cls'](None)
        m.urlMasInformacion = 'https://uno.example.invalid/'
        d.OnLinkClicked(None)
        m.urlMasInformacion = 'https://dos.example.invalid/'
        other = BrowserRecorder().install()
        try:
            d.OnLinkClicked(event=None)
        finally:
            other.uninstall()
        self.assertEqual(self.browser.calls, [((), {'url': 'https://uno.example.invalid/'})])
        self.assertEqual(other.calls, [((), {'url': 'https://dos.example.invalid/'})])

    def test_browser_errors_pass(self):
        n = NOTICES[1]
        n['module'].urlMasInformacion = 'https://pelnor.example.invalid/'
        d = n['cls'](None)

        def broken(*a, **k):
            raise OSError('sin navegador')
        webbrowser.open = broken
        with self.assertRaises(OSError):
            d.OnLinkClicked(None)

    def test_missing_address_is_reported_and_nothing_opened(self):
        for n in NOTICES:
            for value in (None, '', u''):
                wx.reset()
                n['module'].urlMasInformacion = value
                d = n['cls'](None)
                out = self._stdout_of(lambda: d.link.click())
                self.assertEqual(self.browser.calls, [])
                self.assertEqual(wx.launched, [])
                self.assertEqual(len(wx.dialogs), 1)
                box = wx.dialogs[0]
                message = u"Falta el ajuste 'urlMasInformacion' en la configuraci\xf3n del complemento."
                self.assertIs(box.parent, d)
                self.assertEqual(box.message, message)
                self.assertEqual(box.caption, u'Error')
                self.assertEqual(box.style, wx.OK | wx.ICON_ERROR)
                self.assertEqual((box.shown, box.destroyed), (1, True))
                self.assertEqual(out, (u'Error: ' + message + u'\n').encode('utf-8'))
                self.assertEqual(d.closed, 0)
        # Absent from the module altogether: the same.
        m = NOTICES[0]['module']
        del m.urlMasInformacion
        wx.reset()
        d = NOTICES[0]['cls'](None)
        self._stdout_of(lambda: d.OnLinkClicked(None))
        self.assertEqual(len(wx.dialogs), 1)
        self.assertEqual(self.browser.calls, [])

    def _stdout_of(self, fn):
        class Capture(object):
            encoding = 'utf-8'

            def __init__(self):
                self.parts = []

            def write(self, text):
                self.parts.append(text)

        saved = sys.stdout
        sys.stdout = capture = Capture()
        try:
            fn()
        finally:
            sys.stdout = saved
        return ''.join(capture.parts)

    def test_aceptar_closes_the_dialog(self):
        for n in NOTICES:
            closes = []

            class Recorded(n['cls']):
                def Close(self, *args, **kwargs):
                    closes.append((args, kwargs))
                    return n['cls'].Close(self, *args, **kwargs)

            d = Recorded(None)
            self.assertTrue(d.aceptarBoton.click())
            self.assertEqual(closes, [((), {})])
            self.assertEqual(d.closed, 1)
            self.assertIsNone(d.OnAceptarButton(Untouchable()))
            self.assertIsNone(d.OnAceptarButton(event=None))
            self.assertEqual(len(closes), 3)
            self.assertEqual(self.browser.calls, [])

    def test_aceptar_ends_a_modal_dialog(self):
        for n in NOTICES:
            d = n['cls'](None)
            d.ShowModal()
            self.assertTrue(d.IsModal())
            d.aceptarBoton.click()
            self.assertFalse(d.IsModal())
            self.assertEqual(d.return_code, wx.ID_CANCEL)

    def test_events_reach_their_own_handler_only(self):
        for n in NOTICES:
            n['module'].urlMasInformacion = 'https://pelnor.example.invalid/'
            d = n['cls'](None)
            # A click of another id does not reach the handlers.
            self.assertFalse(d.link.emit(wx.EVT_HYPERLINK, id=n['module'].wxID_LINK + 100))
            self.assertFalse(d.aceptarBoton.emit(wx.EVT_BUTTON, id=n['module'].wxID_LINK))
            self.assertEqual(self.browser.calls, [])
            self.assertEqual(d.closed, 0)


if __name__ == '__main__':
    unittest.main()
