# -*- coding: utf-8 -*-
"""The version checks and downloads against faulty and hostile servers: each
call ends within the request time-out (plus a second) on its usual road for a
failed request, for a refused reply or for a reply that is not JSON, and holds
no more than the reply bound plus 16 MB.  Each kind of server is tried in a fresh interpreter
with the time-out set to one second (five where the whole reply
must be read to be judged)."""
# memcheck: skip
import unittest

from support.faultyserver import MB, FaultyServerCase, add_kind_tests, speaks_tls

VERSION_BOUND = 1 * MB   # version answers
DATA_BOUND = 128 * MB    # data downloads

SETUP = """
import Quillmar.librerias.recordKit_v124.serverLink as kit
import Quillmar.serverLink as root
import Quillmar.librerias.interfazTrd_v3200.libreriaTRD5.materialsStore as store
host, base = %(host)r, %(base)r
"""

# label: (expression, the call's bound)
CALLS = [
    ("update check (kit)", 'kit.comprobarVersionActualComplemento(u"1", u"Q", host)', VERSION_BOUND),
    ("update check (root)", 'root.comprobarVersionActualComplemento(u"1", u"Q", host)', VERSION_BOUND),
    ("version current (kit)", 'kit.OnComprobarVersionActual(base, "f", "1")', VERSION_BOUND),
    ("version current (store)", 'store.OnComprobarVersionBDActual(base, "v", "f", "1")', VERSION_BOUND),
    ("download (kit)", 'kit.descargaDatosEnJSONDelServidor(base, "datos")', DATA_BOUND),
    ("download (store)", 'store.descargaDatosDelServidor(base, "f", "datos")', DATA_BOUND),
]

# What each function gives for a failed request.
FAILED = {"update": ["returned", [True, u""]], "version": ["returned", True], "download": "raised"}
# A number too long to convert: not JSON for the update check, not "True" for
# the version checks, a refused reply for the downloads.
LONG_NUMBER = {"update": ["returned", [True, u""]], "version": ["returned", False], "download": "raised"}
# A reply that is not JSON (nor "True").
NOT_JSON = {"update": ["returned", [True, u""]], "version": ["returned", False], "download": ["returned", []]}

# kind of server: what the calls give
TABLE = [
    ("drips the status line", FAILED),
    ("drips the headers", FAILED),
    ("drips the body", FAILED),
    ("answers 100 Continue for ever", FAILED),
    ("sends trailers for ever", FAILED),
    ("sends a body without end", FAILED),
    ("sends chunks without end", FAILED),
    ("declares a huge length", FAILED),
    # Over the version bound the checks fail; under the data bound a download
    # reads the reply and refuses it for what its parsing would hold.
    ("sends a 50 MB JSON text", FAILED),
    ("sends 3.3 million empty objects", FAILED),
    ("sends a number of a million digits", LONG_NUMBER),
    ("cuts the body short of its length", FAILED),
    ("ends a chunked body without its last chunk", FAILED),
    ("redirects with a body without end", FAILED),
    ("redirects with a body that says gzip, is not, and has no end", FAILED),
    # urllib2 decodes no content coding: what comes is not JSON.
    ("sends a bomb under two gzip codings", NOT_JSON),
    ("sends a bomb under deflate then gzip", NOT_JSON),
    ("cuts the body short, its transfer coding xchunked", FAILED),
    ("cuts the body short, its transfer codings gzip, chunked", FAILED),
    ("cuts the body short, its transfer coding chunked on a folded line", FAILED),
    ("cuts its status line short", FAILED),
    ("cuts its headers short", FAILED),
    ("sends a body in a coding other than gzip and deflate", NOT_JSON),
    ("sends a chunk-size line without end", FAILED),
    ("sends a trailer line without end", FAILED),
    # The update checks ask over plain HTTP, which such a server does not speak.
    ("speaks TLS one byte at a time in its handshake", FAILED),
    ("speaks TLS one byte at a time in its reply", FAILED),
]


class FaultyServerTest(FaultyServerCase):
    def check_kind(self, kind, expected):
        results, timeout = self.calls_against(kind, SETUP, [(label, expr) for label, expr, _ in CALLS])
        bounds = dict((label, bound) for label, _, bound in CALLS)
        # The update checks ask over plain HTTP: only the calls given the
        # base address reach a server that speaks TLS.
        over_tls = set(label for label, expr, _ in CALLS if speaks_tls(kind) and "base" in expr)
        for label, outcome, seconds, growth in results:
            want = expected[label.split()[0]]
            where = "%s, %s" % (kind, label)
            if want == "raised":
                self.assertEqual(outcome[0], "raised", (where, outcome))
            else:
                self.assertEqual(outcome, want, where)
            self.assert_bounded(where, seconds, growth, timeout, bounds[label], held=label in over_tls)


add_kind_tests(FaultyServerTest, TABLE)


if __name__ == "__main__":
    unittest.main()
