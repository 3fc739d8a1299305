# -*- coding: utf-8 -*-
"""A stand-in for the modules' `urllib2` where no socket is wanted.  The
loopback servers of the network tests are in support.faultyserver."""
import mimetools
import StringIO


class FakeUrllib2(object):
    """Stands for the modules' `urllib2`: each urlopen(url, timeout) records
    the address and the time-out and answers from `reply(url)`, which returns
    a body or raises."""

    def __init__(self, reply, real):
        self.reply = reply
        self.urls = []
        self.timeouts = []
        self.URLError = real.URLError
        self.HTTPError = real.HTTPError

    def urlopen(self, url, timeout=None):
        self.urls.append(url)
        self.timeouts.append(timeout)
        body = self.reply(url)
        return _Reply(body)


class _Reply(object):
    """What urllib2 answers: the headers (the body's length) and the body,
    read whole or in pieces."""

    def __init__(self, body):
        self._file = StringIO.StringIO(body)
        self._headers = mimetools.Message(StringIO.StringIO("Content-Length: %d\r\n\r\n" % len(body)))

    def info(self):
        return self._headers

    def read(self, amt=-1):
        return self._file.read(amt)
