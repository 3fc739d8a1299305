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

# Against every kind of server the calls fail (over the version bound the
# checks fail, and under the data bound a download reads a 50 MB text or 3.3
# million objects and refuses them for what their parsing would hold; the
# update checks ask over plain HTTP, which the servers that speak TLS do not
# speak), but for these.
OTHERS = {
    "sends a number of a million digits": LONG_NUMBER,
    # urllib2 decodes no content coding: what comes is not JSON.
    "sends a bomb under two gzip codings": NOT_JSON,
    "sends a bomb under deflate then gzip": NOT_JSON,
    "sends a body in a coding other than gzip and deflate": NOT_JSON,
}
# Kinds the CAE client's tests try, not these.
WITHOUT = ("sends a gzip bomb", "sends a deflate bomb")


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


add_kind_tests(FaultyServerTest, FAILED, OTHERS, WITHOUT)


if __name__ == "__main__":
    unittest.main()
