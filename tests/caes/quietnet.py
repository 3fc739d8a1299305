# -*- coding: utf-8 -*-
"""Importing this module makes the HTTP client's environment plain for the
tests of this process and of the interpreters it starts: no proxy variables
and no .netrc file (the client honours both, as the host's client does)."""
import os

for _var in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
             "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"):
    os.environ.pop(_var, None)
os.environ["NETRC"] = os.devnull
