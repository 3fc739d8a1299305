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
import os
import shutil
import tempfile
import unittest

from support.hostcalls import CONNECTION_FAILURE, run_child

TIMEOUT = 1

SERVERS = r"""
import BaseHTTPServer, SocketServer, gc, httplib, logging, logging.handlers, socket, threading

class Answers(SocketServer.ThreadingMixIn, BaseHTTPServer.HTTPServer):
    daemon_threads = True

class Reply(BaseHTTPServer.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def answer(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else ""
        self.server.seen.append((self.command, self.path, body))
        if self.path.startswith("/redirige"):
            self.send_response(302)
            self.send_header("Location", "/otra")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/gotea"):
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            for _ in range(40):
                time.sleep(0.1)
                try:
                    self.wfile.write(" ")
                    self.wfile.flush()
                except socket.error:
                    return
            return
        data = '{"access_token": "ficha", "valor": [1, 2, 3]}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    do_GET = do_POST = answer
    def log_message(self, *args):
        pass

def serve():
    srv = Answers(("127.0.0.1", 0), Reply)
    srv.seen = []
    t = threading.Thread(target=srv.serve_forever)
    t.daemon = True
    t.start()
    return srv, "http://127.0.0.1:%d" % srv.server_address[1]

class Listener(object):
    # What a SocketHandler sends, gathered.
    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(5)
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

def wait_for(test, seconds=5):
    end = time.time() + seconds
    while not test() and time.time() < end:
        time.sleep(0.02)
    return test()
"""

LOGGING = SERVERS + r"""
server, base = serve()
http_logs, http_logs_base = serve()
listener = Listener()
root = logging.getLogger()
root.setLevel(logging.DEBUG)
http_handler = logging.handlers.HTTPHandler(http_logs_base[len("http://"):], "/registro")
socket_handler = logging.handlers.SocketHandler("127.0.0.1", listener.sock.getsockname()[1])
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
    del http_logs.seen[:]
    got = outcome(calls[name])
    records = wait_for(lambda: any("Starting+new" in p for _, p, _ in http_logs.seen), 3)
    results[name] = [got, records]
logging.info("after the calls")
arrived = wait_for(lambda: "after the calls" in listener.received())
report({"results": results, "socket": [before, socket_handler.sock.gettimeout(), arrived,
                                       "Starting new HTTP connection" in listener.received()]})
"""

FINALIZER = SERVERS + r"""
server, base = serve()
logs, logs_base = serve()
host = httplib.HTTPConnection("127.0.0.1", logs.server_address[1])
host.request("GET", "/hola")
host.getresponse().read()
before = host.sock.gettimeout()
sent = [0]

class Goodbye(object):
    def __del__(self):
        host.request("GET", "/adios")
        host.getresponse().read()
        sent[0] += 1

results = {}
for name, call in [("token", token), ("download", download)]:
    sent[0] = 0
    ring = []
    ring.append(ring)
    ring.append(Goodbye())  # freed only by the collector: during the request
    del ring
    gc.collect()
    gc.disable()
    ring = []
    ring.append(ring)
    ring.append(Goodbye())
    del ring
    gc.set_threshold(20)
    gc.enable()
    start = time.time()
    got = outcome(lambda: call(base + "/gotea"))
    seconds = time.time() - start
    gc.set_threshold(700)
    gc.collect()
    try:
        host.request("GET", "/sigue")
        still = host.getresponse().read() != ""
    except (socket.error, httplib.HTTPException) as e:
        still = "broken: %s" % e
    results[name] = [got, seconds, sent[0], before, host.sock.gettimeout() if host.sock else "closed", still]
report(results)
"""


class HostRequestsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        path = os.path.join(self.tmp, "ajustes.ini")
        with open(path, "wb") as f:
            f.write("[red]\ntimeout = %d\n" % TIMEOUT)
        self.env = {"QUILLMAR_SETTINGS": path}

    def test_logging_handlers_send_during_the_calls(self):
        got = run_child(self, LOGGING, self.env, limit=60)
        results = got["results"]
        for name in ("token", "check", "conexion"):
            outcome, records = results[name]
            self.assertEqual(outcome[0], "returned", (name, outcome))
            self.assertNotEqual(outcome, CONNECTION_FAILURE, name)
            self.assertIsNot(outcome[1], "None", (name, "conexion failed"))
            self.assertTrue(records, (name, "the client's log records did not reach the HTTPHandler"))
        self.assertIn("ficha", results["token"][0][1])
        self.assertEqual(results["download"][0], ["returned", "{u'access_token': u'ficha', u'valor': [1, 2, 3]}"])
        # The call's own redirect is still refused, the host's records still sent.
        self.assertEqual(results["redirected token"][0], CONNECTION_FAILURE)
        self.assertTrue(results["redirected token"][1])
        before, after, arrived, client_records = got["socket"]
        self.assertEqual(before, after, "the SocketHandler's socket has another time-out now")
        self.assertTrue(arrived, "the SocketHandler's socket no longer carries data")
        self.assertTrue(client_records, "the client's log records did not reach the SocketHandler")

    def test_a_finalizer_sends_on_the_hosts_connection_during_the_calls(self):
        results = run_child(self, FINALIZER, self.env, limit=60)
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
