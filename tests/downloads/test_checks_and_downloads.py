# -*- coding: utf-8 -*-
"""Version-current checks (OnComprobarVersionActual, OnComprobarVersionBDActual)
and JSON downloads (descargaDatosEnJSONDelServidor, descargaDatosDelServidor)
against a loopback server, and the addresses they build."""
import httplib
import socket
import unittest
import urllib2

from fakeurllib2 import FakeUrllib2
from support.faultyserver import TRUNCATED, LoopServer, closed_port_address

from Quillmar.librerias.recordKit_v124 import serverLink as kitLink
from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store


def check_kit(base, path_tail):
    """OnComprobarVersionActual for the path esLaVersionActual/<fab>/<version>."""
    return kitLink.OnComprobarVersionActual(base, "fab", "2.1")


def check_store(base, path_tail):
    return store.OnComprobarVersionBDActual(base, "versiones/bd", "fab", "2.1")


CHECKS = [("OnComprobarVersionActual", check_kit, "/esLaVersionActual/fab/2.1"),
          ("OnComprobarVersionBDActual", check_store, "/versiones/bd/fab/2.1")]


def download_kit(base):
    return kitLink.descargaDatosEnJSONDelServidor(base, "materiales/lista")


def download_store(base):
    return store.descargaDatosDelServidor(base, "fab", "materiales/lista")


DOWNLOADS = [("descargaDatosEnJSONDelServidor", download_kit, "/materiales/lista"),
             ("descargaDatosDelServidor", download_store, "/fab/materiales/lista")]


class VersionChecksTest(unittest.TestCase):
    def test_only_the_exact_body_True_is_current(self):
        bodies = [
            ("True", True), ("true", False), ("TRUE", False), ("True ", False), (" True", False),
            ("True\n", False), ("True\r\n", False), ("False", False), ("", False), ("1", False),
            ('"True"', False), ("[true]", False), ("<html>True</html>", False), ("Tru", False),
        ]
        for label, check, path in CHECKS:
            for body, expected in bodies:
                with LoopServer({path: (200, body)}) as srv:
                    got = check(srv.base, path)
                self.assertIs(got, expected, (label, body))
                self.assertEqual(srv.paths, [path])

    def test_failed_requests_report_current(self):
        for label, check, path in CHECKS:
            for answer in [(404, "True"), (500, "False"), (403, ""), TRUNCATED]:
                with LoopServer({path: answer}) as srv:
                    self.assertIs(check(srv.base, path), True, (label, answer))
            self.assertIs(check(closed_port_address(), path), True, label)
            # A server given without its scheme.
            self.assertIs(check("127.0.0.1", path), True, label)

    def test_defaults_request_an_address_without_scheme(self):
        fake = FakeUrllib2(lambda url: "False", urllib2)
        for module in (kitLink, store):
            saved = module.urllib2
            module.urllib2 = fake
            try:
                # The fake answers anyway: the address is what is checked.
                self.assertIs(kitLink.OnComprobarVersionActual() if module is kitLink
                              else store.OnComprobarVersionBDActual(), False)
            finally:
                module.urllib2 = saved
        self.assertEqual(fake.urls, ["/esLaVersionActual//", "///"])
        # With the real urllib2 such an address fails and counts as current.
        self.assertIs(kitLink.OnComprobarVersionActual(), True)
        self.assertIs(store.OnComprobarVersionBDActual(), True)

    def test_addresses(self):
        cases = [
            (kitLink.OnComprobarVersionActual, ("http://h", "fab", "1.0"),
             "http://h/esLaVersionActual/fab/1.0", str),
            (kitLink.OnComprobarVersionActual, ("http://h", "", "1.0"), "http://h/esLaVersionActual//1.0", str),
            (kitLink.OnComprobarVersionActual, (u"http://h", "fab", 3), u"http://h/esLaVersionActual/fab/3",
             unicode),
            (kitLink.OnComprobarVersionActual, ("http://h", None, 1.5), "http://h/esLaVersionActual/None/1.5",
             str),
            (store.OnComprobarVersionBDActual, ("http://h", "v/bd", "fab", "7"), "http://h/v/bd/fab/7", str),
            (store.OnComprobarVersionBDActual, ("http://h", "v", "", "7"), "http://h/v//7", str),
            (store.OnComprobarVersionBDActual, ("http://h", u"v", "f", "7"), u"http://h/v/f/7", unicode),
            (kitLink.descargaDatosEnJSONDelServidor, ("http://h", "a/b"), "http://h/a/b", str),
            (kitLink.descargaDatosEnJSONDelServidor, ("http://h", u"a"), u"http://h/a", unicode),
            (kitLink.descargaDatosEnJSONDelServidor, ("http://h", ""), "http://h/", str),
            (store.descargaDatosDelServidor, ("http://h", "fab", "a/b"), "http://h/fab/a/b", str),
            (store.descargaDatosDelServidor, ("http://h", "", "a/b"), "http://h/a/b", str),
            (store.descargaDatosDelServidor, ("http://h", u"", "a/b"), "http://h/a/b", str),
            (store.descargaDatosDelServidor, ("http://h", None, "a/b"), "http://h/a/b", str),
            (store.descargaDatosDelServidor, ("http://h", 0, "a"), "http://h/a", str),
            (store.descargaDatosDelServidor, ("http://h", u"fab", "a"), u"http://h/fab/a", unicode),
            (store.descargaDatosDelServidor, ("http://h", " ", "a"), "http://h/ /a", str),
        ]
        for f, args, url, kind in cases:
            module = kitLink if f.__module__ == kitLink.__name__ else store
            fake = FakeUrllib2(lambda u: "[]", urllib2)
            saved = module.urllib2
            module.urllib2 = fake
            try:
                f(*args)
            finally:
                module.urllib2 = saved
            self.assertEqual(fake.urls, [url], (f.__name__, args))
            self.assertIs(type(fake.urls[0]), kind, (f.__name__, args))

    def test_keywords_and_argument_errors(self):
        fake = FakeUrllib2(lambda u: "True", urllib2)
        saved = kitLink.urllib2, store.urllib2
        kitLink.urllib2 = store.urllib2 = fake
        try:
            self.assertIs(kitLink.OnComprobarVersionActual(versionActual="9", server="http://h",
                                                           fabricante="f"), True)
            self.assertIs(store.OnComprobarVersionBDActual("http://h", versionActual="9", url="u"), True)
            self.assertEqual(store.descargaDatosDelServidor(funcionURL="x", server="http://h"), [])
            self.assertEqual(fake.urls, ["http://h/esLaVersionActual/f/9", "http://h/u//9", "http://h/x"])
            for call in [lambda: kitLink.OnComprobarVersionActual("a", "b", "c", "d"),
                         lambda: kitLink.OnComprobarVersionActual(servidor="a"),
                         lambda: kitLink.descargaDatosEnJSONDelServidor("a", server="b"),
                         lambda: store.OnComprobarVersionBDActual("a", "b", "c", "d", "e"),
                         lambda: store.descargaDatosDelServidor(fab="x")]:
                self.assertRaises(TypeError, call)
            self.assertEqual(len(fake.urls), 3)
        finally:
            kitLink.urllib2, store.urllib2 = saved


class NothingLoggedTest(unittest.TestCase):
    """Only the update check writes a warning; the version-current checks and
    the downloads write nothing, whatever happens."""

    def test_no_log_record(self):
        import logging

        class Capture(logging.Handler):
            def __init__(self):
                logging.Handler.__init__(self)
                self.records = []

            def emit(self, record):
                self.records.append(record)

        def refused(url):
            raise urllib2.URLError("refused")

        def status(url):
            raise urllib2.HTTPError(url, 500, "error", {}, None)

        def broken(url):
            raise RuntimeError("roto")

        calls = [
            (kitLink, lambda: kitLink.OnComprobarVersionActual("http://h", "f", "1"), True),
            (store, lambda: store.OnComprobarVersionBDActual("http://h", "u", "f", "1"), True),
            (kitLink, lambda: kitLink.descargaDatosEnJSONDelServidor("http://h", "d"), Exception),
            (store, lambda: store.descargaDatosDelServidor("http://h", "f", "d"), Exception),
        ]
        capture = Capture()
        root = logging.getLogger()
        saved_handlers = root.handlers[:]
        root.handlers[:] = [capture]
        try:
            for module, call, on_failure in calls:
                for reply in (refused, status, broken, lambda u: "no json", lambda u: "[1]"):
                    fake = FakeUrllib2(reply, urllib2)
                    saved = module.urllib2
                    module.urllib2 = fake
                    try:
                        if on_failure is True or reply not in (refused, status, broken):
                            call()
                        else:
                            self.assertRaises(on_failure, call)
                    finally:
                        module.urllib2 = saved
                    self.assertEqual(fake.urls and len(fake.urls), 1)
        finally:
            root.handlers[:] = saved_handlers
        self.assertEqual(capture.records, [])


class DownloadsTest(unittest.TestCase):
    def test_parsed_body(self):
        bodies = [
            ("[]", []), ("{}", {}), ("null", None), ("3", 3), ('"x"', u"x"), ("true", True),
            ('[{"nombre": "Lana mineral", "lambda": 0.035, "grupo": null}]',
             [{u"nombre": u"Lana mineral", u"lambda": 0.035, u"grupo": None}]),
            ('{"a": [1, 2.5, "\\u00f1"]}', {u"a": [1, 2.5, u"\xf1"]}),
            ("[\"\xc3\xb1\"]", [u"\xf1"]),
        ]
        for label, download, path in DOWNLOADS:
            for body, expected in bodies:
                with LoopServer({path: (200, body)}) as srv:
                    got = download(srv.base)
                self.assertEqual(got, expected, (label, body))
                self.assertIs(type(got), type(expected))
                self.assertEqual(srv.paths, [path])

    def test_body_that_is_not_json_gives_a_new_empty_list(self):
        for label, download, path in DOWNLOADS:
            got = []
            for body in ["", "True", "False", "<html><body>Error</body></html>", "[1, 2", "\xff\xfe",
                         "{'a': 1}"]:
                with LoopServer({path: (200, body)}) as srv:
                    got.append(download(srv.base))
            for value in got:
                self.assertEqual(value, [], label)
                self.assertIs(type(value), list)
            self.assertEqual(len(set(map(id, got))), len(got), "the empty lists are not distinct")

    def test_request_errors_pass_to_the_caller(self):
        for label, download, path in DOWNLOADS:
            for status in (404, 500):
                with LoopServer({path: (status, "[]")}) as srv:
                    with self.assertRaises(urllib2.HTTPError) as ctx:
                        download(srv.base)
                self.assertEqual(ctx.exception.code, status, label)
            with self.assertRaises(urllib2.URLError):
                download(closed_port_address())
            with LoopServer({path: TRUNCATED}) as srv:
                self.assertRaises((socket.error, httplib.HTTPException), download, srv.base)
            # Without a scheme the address is refused by urllib2 itself.
            self.assertRaises(ValueError, download, "127.0.0.1")

    def test_defaults_raise_for_an_address_without_scheme(self):
        for f in (kitLink.descargaDatosEnJSONDelServidor, store.descargaDatosDelServidor):
            with self.assertRaises(ValueError) as ctx:
                f()
            self.assertIn("unknown url type", str(ctx.exception))

    def test_errors_name_the_function(self):
        import traceback
        import sys
        for f in (kitLink.descargaDatosEnJSONDelServidor, store.descargaDatosDelServidor):
            try:
                f()
            except ValueError:
                entries = traceback.extract_tb(sys.exc_info()[2])
            names = [e[2] for e in entries]
            self.assertIn(f.__name__, names)

    def test_other_json_errors_give_an_empty_list_but_interrupts_pass(self):
        class Json(object):
            def __init__(self, error):
                self.error = error

            def loads(self, body):
                raise self.error

        fake = FakeUrllib2(lambda u: "[]", urllib2)
        for module, f in ((kitLink, kitLink.descargaDatosEnJSONDelServidor),
                          (store, store.descargaDatosDelServidor)):
            saved = module.urllib2, module.json
            module.urllib2 = fake
            try:
                module.json = Json(RuntimeError("x"))
                self.assertEqual(f("http://h", "d"), [])
                module.json = Json(KeyboardInterrupt())
                self.assertRaises(KeyboardInterrupt, f, "http://h", "d")
                del module.json
                self.assertEqual(f("http://h", "d"), [])
            finally:
                module.urllib2, module.json = saved


if __name__ == "__main__":
    unittest.main()
