# -*- coding: utf-8 -*-
"""Importing this module makes the HTTP clients' environment plain for the
tests of this process and of the interpreters it starts: no proxy variables
(urllib2 and the requests stand-in would send loopback requests through
them) and no .netrc file (the requests stand-in honours it, as the host's
client does)."""
import os

for _var in ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy",
             "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY"):
    os.environ.pop(_var, None)
os.environ["NETRC"] = os.devnull
