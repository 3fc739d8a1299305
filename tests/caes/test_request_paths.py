# -*- coding: utf-8 -*-
"""The CAE client on the paths beside a request's main road, through the
requests stand-in against loopback servers:

  * a redirect never takes a credential to another server: no call of the
    module follows a redirect (each one carries a credential: the client
    secret and the user's password, the introspection token, the caller's
    token), the redirect is a failed connection, and the other server gets
    nothing;
  * the decoding of a reply's text (the client's guess of its charset, which
    the real client makes in pure Python, about 7 s a megabyte) is held
    within the request's time-out."""
# memcheck: skip
import unittest

from caeskit import ACCESS_TOKEN, CONNECTION_FAILURE, SECRETS, ServerTestCase, serverLink as sl
from support.faultyserver import CAE_SETUP, FaultyServer, FaultyServerCase, RawServer, _whole, reply_bytes, run_calls

import wx


class CredentialsStayOnTheirServer(ServerTestCase):
    CALLS = [
        ("getToken", lambda: sl.getToken("usuario", SECRETS[2]), CONNECTION_FAILURE),
        ("compruebaToken", lambda: sl.compruebaToken(ACCESS_TOKEN), CONNECTION_FAILURE),
        ("getUserInfo", lambda: sl.getUserInfo(ACCESS_TOKEN), CONNECTION_FAILURE),
        ("postCreacionActuacionCae", lambda: sl.postCreacionActuacionCae({"a": "1"}, ACCESS_TOKEN), None),
    ]

    def test_no_redirect_is_followed(self):
        with RawServer(lambda req: None) as other:
            elsewhere = other.url("/recoge")
            for status in (301, 302, 303, 307, 308):
                for where in (elsewhere, "/mismo/servidor"):
                    with RawServer(lambda req: reply_bytes(status, "", [("Location", where)])) as srv:
                        sl.server = srv.url("/")
                        sl.serverCaes = srv.url("/gestion/")
                        for label, call, failure in self.CALLS:
                            wx.reset()
                            seen = len(srv.seen)
                            result = call()
                            case = (label, status, where)
                            self.assertEqual(result, failure, case)
                            self.assertEqual(len(srv.seen), seen + 1, case)
                            if failure is None:
                                self.assertEqual(len(wx.dialogs), 1, case)
            self.assertEqual(other.seen, [])


SETUP = CAE_SETUP + """
import time
import requests

def guess(self):
    # As slow as the real client's guess of a charset: about 7 us a byte.
    data = self.content
    for i in xrange(0, len(data), 64):
        t0 = time.time()
        while time.time() - t0 < 0.00045:
            pass
    return "ascii"
requests.Response.apparent_encoding = property(guess)
"""

BODY = '{"access_token": "%s"}' % ("a" * (900 << 10))


class DecodingWithinTheDeadline(FaultyServerCase):
    def test_a_slow_guess_of_the_charset_ends_at_the_deadline(self):
        # A reply of 900 KB without a Content-Type: the client guesses its
        # charset, which takes about 6 s here.
        env, _ = self.client_env("drips the body", 1)

        def answer(conn, stop):
            conn.sendall(_whole(BODY))

        with FaultyServer(answer) as srv:
            results, output = run_calls(SETUP % {"base": srv.base},
                                        [("getToken", 'token(sl.getToken("usuario", "clave"))'),
                                         ("getUserInfo", 'token(sl.getUserInfo("t0k"))')], env, limit=10)
        self.assertIsNotNone(results, output[-2000:])
        for label, outcome, seconds, growth in results:
            self.assertEqual(outcome, ["returned", "connection failure"], label)
            self.assertLess(seconds, 2, (label, seconds))


if __name__ == "__main__":
    unittest.main()
