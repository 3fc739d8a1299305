# -*- coding: utf-8 -*-
"""The add-on's requests made in a fresh interpreter that also runs code of
the host around them (signal handlers, logging handlers, profilers, a client
of its own), against the loopback servers of support.faultyserver.

`PREAMBLE` is the start of such an interpreter's code: it loads one module of
each HTTP client (urllib2 for the JSON downloads, the host's `requests` for
the CAE server) and defines

  * `CALLS`: name -> function(base address) making one request there:
    "download" (recordKit's descargaDatosEnJSONDelServidor) and "token"
    (the CAE client's getToken, its server set to the address);
  * `outcome(call)`: ["returned", a short form of the value] (the token
    functions' connection-failure dictionary is "connection failure") or
    ["raised", the error's class name];
  * `report(value)`: writes `value` as JSON on the last line of the output.
  * `wait_for(condition, seconds=5)`: waits until condition() is true or the
    seconds have passed, and gives what it last returned.

`run_child(testcase, code, env, limit)` runs the code and gives back what it
reported; a child still running after `limit` seconds is killed and fails
the test, as does one that exits with an error.
"""
import json

from support.faultyserver import run_python

# The outcome of a token function that could not reach its server.
CONNECTION_FAILURE = ["returned", "connection failure"]

PREAMBLE = r"""
import json, sys, time
import Quillmar.librerias.recordKit_v124.serverLink as kit
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
sl.client_id, sl.client_secret = "id", "secreto"

def download(base):
    return kit.descargaDatosEnJSONDelServidor(base, "datos")

def token(base):
    sl.server = base + "/"
    return sl.getToken("usuario", "clave")

CALLS = {"download": download, "token": token}

def outcome(call):
    try:
        v = call()
    except Exception as e:
        return ["raised", type(e).__name__]
    if v == {"error_description": "Problema con la conexi\xf3n con el servidor"}:
        return ["returned", "connection failure"]
    return ["returned", repr(v)[:200]]

def report(value):
    sys.stdout.write("\n" + json.dumps(value) + "\n")
    sys.stdout.flush()

def wait_for(condition, seconds=5):
    end = time.time() + seconds
    while not condition() and time.time() < end:
        time.sleep(0.001)
    return condition()
"""


def run_child(testcase, code, env, limit):
    """Runs PREAMBLE + `code` in a new interpreter with `env` added to this
    process's environment; returns the value it reported."""
    out, err, killed, status = run_python(PREAMBLE + code, env, limit)
    output = (out + err)[-3000:]
    testcase.assertFalse(killed, "the interpreter still ran after %s seconds:\n%s" % (limit, output))
    testcase.assertEqual(status, 0, "the interpreter failed:\n%s" % output)
    lines = out.strip().splitlines()
    testcase.assertTrue(lines, "the interpreter reported nothing:\n%s" % output)
    return json.loads(lines[-1])
