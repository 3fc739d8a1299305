# -*- coding: utf-8 -*-
"""A request of the add-on and the profile functions of the host:

  * "set during": the host sets a profile function of its own from a signal
    handler 0.15 s into the request: it is the one set afterwards, and the
    request still ends within its time-out (plus a second);
  * "set before": a profiler the host set before the call sees the
    request's events while it runs (calls of httplib's functions, the
    socket methods the client calls) and is still set afterwards;
  * "none": no profile function before the call, none after.

Each against a server that answers at once, and against servers that drip
their reply over plain HTTP and over TLS, with the time-out set to one
second; both HTTP clients are tried: urllib2 (a JSON download) and the
host's `requests` (the CAE client's getToken)."""
# memcheck: skip
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, _whole
from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1

CHILD = r"""
import signal, socket, _socket
try:
    import _ssl
    TLS = (_ssl._SSLSocket,)
except (ImportError, AttributeError):
    TLS = ()

class Profiler(object):
    # What a profiler of the host sees: the httplib functions called, and
    # the methods of sockets (and TLS sockets) called.
    def __init__(self):
        self.httplib = set()
        self.sockets = set()
    def __call__(self, frame, event, arg):
        if event == "call" and frame.f_code.co_filename.endswith("httplib.py"):
            self.httplib.add(frame.f_code.co_name)
        elif event == "c_call" and isinstance(getattr(arg, "__self__", None), (_socket.socket,) + TLS):
            self.sockets.add(arg.__name__)

def state(profiler, hosts):
    now = sys.getprofile()
    if now is None:
        return "none"
    for name, f in hosts.items():
        if now is f:
            return name
    return "another: %%r" %% (now,)

class Overrun(BaseException):
    pass

def overrun(*args):
    raise Overrun()

def set_during(*args):
    sys.setprofile(during)
    # From now on the alarm stops a call that runs too long.
    signal.signal(signal.SIGALRM, overrun)
    signal.setitimer(signal.ITIMER_REAL, %(limit)r)

results = []
for name, call in sorted(CALLS.items()):
    for mode in %(modes)r:
        profiler = Profiler()
        during = Profiler()
        if mode == "set during":
            signal.signal(signal.SIGALRM, set_during)
            signal.setitimer(signal.ITIMER_REAL, 0.15)
        else:
            signal.signal(signal.SIGALRM, overrun)
            signal.setitimer(signal.ITIMER_REAL, %(limit)r)
        if mode == "set before":
            sys.setprofile(profiler)
        start = time.time()
        try:
            got = outcome(lambda: call(%(base)r))
        except Overrun:
            got = ["overran"]
        seconds = time.time() - start
        signal.setitimer(signal.ITIMER_REAL, 0)
        after = state(profiler, {"the profiler": profiler, "the host's new one": during})
        sys.setprofile(None)
        seen = profiler if mode == "set before" else during
        results.append([name, mode, got, seconds, after, sorted(seen.httplib), sorted(seen.sockets)])
report(results)
"""

ANSWERS = lambda c, s: c.sendall(_whole('{"access_token": "t0k"}'))
ANSWERED = {"download": ["returned", "{u'access_token': u't0k'}"], "token": ["returned", "u't0k'"]}
AFTER = {"none": "none", "set before": "the profiler", "set during": "the host's new one"}


def as_expected(kind, name, got):
    """Whether a call gave what it gives with such a server: the reply, or
    its failure (a download raises)."""
    if kind == "answers at once":
        return got == ANSWERED[name]
    return got == CONNECTION_FAILURE if name == "token" else got[0] == "raised"


class ProfileFunctionTest(FaultyServerCase):
    def run_modes(self, kind, modes):
        env, certificate = self.client_env(kind, TIMEOUT)
        with FaultyServer(ANSWERS if kind == "answers at once" else kind, certificate=certificate) as srv:
            results = run_child(self, CHILD % {"modes": modes, "base": srv.base, "limit": float(TIMEOUT + 4)}, env,
                                limit=60)
        self.assertEqual(len(results), 2 * len(modes))
        # Every fault of every call is listed.
        faults = []
        for name, mode, got, seconds, after, httplib, sockets in results:
            where = "%s, %s, %s: " % (kind, name, mode)
            if after != AFTER[mode]:
                faults.append(where + "the profile function afterwards is %s" % after)
            if seconds >= TIMEOUT + 1:
                faults.append(where + "ran %.1f s" % seconds)
            if not as_expected(kind, name, got):
                faults.append(where + "gave %r" % (got,))
            if mode == "set before":
                # The request went through httplib and its socket, and the
                # host's profiler saw both.
                missing = [s for s in ("putrequest", "send", "getresponse") if s not in httplib]
                socket_calls = ("connect", "recv") if kind == "answers at once" else ("connect",)
                missing += [s for s in socket_calls if s not in sockets]
                if missing:
                    faults.append(where + "the profiler saw no %s (httplib: %s; sockets: %s)"
                                  % (", ".join(missing), httplib, sockets))
        self.assertEqual(faults, [], "\n".join(faults))

    def test_a_server_that_answers_at_once(self):
        self.run_modes("answers at once", ["none", "set before"])

    def test_a_server_that_drips_its_body(self):
        self.run_modes("drips the body", ["none", "set before", "set during"])

    def test_a_server_that_drips_its_reply_over_TLS(self):
        self.run_modes("speaks TLS one byte at a time in its reply", ["none", "set before", "set during"])


if __name__ == "__main__":
    unittest.main()
