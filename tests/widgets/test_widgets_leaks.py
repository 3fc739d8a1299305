# -*- coding: utf-8 -*-
"""Leak checks of the styled label and of the notices, on their success and
error paths."""
import sys
import unittest
import webbrowser

import wx
import UiKit.plainModal as plainModal
from Quillmar.uiKit import styledLabel
from Quillmar.uiKit.styledLabel import StyledLabel
from Quillmar.paneles import largeTertiaryNotice, highPowerNotice

from support.leakcheck import assert_no_leak
from widgetkit import BrowserRecorder, Translation, never_open_a_browser, remove_translation

webbrowser.open = never_open_a_browser

NOTICES = [largeTertiaryNotice.LargeTertiaryNotice, highPowerNotice.HighPowerNotice]
URL = 'https://pelnor.example.invalid/mas-informacion'


def forget():
    """Empties the stand-ins' records, which would otherwise grow."""
    wx.reset()
    wx.reset_ui()
    plainModal.reset()


class Quiet(object):
    encoding = 'utf-8'

    def write(self, text):
        pass


class StyledLabelLeaks(unittest.TestCase):

    def test_success_paths(self):
        label_text = u'Texto con acento: \xe1'
        extra = ('uno', 2)

        def run():
            parent = wx.Dialog(None)
            label = StyledLabel(id=-1, label=label_text, name=u'avisoText', parent=parent,
                                pos=wx.Point(1, 2), size=wx.Size(3, 4), style=0)
            for name in ('SetFormatoTextoNormal', 'SetFormatoTextoTitulo', 'SetFormatoTextoMuyPequeno',
                         'SetFormatoConFondo'):
                getattr(label, name)(*extra, clave=extra)
            label.emit(wx.EVT_PAINT)
            label.emit(wx.EVT_ERASE_BACKGROUND)
            label.on_size(wx.SizeEvent())
            StyledLabel(parent, 5, 'posicional')
            forget()

        assert_no_leak(self, run, watch=(label_text, extra, StyledLabel, styledLabel.colorGrisOscuro,
                                         styledLabel.tipoLetra))

    def test_error_paths(self):
        label = StyledLabel(wx.Dialog(None))
        bad_parent = 'no es una ventana'
        cases = [
            (lambda: StyledLabel(bad_parent), TypeError),
            (lambda: StyledLabel(), TypeError),
            (lambda: label.on_paint(), TypeError),
            (lambda: label.on_size(object()), AttributeError),
            (lambda: label.SetFormatoConFondo(self=label), TypeError),
            (lambda: vars(StyledLabel)['SetFormatoTextoGrande'](x=1), TypeError),
            (lambda: StyledLabel.on_paint.im_func(bad_parent, None), TypeError),
            (lambda: label.SetFormatoTextoGrande(**{1: 2}), TypeError),
        ]
        for fn, error in cases:
            assert_no_leak(self, fn, watch=(label, bad_parent), expect=error)

        class Broken(StyledLabel):
            def GetForegroundColour(self):
                raise ValueError('sin color')

        broken = Broken(wx.Dialog(None))

        def paint_fails():
            try:
                broken.emit(wx.EVT_PAINT)
            finally:
                wx.reset_ui()
        assert_no_leak(self, paint_fails, watch=(broken,), expect=ValueError)

        saved = styledLabel.tipoLetra
        styledLabel.tipoLetra = 12
        try:
            assert_no_leak(self, lambda: label.SetFormatoTextoGrande(), watch=(label,), expect=TypeError)
        finally:
            styledLabel.tipoLetra = saved


class NoticeLeaks(unittest.TestCase):

    def setUp(self):
        self.tr = Translation().install()
        self.browser = BrowserRecorder().install()
        self.saved = [(c, sys.modules[c.__module__].urlMasInformacion) for c in NOTICES]
        self.stdout = sys.stdout

    def tearDown(self):
        sys.stdout = self.stdout
        self.tr.uninstall()
        self.browser.uninstall()
        for c, url in self.saved:
            sys.modules[c.__module__].urlMasInformacion = url
        forget()

    def test_construction_and_handlers(self):
        for cls in NOTICES:
            sys.modules[cls.__module__].urlMasInformacion = URL
            parent = wx.Dialog(None)

            def run():
                d = cls(parent)
                d.link.click()
                d.aceptarBoton.click()
                d.OnLinkClicked(None)
                d.OnAceptarButton(event=None)
                d.Destroy()
                del self.browser.calls[:]
                del self.tr.calls[:]
                forget()

            assert_no_leak(self, run, watch=(parent, URL, cls, self.tr))

    def test_missing_address(self):
        sys.stdout = Quiet()
        for cls in NOTICES:
            sys.modules[cls.__module__].urlMasInformacion = None
            d = cls(None)

            def run():
                d.OnLinkClicked(None)
                forget()

            assert_no_leak(self, run, watch=(d,))

    def test_error_paths(self):
        for cls in NOTICES:
            parent = wx.Dialog(None)
            d = cls(parent)
            cases = [
                (lambda: cls(), TypeError),
                (lambda: cls(parent, parent), TypeError),
                (lambda: cls('no es una ventana'), TypeError),
                (lambda: d.OnLinkClicked(), TypeError),
                (lambda: d._init_ctrls(prnt=parent, otro=1), TypeError),
            ]
            for fn, error in cases:
                def run(fn=fn):
                    try:
                        fn()
                    finally:
                        del self.tr.calls[:]
                        forget()
                assert_no_leak(self, run, watch=(parent, d, cls), expect=error)

            # The base fails.
            def base_fails():
                plainModal.fail_init = RuntimeError('base')
                try:
                    cls(parent)
                finally:
                    del self.tr.calls[:]
                    forget()
            assert_no_leak(self, base_fails, watch=(parent, cls), expect=RuntimeError)

            # A translation fails half-way: some controls are already made.
            for text in (u'aqu\xed', u'Pinche para obtener m\xe1s informaci\xf3n'):
                tr = Translation(fail_on=text).install()
                try:
                    def half_way():
                        try:
                            cls(parent)
                        finally:
                            del tr.calls[:]
                            del parent.children[:]
                            forget()
                    assert_no_leak(self, half_way, watch=(parent, cls, tr), expect=LookupError)
                finally:
                    tr.uninstall()

            # No translation at all.
            restore = remove_translation()
            try:
                assert_no_leak(self, lambda: cls(parent), watch=(parent, cls), expect=NameError)
            finally:
                restore()

            # The browser fails.
            sys.modules[cls.__module__].urlMasInformacion = URL

            def broken(*a, **k):
                raise OSError('sin navegador')
            webbrowser.open = broken
            try:
                assert_no_leak(self, lambda: d.OnLinkClicked(None), watch=(d, URL), expect=OSError)
            finally:
                webbrowser.open = self.browser


if __name__ == '__main__':
    unittest.main()
