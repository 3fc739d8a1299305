# -*- coding: utf-8 -*-
"""The add-on update check, offered by recordKit_v124's serverLink and by the
root serverLink: every case runs against both modules."""
import json
import logging
import sys
import traceback
import unittest
import urllib2

from fakeurllib2 import FakeUrllib2
from support.faultyserver import LoopServer, closed_port_address

from Quillmar.librerias.recordKit_v124 import serverLink as kitLink
from Quillmar import serverLink as rootLink

MODULES = [kitLink, rootLink]
PATH = "/controlUsoComplemento/comprobarVersion/Quillmar/1.4.2"


class Capture(logging.Handler):
    def __init__(self):
        logging.Handler.__init__(self)
        self.records = []

    def emit(self, record):
        self.records.append(record)


class UpdateCheckCase(unittest.TestCase):
    def setUp(self):
        self.capture = Capture()
        root = logging.getLogger()
        self.saved = root.handlers[:]
        root.handlers[:] = [self.capture]

    def tearDown(self):
        logging.getLogger().handlers[:] = self.saved

    def warnings(self):
        return [r for r in self.capture.records if r.levelno == logging.WARNING]

    def check(self, module, *args, **kwargs):
        del self.capture.records[:]
        return module.comprobarVersionActualComplemento(*args, **kwargs)

    def assert_current_with_one_warning(self, result, error_kind):
        self.assertEqual(result, (True, u""))
        self.assertIs(type(result), tuple)
        self.assertIs(type(result[1]), unicode)
        warned = self.warnings()
        self.assertEqual(len(warned), 1)
        record = warned[0]
        self.assertEqual(record.msg, u"Exception")
        self.assertIs(type(record.msg), unicode)
        self.assertTrue(record.exc_info and record.exc_info[0] is not None,
                        "the warning carries no error")
        self.assertTrue(issubclass(record.exc_info[0], error_kind),
                        "%r is not a %r" % (record.exc_info[0], error_kind))
        self.assertIsNotNone(record.exc_info[2])


class RepliesTest(UpdateCheckCase):
    def test_json_object_gives_its_two_values(self):
        cases = [
            ({"esVersionActual": False, "urlVersionActual": "http://descargas/q-1.5.zip"},
             (False, u"http://descargas/q-1.5.zip")),
            ({"esVersionActual": True, "urlVersionActual": ""}, (True, u"")),
            ({"esVersionActual": False, "urlVersionActual": "x", "otra": [1, 2], "mas": None},
             (False, u"x")),
            # Values come back as parsed, unconverted.
            ({"esVersionActual": "no", "urlVersionActual": 3}, (u"no", 3)),
            ({"esVersionActual": None, "urlVersionActual": None}, (None, None)),
            ({"esVersionActual": 0, "urlVersionActual": [u"\xf1"]}, (0, [u"\xf1"])),
        ]
        for module in MODULES:
            for reply, expected in cases:
                with LoopServer({PATH: (200, json.dumps(reply))}) as srv:
                    got = self.check(module, "1.4.2", "Quillmar", srv.host)
                self.assertEqual(got, expected, (module.__name__, reply))
                self.assertEqual([type(v) for v in got], [type(v) for v in expected])
                self.assertIs(type(got), tuple)
                self.assertEqual(srv.paths, [PATH])
                self.assertEqual(self.warnings(), [])

    def test_replies_it_cannot_use_report_current_with_a_warning(self):
        cases = [
            ("lacks url", (200, json.dumps({"esVersionActual": False})), KeyError),
            ("lacks flag", (200, json.dumps({"urlVersionActual": "u"})), KeyError),
            ("json list", (200, "[false, \"u\"]"), TypeError),
            ("json text", (200, "\"esVersionActual\""), TypeError),
            ("json number", (200, "0"), TypeError),
            ("json null", (200, "null"), TypeError),
            ("empty body", (200, ""), ValueError),
            ("True is not JSON", (200, "True"), ValueError),
            ("html page", (200, "<html><body>Mantenimiento</body></html>"), ValueError),
            ("not found", (404, "no"), urllib2.HTTPError),
            ("server error", (500, json.dumps({"esVersionActual": False, "urlVersionActual": "u"})),
             urllib2.HTTPError),
        ]
        for module in MODULES:
            for label, answer, kind in cases:
                with LoopServer({PATH: answer}) as srv:
                    got = self.check(module, versionActual="1.4.2", nombreComplemento="Quillmar",
                                     server=srv.host)
                self.assertEqual(srv.paths, [PATH], label)
                self.assert_current_with_one_warning(got, kind)

    def test_body_cut_short(self):
        for module in MODULES:
            with LoopServer({PATH: "truncated"}) as srv:
                got = self.check(module, "1.4.2", "Quillmar", srv.host)
            self.assert_current_with_one_warning(got, Exception)

    def test_unreachable_servers(self):
        # Nothing listens on the port; then an address with no host at all
        # (the defaults fill the format with three empty pieces).
        closed = closed_port_address()[len("http://"):]
        for module in MODULES:
            self.assert_current_with_one_warning(
                self.check(module, "1.0", "Quillmar", closed), urllib2.URLError)
            self.assert_current_with_one_warning(self.check(module), urllib2.URLError)


class AddressTest(UpdateCheckCase):
    def fake(self, module, body='{"esVersionActual": true, "urlVersionActual": ""}'):
        fake = FakeUrllib2(lambda url: body, urllib2)
        saved = module.urllib2
        module.urllib2 = fake
        self.addCleanup(setattr, module, "urllib2", saved)
        return fake

    def test_address_is_the_plain_format(self):
        cases = [
            (("1.4.2", "Quillmar", "srv.example"),
             "http://srv.example/controlUsoComplemento/comprobarVersion/Quillmar/1.4.2", str),
            ((u"1.4.2", "Quillmar", "srv.example"),
             u"http://srv.example/controlUsoComplemento/comprobarVersion/Quillmar/1.4.2", unicode),
            ((3, None, "h:8000"), "http://h:8000/controlUsoComplemento/comprobarVersion/None/3", str),
            # Pieces are neither encoded nor checked: a slash adds a level.
            (("1/2", "a b", "h"), "http://h/controlUsoComplemento/comprobarVersion/a b/1/2", str),
            ((), u"http:///controlUsoComplemento/comprobarVersion//", unicode),
        ]
        for module in MODULES:
            for args, url, kind in cases:
                fake = self.fake(module)
                self.assertEqual(self.check(module, *args), (True, u""))
                self.assertEqual(fake.urls, [url])
                self.assertIs(type(fake.urls[0]), kind)

    def test_address_errors_pass_to_the_caller(self):
        class NoText(object):
            def __str__(self):
                raise RuntimeError("sin texto")
        for module in MODULES:
            fake = self.fake(module)
            self.assertRaises(RuntimeError, self.check, module, NoText(), "Q", "h")
            self.assertEqual(fake.urls, [])
            self.assertEqual(self.warnings(), [])

    def test_argument_errors(self):
        for module in MODULES:
            fake = self.fake(module)
            f = module.comprobarVersionActualComplemento
            self.assertRaises(TypeError, f, "1", "Q", "h", "extra")
            self.assertRaises(TypeError, f, servidor="h")
            self.assertRaises(TypeError, f, "1", versionActual="2")
            self.assertEqual(fake.urls, [])

    def test_any_error_while_handling_counts_as_current(self):
        def boom(url):
            raise RuntimeError("fallo inesperado")
        for module in MODULES:
            fake = self.fake(module)
            fake.reply = boom
            self.assert_current_with_one_warning(self.check(module, "1", "Q", "h"), RuntimeError)

    def test_interrupt_is_not_swallowed(self):
        def stop(url):
            raise KeyboardInterrupt()
        for module in MODULES:
            fake = self.fake(module)
            fake.reply = stop
            self.assertRaises(KeyboardInterrupt, self.check, module, "1", "Q", "h")

    def test_caller_error_state_is_kept(self):
        # A check made inside the caller's own except block leaves the
        # caller's handled error as it was.
        for module in MODULES:
            fake = self.fake(module, body="no json")
            try:
                raise LookupError("del llamador")
            except LookupError:
                self.check(module, "1", "Q", "h")
                self.assertIs(sys.exc_info()[0], LookupError)
                self.assertEqual(str(sys.exc_info()[1]), "del llamador")
            self.assertEqual(len(self.warnings()), 1)
            self.assertIs(self.warnings()[0].exc_info[0], ValueError)

    def test_handled_error_does_not_outlive_the_call(self):
        # The logging runs Python code; a handler that handles an error of
        # its own changes the sys attributes of the handled error.  On return
        # they are what a Python function doing the same leaves: the handled
        # error (and the caller's frames its traceback holds) is gone.
        class Handling(logging.Handler):
            def emit(self, record):
                try:
                    raise KeyError("del registro")
                except KeyError:
                    pass

        def names():
            return [sys.__dict__.get(n, "absent") for n in ("exc_type", "exc_value", "exc_traceback")]

        def python_check():
            try:
                json.loads("no json")
            except Exception:
                logging.warning(u"Exception", exc_info=True)
            return (True, u"")

        logging.getLogger().addHandler(Handling())
        for module in MODULES:
            self.fake(module).reply = lambda url: "no json"
            for call in (python_check, lambda: self.check(module, "1", "Q", "h")):
                sys.exc_clear()
                call()
                after = names()
                if call is python_check:
                    expected = after
                self.assertEqual(after, expected, module.__name__)
                try:
                    raise LookupError("del llamador")
                except LookupError:
                    call()
                    # The caller's own handled error, as it was.
                    self.assertEqual(names(), list(sys.exc_info()), module.__name__)
                    self.assertIs(sys.exc_info()[0], LookupError)
            self.assertNotIn(KeyError, expected)
            self.assertNotIn(ValueError, expected)

    def test_errors_that_pass_name_the_function_of_each_module(self):
        class NoText(object):
            def __str__(self):
                raise RuntimeError("sin texto")

        def stop(url):
            raise KeyboardInterrupt()

        class BrokenLogging(object):
            def warning(self, *args, **kwargs):
                raise IOError("registro lleno")

        cases = [
            ("address", lambda m: self.check(m, NoText(), "Q", "h"), None, None, RuntimeError),
            ("interrupt", lambda m: self.check(m, "1", "Q", "h"), stop, None, KeyboardInterrupt),
            ("logging fails", lambda m: self.check(m, "1", "Q", "h"), None, BrokenLogging(), IOError),
        ]
        sources = {kitLink: "recordKit_v124/serverLink", rootLink: "Quillmar/serverLink"}
        for module in MODULES:
            for label, call, reply, logging_module, kind in cases:
                fake = self.fake(module, body="no json")
                if reply:
                    fake.reply = reply
                saved = module.logging
                if logging_module:
                    module.logging = logging_module
                try:
                    call(module)
                except kind:
                    entries = traceback.extract_tb(sys.exc_info()[2])
                else:
                    self.fail("%s: nothing raised" % label)
                finally:
                    module.logging = saved
                own = [e for e in entries if e[2] == "comprobarVersionActualComplemento"]
                self.assertEqual(len(own), 1, (module.__name__, label, entries))
                self.assertIn(sources[module], own[0][0].replace("\\", "/"), (module.__name__, label))
                self.assertNotIn(sources[MODULES[1 - MODULES.index(module)]], own[0][0].replace("\\", "/"))

    def test_module_globals_read_at_call_time(self):
        for module in MODULES:
            self.fake(module)
            saved = module.json
            module.json = None
            try:
                self.assert_current_with_one_warning(self.check(module, "1", "Q", "h"), AttributeError)
            finally:
                module.json = saved

    def test_each_module_names_its_own_function(self):
        self.assertEqual(kitLink.comprobarVersionActualComplemento.__module__,
                         "Quillmar.librerias.recordKit_v124.serverLink")
        self.assertEqual(rootLink.comprobarVersionActualComplemento.__module__, "Quillmar.serverLink")
        self.assertEqual(kitLink.comprobarVersionActualComplemento.__name__,
                         "comprobarVersionActualComplemento")


if __name__ == "__main__":
    unittest.main()
