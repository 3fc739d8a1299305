# -*- coding: utf-8 -*-
"""HTTP requests that the host's own code makes on the request's thread while
a call of the add-on runs are the host's, not the call's.

The host's root logger is at DEBUG with a logging.handlers.HTTPHandler (each
record sent as an HTTP request on the thread that logs) and a SocketHandler
(one TCP connection kept open), both to collectors of the test.  The client
logs its new connections and replies at DEBUG, as the real one does, so the
handlers send while the call's request is under way.  The CAE calls
(getToken, compruebaToken, conexion) and a JSON download must succeed as the
plain clients do, the records must arrive, and the SocketHandler's socket
keeps its time-out and still carries data.  The call's own request keeps its
bounds: a CAE server that redirects is still a failed connection.

A finalizer (__del__, run by the garbage collector in the middle of the
request) that sends on a keep-alive connection of the host is the host's too:
when the call runs out of time against a server that drips its reply, the
call fails on its time-out as usual and the host's connection is neither shut
down nor left with another time-out."""
# memcheck: skip
import unittest

from support.faultyserver import FaultyServer, FaultyServerCase, LoopServer, RawServer, json_reply, reply_bytes
from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1

SINK = r"""
import gc, httplib, logging, logging.handlers, socket, threading

class Sink(object):
    # A TCP peer of the host's that gathers what it is sent (a SocketHandler's
    # records, a finalizer's lines).
    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(5)
        self.port = self.sock.getsockname()[1]
        self.data = []
        t = threading.Thread(target=self.run)
        t.daemon = True
        t.start()
    def run(self):
        while True:
            conn, _ = self.sock.accept()
            def take(conn=conn):
                while True:
                    piece = conn.recv(65536)
                    if not piece:
                        return
                    self.data.append(piece)
            t = threading.Thread(target=take)
            t.daemon = True
            t.start()
    def received(self):
        return "".join(self.data)
"""

LOGGING = SINK + r"""
base, records_at = %(base)r, %(records)r
sink = Sink()
root = logging.getLogger()
root.setLevel(logging.DEBUG)
http_handler = logging.handlers.HTTPHandler(records_at[len("http://"):], "/registro")
socket_handler = logging.handlers.SocketHandler("127.0.0.1", sink.port)
root.handlers[:] = [http_handler, socket_handler]
logging.info("before the calls")  # opens the SocketHandler's connection
wait_for(lambda: socket_handler.sock is not None)
before = socket_handler.sock.gettimeout()

def check():
    sl.server = base + "/"
    sl.tokenIntrospeccion = base + "/introspect/"
    return sl.compruebaToken("ficha")

calls = {
    "token": lambda: token(base),
    "check": check,
    "conexion": lambda: sl.conexion({"a": 1}, base + "/api/", {"Authorization": "Bearer ficha"}),
    "download": lambda: download(base),
    "redirected token": lambda: token(base + "/redirige"),
}
results = {}
for name in sorted(calls):
    logging.info("call " + name)
    results[name] = outcome(calls[name])
logging.info("after the calls")
arrived = wait_for(lambda: "after the calls" in sink.received())
report({"results": results, "socket": [before, socket_handler.sock.gettimeout(), arrived,
                                       "Starting new HTTP connection" in sink.received()]})
"""

FINALIZER = SINK + r"""
sink = Sink()
host = httplib.HTTPConnection("127.0.0.1", sink.port)
host.connect()
before = host.sock.gettimeout()
sent = [0]

class Goodbye(object):
    def __del__(self):
        host.send("adios\n")  # through the connection's send, as a request's data goes
        sent[0] += 1

results = {}
for name, call in [("token", token), ("download", download)]:
    sent[0] = 0
    gc.collect()
    gc.disable()
    ring = []
    ring.append(ring)
    ring.append(Goodbye())  # freed only by the collector: during the request
    del ring
    gc.set_threshold(20)
    gc.enable()
    start = time.time()
    got = outcome(lambda: call(%(base)r))
    seconds = time.time() - start
    gc.set_threshold(700)
    gc.collect()
    try:
        host.send("sigue " + name + "\n")
        still = wait_for(lambda: ("sigue " + name) in sink.received())
    except (socket.error, httplib.HTTPException) as e:
        still = "broken: %%s" %% e
    results[name] = [got, seconds, sent[0], before, host.sock.gettimeout(), still]
report(results)
"""


def answer(request):
    """The CAE and data server: one JSON object for every address, but a
    redirect under /redirige."""
    if request.target.startswith("/redirige"):
        return reply_bytes(302, "", [("Location", "/otra")], "Found")
    return json_reply({"access_token": "ficha", "valor": [1, 2, 3]})


class HostRequestsTest(FaultyServerCase):
    def test_logging_handlers_send_during_the_calls(self):
        env, _ = self.client_env("drips the body", TIMEOUT)
        with RawServer(answer, seconds=60) as server, LoopServer(default=(200, ""), seconds=60) as records:
            got = run_child(self, LOGGING % {"base": server.base, "records": records.base}, env, limit=60)
            logged = list(records.paths)
        results = got["results"]
        for name in ("token", "check", "conexion"):
            self.assertEqual(results[name][0], "returned", (name, results[name]))
            self.assertNotEqual(results[name], CONNECTION_FAILURE, name)
            self.assertNotEqual(results[name][1], "None", (name, "conexion failed"))
        self.assertIn("ficha", results["token"][1])
        self.assertEqual(results["download"], ["returned", "{u'access_token': u'ficha', u'valor': [1, 2, 3]}"])
        # The call's own redirect is still refused.
        self.assertEqual(results["redirected token"], CONNECTION_FAILURE)
        # Every call's records reached the HTTPHandler's server, the client's own among them.
        starting = [p for p in logged if "Starting+new" in p]
        self.assertGreaterEqual(len(starting), 4, logged)
        self.assertTrue(any("after+the+calls" in p for p in logged), logged)
        before, after, arrived, client_records = got["socket"]
        self.assertEqual(before, after, "the SocketHandler's socket has another time-out now")
        self.assertTrue(arrived, "the SocketHandler's socket no longer carries data")
        self.assertTrue(client_records, "the client's log records did not reach the SocketHandler")

    def test_a_finalizer_sends_on_the_hosts_connection_during_the_calls(self):
        env, _ = self.client_env("drips the body", TIMEOUT)
        with FaultyServer("drips the body") as srv:
            results = run_child(self, FINALIZER % {"base": srv.base}, env, limit=60)
        for name, (outcome, seconds, sent, before, after, still) in sorted(results.items()):
            if name == "token":
                self.assertEqual(outcome, CONNECTION_FAILURE, name)
            else:
                self.assertEqual(outcome[0], "raised", (name, outcome))
            self.assertLess(seconds, TIMEOUT + 1, (name, seconds))
            self.assertGreaterEqual(sent, 1, (name, "the finalizer did not run during the request"))
            self.assertEqual(before, after, (name, "the host's connection has another time-out now"))
            self.assertIs(still, True, (name, "the host's connection was shut down", still))


if __name__ == "__main__":
    unittest.main()
