# -*- coding: utf-8 -*-
"""The CAE client against faulty and hostile servers, through the requests
stand-in: each call ends within the request time-out (plus a second) on its
usual road for a failed connection (the token functions' connection-failure
dictionary, `conexion`'s error box) or for a reply that is not JSON, and
holds no more than the reply bound plus 16 MB.  Each kind of server is tried
in a fresh interpreter with the time-out set to one second (five where the whole reply
must be read to be judged)."""
# memcheck: skip
import unittest
import zlib

from support.faultyserver import (CAE_SETUP, MB, FaultyServer, FaultyServerCase, _whole, add_kind_tests, run_calls,
                                  speaks_tls)

BOUND = 64 << 10  # replies of the CAE and OAuth2 servers

SETUP = CAE_SETUP + """
import wx
sl.usuarioConsulta, sl.passwordConsulta = "consulta", "clave"

def boxed(v):
    shown = len(wx.dialogs)
    wx.reset()
    return [repr(v)[:200], shown]
"""

CALLS = [
    ("getToken", 'token(sl.getToken("usuario", "clave"))'),
    ("compruebaToken", 'token(sl.compruebaToken("t0k"))'),
    ("getUserInfo", 'token(sl.getUserInfo("t0k"))'),
    ("conexion", 'boxed(sl.conexion({"a": "1"}, base + "x", {}, None))'),
    ("postCreacionActuacionCae", 'boxed(sl.postCreacionActuacionCae({"a": "1"}, "t0k"))'),
]

BOX = ["returned", ["None", 1]]
FAILED = {"token": ["returned", "connection failure"], "box": BOX}
# A redirect, never followed, whose body does not decode: the token functions
# let the client's ContentDecodingError pass.
NOT_DECODED = {"token": ["raised", "ContentDecodingError"], "box": BOX}

# Against every kind of server the calls fail (a number of a million digits
# is a megabyte: over the bound before any of it is parsed), but for these.
OTHERS = {
    "redirects with a body that says gzip, is not, and has no end": NOT_DECODED,
}


class FaultyServerTest(FaultyServerCase):
    def check_kind(self, kind, expected):
        results, timeout = self.calls_against(kind, SETUP, CALLS)
        for label, outcome, seconds, growth in results:
            where = "%s, %s" % (kind, label)
            want = expected["box" if label in ("conexion", "postCreacionActuacionCae") else "token"]
            self.assertEqual(outcome, want, where)
            self.assert_bounded(where, seconds, growth, timeout, BOUND, held=speaks_tls(kind))

    def test_a_charset_of_the_servers_choice(self):
        """The server names the codec that decodes the reply's text (the
        charset of its Content-Type): a codec that is not a text encoding, or
        one that fails in a way of its own, is a failed connection (a zlib
        text, under python -O, would inflate 60 KB into 60 MB); a charset the
        interpreter does not know is read as the client reads it."""
        env = self.client_env("drips the body", 1)[0]
        plain = '{"active": true}'
        inflating = zlib.compress('"' + " " * (60 * MB) + '"', 9)
        self.assertLess(len(inflating), BOUND)
        read = {"token": ["returned", repr({u"active": True})], "box": ["returned", [repr({u"active": True}), 0]]}
        # charset, body, run under python -O, what the calls give
        table = [
            ("zlib_codec", inflating, False, FAILED),
            ("zlib_codec", inflating, True, FAILED),
            ("zlib", plain, False, FAILED),
            ("base64", plain, False, FAILED),
            ("rot_13", plain, False, FAILED),
            ("hex", plain, False, FAILED),
            ("punycode", plain, False, FAILED),
            ("no-such-charset", plain, False, read),
        ]
        calls = [CALLS[1], CALLS[3]]
        for charset, body, optimized, expected in table:
            def answer(conn, stop, body=body, charset=charset):
                conn.sendall(_whole(body, ["Content-Type: application/json; charset=" + charset]))
            run_env = dict(env, PYTHONOPTIMIZE="1" if optimized else "")
            with FaultyServer(answer) as srv:
                results, output = run_calls(SETUP % {"base": srv.base}, calls, run_env, limit=5)
            self.assertIsNotNone(results, "%s: the calls did not end:\n%s" % (charset, output[-2000:]))
            for label, outcome, seconds, growth in results:
                where = (charset, optimized, label, outcome, seconds, growth)
                self.assertEqual(outcome, expected["box" if label == "conexion" else "token"], where)
                self.assertLess(seconds, 2, where)
                self.assertLess(growth, BOUND + 16 * MB, where)

    def test_a_reply_of_floats(self):
        """The reply's diagnostics (its text and parsed value printed) hold
        several copies of it after the request: a reply of a megabyte of
        floats (44 MB held when it was read) is a failed connection, and one
        of 60 KB, read, stays within the bound plus 16 MB too."""
        env = self.client_env("drips the body", 1)[0]
        calls = [CALLS[1], CALLS[3]]
        for count, read in ((209000, False), (12000, True)):
            body = "[" + ",".join(["1e15"] * count) + "]"

            def answer(conn, stop, body=body):
                conn.sendall(_whole(body, ["Content-Type: application/json"]))
            with FaultyServer(answer) as srv:
                results, output = run_calls(SETUP % {"base": srv.base}, calls, env, limit=5)
            self.assertIsNotNone(results, "%d bytes: the calls did not end:\n%s" % (len(body), output[-2000:]))
            for label, outcome, seconds, growth in results:
                where = (len(body), label, outcome, seconds, growth)
                failed = FAILED["box" if label == "conexion" else "token"]
                if read:
                    self.assertEqual(outcome[0], "returned", where)
                    self.assertNotEqual(outcome, failed, where)
                else:
                    self.assertEqual(outcome, failed, where)
                self.assertLess(growth, BOUND + 16 * MB, where)


add_kind_tests(FaultyServerTest, FAILED, OTHERS)


if __name__ == "__main__":
    unittest.main()
