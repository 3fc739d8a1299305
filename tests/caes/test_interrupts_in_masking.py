# -*- coding: utf-8 -*-
"""An interrupt while a CAE call gathers the forms of its credentials.

Every token call of the CAE client gathers the forms of the credentials it
masks out of what it prints and shows (json.dumps of each of them, among
others) before it sends anything, and conexion gathers them as it reports a
failure.  A KeyboardInterrupt raised inside one of those json.dumps, as a
signal handler raises it there (a SIGALRM handler of a host that bounds the
call, or SIGINT), ends the call at once: the caller gets that very
KeyboardInterrupt, once, and no other error or handler run comes after it;
no request is handed to the HTTP client, no line is printed, no box shown,
and nothing is left behind.

An error that leaves a token call is masked as it leaves: an interrupt
while its text is read for that (the text of an error class of the host's)
cannot be raised there, and the call raises it in place of that error, once.

The same whatever the host did with SIGINT: its default handler, ignored, a
handler of its own (which the interrupt raised here must never run: no
SIGINT was sent), or a real SIGINT whose handler raises KeyboardInterrupt.
"""
import json
import os
import signal
import time
import unittest

from caeskit import ServerTestCase, USER_TOKEN
import requests
import wx
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
from support.leakcheck import assert_no_leak


class Dumps(object):
    """json.dumps counting its calls; on the call it is armed for, `action`
    happens inside it before it does its work."""

    def __init__(self, real):
        self.real = real
        self.calls = 0
        self.at = None
        self.action = None

    def arm(self, at, action):
        self.calls = 0
        self.at = at
        self.action = action

    def __call__(self, *args, **kwargs):
        self.calls += 1
        if self.calls == self.at:
            self.at = None
            self.action()
        return self.real(*args, **kwargs)


# In place before any call masks anything: the masking keeps the json.dumps
# it finds at its first use.
DUMPS = Dumps(json.dumps)
json.dumps = DUMPS


class Sigint(object):
    """The host's SIGINT handlers: one that records its runs, one that also
    raises KeyboardInterrupt (kept, to be told from any other)."""

    def __init__(self):
        self.runs = 0
        self.raised = None

    def record(self, signum, frame):
        self.runs += 1

    def record_and_raise(self, signum, frame):
        self.runs += 1
        self.raised = KeyboardInterrupt("SIGINT")
        raise self.raised


# The host's SIGINT setting, and how the interrupt comes inside json.dumps:
# raised there by a handler (of SIGALRM, say: SIGINT itself is not sent),
# or a SIGINT sent to the process there, whose handler raises it.
ROWS = [
    ("default handler", lambda s: signal.default_int_handler, "raised"),
    ("SIGINT ignored", lambda s: signal.SIG_IGN, "raised"),
    ("a handler of the host's", lambda s: s.record, "raised"),
    ("a SIGINT sent", lambda s: s.record_and_raise, "sent"),
]

BEARER = "Bearer " + USER_TOKEN


class HostError(Exception):
    """An error of the host's that leaves a call (neither a connection
    failure nor a time-out); `on_text` happens as its text is first made."""

    def __init__(self, on_text):
        Exception.__init__(self)
        self.on_text = on_text

    def __unicode__(self):
        action, self.on_text = self.on_text, None
        if action:
            action()
        return u"error del host"


def grant():
    return requests.respuesta(u'{"access_token": "t0k3nConcedido"}', headers={"Content-Type": "application/json"})


def late_errors():
    """What comes out of a little Python code run after a call: an interrupt
    left to come later, or a handler run for one, shows here (the
    interpreter runs the signal handlers between its instructions)."""
    try:
        for _ in range(1000):
            pass
        time.sleep(0.01)
    except BaseException as e:  # whatever comes, interrupts first
        return [e]
    return []


class InterruptInMasking(ServerTestCase):

    def get_token(self):
        requests.reply(grant())
        return sl.getToken("usuario", USER_TOKEN)

    def refused_conexion(self):
        # A header the client refuses before it sends anything: the failure
        # is reported, its credentials masked.
        return sl.conexion({}, "http://127.0.0.1:9/x/", {"Authorization": BEARER + "\r\nX-Otra: 1"})

    def masking_calls(self, call):
        """How many times `call` runs json.dumps before it hands a request
        to the client (or in all, when it hands none), with no interrupt."""
        at_request = []
        requests.reset()
        requests.reply(lambda sent: (at_request.append(DUMPS.calls), grant())[1])
        DUMPS.arm(None, None)
        call()
        n = at_request[0] if at_request else DUMPS.calls
        requests.reset()
        wx.reset()
        del self.console.chunks[:]
        return n

    def interruption(self, how):
        def action():
            if how == "sent":
                os.kill(os.getpid(), signal.SIGINT)
            else:
                self.raised = KeyboardInterrupt("alarm")
                raise self.raised
        return action

    def interrupt_inside(self, at, how):
        DUMPS.arm(at, self.interruption(how))

    def each_setting(self, body):
        """body(label, how, sigint) under each SIGINT setting of ROWS."""
        for label, handler, how in ROWS:
            sigint = Sigint()
            previous = signal.signal(signal.SIGINT, handler(sigint))
            try:
                body(label, how, sigint)
            finally:
                signal.signal(signal.SIGINT, previous)

    def assert_interrupted_once(self, where, call, how, sigint):
        """`call` raises the KeyboardInterrupt that came inside it, and
        nothing comes after it: no other error, no run of a handler."""
        self.raised = None
        runs = sigint.runs
        with self.assertRaises(KeyboardInterrupt) as ctx:
            call()
        expected = sigint.raised if how == "sent" else self.raised
        self.assertIsNotNone(expected, where)
        self.assertIs(ctx.exception, expected, where)
        self.assertEqual(late_errors(), [], where)
        self.assertEqual(sigint.runs - runs, 1 if how == "sent" else 0, where)
        self.assertEqual(wx.dialogs, [], where)

    def calls(self):
        """Each call with the json.dumps calls to interrupt: its first
        (the first credential's first form) and the last before the request
        (or the last of the report)."""
        out = []
        for name, call in [("getToken", self.get_token), ("conexion", self.refused_conexion)]:
            n = self.masking_calls(call)
            self.assertGreater(n, 1, "%s: the masking runs json.dumps" % name)
            out.append((name, call, [1, n]))
        return out

    def test_the_interrupt_ends_the_call_once(self):
        calls = self.calls()

        def rows(label, how, sigint):
            for name, call, positions in calls:
                for at in positions:
                    where = "%s, %s, json.dumps call %d" % (label, name, at)
                    requests.reset()
                    wx.reset()
                    self.interrupt_inside(at, how)
                    self.assert_interrupted_once(where, call, how, sigint)
                    self.assertEqual(requests.calls, [], where)
                    self.assertEqual(self.console.lines(), [], where)
        self.each_setting(rows)

    def test_an_interrupt_while_a_leaving_error_is_masked(self):
        def row(label, how, sigint):
            requests.reset()
            error = HostError(self.interruption(how))
            requests.reply(error)
            self.assert_interrupted_once(label, lambda: sl.getToken("usuario", USER_TOKEN), how, sigint)
            self.assertIsNone(error.on_text, label)
            self.assertEqual(len(requests.calls), 1, label)
            # The address, printed before the request; nothing after it.
            self.assertEqual(len(self.console.lines()), 1, label)
            del self.console.chunks[:]
        self.each_setting(row)

    def test_nothing_is_left_behind(self):
        calls = self.calls()

        def rows(label, how, sigint):
            for name, call, positions in calls:
                def interrupted():
                    requests.reset()
                    wx.reset()
                    self.interrupt_inside(positions[-1], how)
                    call()
                assert_no_leak(self, interrupted, expect=KeyboardInterrupt)
        self.each_setting(rows)

if __name__ == "__main__":
    unittest.main()
