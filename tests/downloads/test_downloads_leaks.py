# -*- coding: utf-8 -*-
"""Leak checks of the update check, the version-current checks and the JSON
downloads on their success and failure paths."""
import logging
import unittest
import urllib2
from cStringIO import StringIO

from fakeurllib2 import FakeUrllib2
from support.faultyserver import LoopServer
from support.leakcheck import assert_no_leak

from Quillmar.librerias.recordKit_v124 import serverLink as kitLink
from Quillmar import serverLink as rootLink
from Quillmar.librerias.interfazTrd_v3200.libreriaTRD5 import materialsStore as store

UPDATE_REPLY = '{"esVersionActual": false, "urlVersionActual": "http://h/nueva.zip"}'


class Counting(logging.Handler):
    def __init__(self):
        logging.Handler.__init__(self)
        self.count = 0

    def emit(self, record):
        self.count += 1


def replying(body):
    return lambda url: body


def failing(url):
    raise urllib2.URLError("sin servidor")


def http_error(url):
    raise urllib2.HTTPError(url, 500, "error", {}, None)


class Unkept(list):
    """A record that keeps nothing: the stand-ins' records would otherwise
    grow with every call the leak check makes."""

    def append(self, item):
        pass


class HttpReply(object):
    """A urllib2 reply over HTTP: headers (info()) and a body read in pieces."""

    def __init__(self, body, length):
        self.fp = StringIO(body)
        self.headers = {"content-length": length}

    def info(self):
        return self

    def getheader(self, name, default=None):
        return self.headers.get(name.lower(), default)

    def read(self, n=-1):
        return self.fp.read(n)


class HttpFake(FakeUrllib2):
    def urlopen(self, url, timeout=None):
        return self.reply(url)


def http(body, length):
    return lambda url: HttpReply(body, length)


class LeaksTest(unittest.TestCase):
    def setUp(self):
        self.handler = Counting()
        root = logging.getLogger()
        self.saved_handlers = root.handlers[:]
        root.handlers[:] = [self.handler]
        self.saved = [(m, m.urllib2) for m in (kitLink, rootLink, store)]
        self.fake = FakeUrllib2(replying("[]"), urllib2)
        self.fake.urls = Unkept()
        self.fake.timeouts = Unkept()
        for m, _ in self.saved:
            m.urllib2 = self.fake

    def tearDown(self):
        for m, u in self.saved:
            m.urllib2 = u
        logging.getLogger().handlers[:] = self.saved_handlers

    def run_case(self, fn, reply, expect=None, watch=()):
        self.fake.reply = reply
        del self.fake.urls[:]
        assert_no_leak(self, fn, watch=watch, expect=expect)
        del self.fake.urls[:]

    def test_update_check(self):
        version, name, server = u"1.0", "Quillmar", "h"
        for module in (kitLink, rootLink):
            f = module.comprobarVersionActualComplemento
            self.run_case(lambda: f(version, name, server), replying(UPDATE_REPLY),
                          watch=(version, name, server))
            for reply in (replying("[1]"), replying("no json"), replying('{"esVersionActual": 1}'), failing,
                          http_error):
                self.run_case(lambda: f(version, name, server), reply, watch=(version, name, server))
            self.assertTrue(self.handler.count > 0)

            class NoText(object):
                def __str__(self):
                    raise RuntimeError("x")
            bad = NoText()
            self.run_case(lambda: f(bad, name, server), replying(UPDATE_REPLY), expect=RuntimeError,
                          watch=(bad,))

    def test_update_check_errors_that_pass(self):
        version, name, server = u"1.0", "Quillmar", "h"

        def stop(url):
            raise KeyboardInterrupt()

        class BrokenLogging(object):
            def warning(self, *args, **kwargs):
                raise IOError("registro lleno")

        for module in (kitLink, rootLink):
            f = module.comprobarVersionActualComplemento
            self.run_case(lambda: f(version, name, server), stop, expect=KeyboardInterrupt,
                          watch=(version, name, server))
            saved = module.logging
            module.logging = BrokenLogging()
            try:
                self.run_case(lambda: f(version, name, server), replying("no json"), expect=IOError,
                              watch=(version, name, server))
            finally:
                module.logging = saved

    def test_version_current_checks(self):
        server, fab, version = "http://h", u"fab", "2"
        checks = [lambda: kitLink.OnComprobarVersionActual(server, fab, version),
                  lambda: store.OnComprobarVersionBDActual(server, "v", fab, version)]
        for check in checks:
            for reply in (replying("True"), replying("False"), failing, http_error):
                self.run_case(check, reply, watch=(server, fab, version))
        self.run_case(lambda: kitLink.OnComprobarVersionActual(server, fab, version, 4), replying("True"),
                      expect=TypeError, watch=(server,))

    def test_downloads(self):
        server, fab, path = "http://h", "fab", u"materiales"
        downloads = [lambda: kitLink.descargaDatosEnJSONDelServidor(server, path),
                     lambda: store.descargaDatosDelServidor(server, fab, path),
                     lambda: store.descargaDatosDelServidor(server, None, path)]
        for download in downloads:
            for reply in (replying('[{"a": [1, 2.5, "x"]}]'), replying("{}"), replying("no json")):
                self.run_case(download, reply, watch=(server, fab, path))
            self.run_case(download, failing, expect=urllib2.URLError, watch=(server, fab, path))
            self.run_case(download, http_error, expect=urllib2.HTTPError, watch=(server, fab, path))

    def test_refused_replies(self):
        self.fake = HttpFake(None, urllib2)
        for m, _ in self.saved:
            m.urllib2 = self.fake
        server, path = "http://h", "datos"
        download = lambda: kitLink.descargaDatosEnJSONDelServidor(server, path)
        check = lambda: kitLink.OnComprobarVersionActual(server, "f", "1")
        for reply in (http("[1, 2, 3]", "100"), http("[1]", "no"), http("[1]", str(1 << 30))):
            self.run_case(download, reply, expect=urllib2.URLError, watch=(server, path))
            self.run_case(check, reply, watch=(server,))
        self.run_case(download, http("[%s]" % ("7" * 4301), None), expect=urllib2.URLError, watch=(server, path))
        self.run_case(download, http("[1, 2]", "6"), watch=(server, path))

    def test_real_requests(self):
        for m, u in self.saved:
            m.urllib2 = u
        with LoopServer({"/datos": (200, "[1, 2]"), "/esLaVersionActual/f/1": (200, "True")}) as srv:
            srv.paths = Unkept()
            assert_no_leak(self, lambda: kitLink.descargaDatosEnJSONDelServidor(srv.base, "datos"),
                           rounds=200)
            assert_no_leak(self, lambda: kitLink.OnComprobarVersionActual(srv.base, "f", "1"), rounds=200)
            assert_no_leak(self, lambda: store.descargaDatosDelServidor(srv.base, "", "falta"),
                           expect=urllib2.HTTPError, rounds=200)


if __name__ == "__main__":
    unittest.main()
