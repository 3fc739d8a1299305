# -*- coding: utf-8 -*-
"""The HTTP client stand-in against a loopback server: on every point the
add-on's modules depend on it must do what the host's client (requests 2.27)
does, and it records what went on the wire."""
# memcheck: skip   (pure Python: the stand-in runs no module code)
import os
import shutil
import ssl
import tempfile
import threading
import time
import unittest
import zlib

import collections

import requests
import requests.exceptions as rx
from requests.structures import CaseInsensitiveDict

from support import faultyserver
from support.faultyserver import FaultyServer, RawServer, make_certificate, reply_bytes

PROXY_VARS = ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
              "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "NETRC",
              "REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE")


def ok_json(req):
    return reply_bytes(200, '{"ok": true}', [("Content-Type", "application/json")])


class StandInTestCase(unittest.TestCase):
    def setUp(self):
        requests.reset()
        self.saved_env = dict((k, os.environ.get(k)) for k in PROXY_VARS)
        for k in PROXY_VARS:
            os.environ.pop(k, None)
        self.tmp = tempfile.mkdtemp()
        os.environ["NETRC"] = os.path.join(self.tmp, "no-netrc")   # none unless a test writes it

    def tearDown(self):
        for k, v in self.saved_env.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        shutil.rmtree(self.tmp)
        requests.reset()


class TimeOutTest(StandInTestCase):
    def test_without_time_out_the_client_waits(self):
        with RawServer(lambda req: None) as srv:
            outcome = []

            def call():
                try:
                    requests.post(srv.url("/x"), data={"a": "1"})
                    outcome.append("answered")
                except Exception as e:
                    outcome.append(e)
            t = threading.Thread(target=call)
            t.daemon = True
            t.start()
            t.join(1.5)
            self.assertTrue(t.is_alive(), "gave up without a time-out: %r" % outcome)
        t.join(10)   # the server closed the connection
        self.assertEqual(len(outcome), 1)
        self.assertIsInstance(outcome[0], rx.ConnectionError)

    def test_read_time_out(self):
        with RawServer(lambda req: None) as srv:
            for timeout in (1, 1.0, (5, 1)):
                start = time.time()
                with self.assertRaises(rx.ReadTimeout) as cm:
                    requests.post(srv.url("/x"), data={"a": "1"}, timeout=timeout)
                self.assertLess(time.time() - start, 4)
                self.assertIsInstance(cm.exception, rx.Timeout)
                self.assertNotIsInstance(cm.exception, rx.ConnectionError)
                self.assertIn("Read timed out", str(cm.exception))

    def test_exception_classes(self):
        self.assertTrue(issubclass(rx.ConnectTimeout, rx.ConnectionError))
        self.assertTrue(issubclass(rx.ConnectTimeout, rx.Timeout))
        self.assertFalse(issubclass(rx.ReadTimeout, rx.ConnectionError))
        self.assertTrue(issubclass(rx.ProxyError, rx.ConnectionError))
        self.assertTrue(issubclass(rx.SSLError, rx.ConnectionError))
        self.assertTrue(issubclass(rx.InvalidHeader, ValueError))


def gzipped(data, wbits=16 + zlib.MAX_WBITS):
    z = zlib.compressobj(9, zlib.DEFLATED, wbits)
    return z.compress(data) + z.flush()


class BodyReadingTest(StandInTestCase):
    """Bodies as requests 2.27 (over urllib3 1.26) reads them."""

    CHUNKED = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"

    def fetch(self, raw, **options):
        with RawServer(lambda req: raw) as srv:
            return requests.get(srv.url("/b"), **options)

    def test_decoded_de_chunked_and_counted_off_the_wire(self):
        text = "hola mundo " * 300
        zipped = gzipped(text)
        cases = [
            ("gzip", reply_bytes(200, zipped, [("Content-Encoding", "gzip")]), text, len(zipped)),
            ("x-gzip", reply_bytes(200, zipped, [("Content-Encoding", "x-gzip")]), text, len(zipped)),
            ("two gzip members", reply_bytes(200, zipped + gzipped("fin"), [("Content-Encoding", "gzip")]),
             text + "fin", len(zipped) + len(gzipped("fin"))),
            ("deflate (zlib)", reply_bytes(200, gzipped(text, zlib.MAX_WBITS), [("Content-Encoding", "deflate")]),
             text, len(gzipped(text, zlib.MAX_WBITS))),
            ("deflate (raw)", reply_bytes(200, gzipped(text, -zlib.MAX_WBITS), [("Content-Encoding", "deflate")]),
             text, len(gzipped(text, -zlib.MAX_WBITS))),
            ("chunked", self.CHUNKED + "4\r\nhola\r\n6\r\n mundo\r\n0\r\n\r\n", "hola mundo", 10),
            # urllib3 1.26 does not enforce the declared length: a cut body is
            # handed over as it came.
            ("cut short of its length",
             "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n[1, 2, 3]", "[1, 2, 3]", 9),
        ]
        for label, raw, content, wire in cases:
            r = self.fetch(raw)
            self.assertEqual(r.content, content, label)
            self.assertEqual(r.raw.tell(), wire, label)
            # With stream=True nothing of the body is read until it is asked for.
            r = self.fetch(raw, stream=True)
            self.assertEqual(r.raw.tell(), 0, label)
            self.assertEqual("".join(r.iter_content(7)), content, label)
            self.assertEqual(r.raw.tell(), wire, label)

    def test_broken_bodies(self):
        cases = [
            ("chunked without its last chunk", self.CHUNKED + "4\r\nhola\r\n", rx.ChunkedEncodingError),
            ("chunk size that is no number", self.CHUNKED + "zz\r\nhola\r\n", rx.ChunkedEncodingError),
            ("gzip that is not", reply_bytes(200, "no es gzip", [("Content-Encoding", "gzip")]),
             rx.ContentDecodingError),
        ]
        for label, raw, error in cases:
            with self.assertRaises(error):
                self.fetch(raw)
            self.assertFalse(issubclass(error, rx.ConnectionError), label)

    def test_time_out_bounds_each_wait_not_the_request(self):
        def drip(conn, stop, gap):
            conn.sendall("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n")
            for ch in "abcdef":
                if stop.wait(gap):
                    return
                conn.sendall(ch)
            stop.wait(30)   # two bytes never come
        # Each byte within the time-out: the request outlasts it; then a wait
        # runs out in the body, which the real client reports as a
        # ConnectionError (a ReadTimeout only while waiting for the headers).
        with FaultyServer(lambda conn, stop: drip(conn, stop, 0.3)) as srv:
            start = time.time()
            with self.assertRaises(rx.ConnectionError) as cm:
                requests.get(srv.base + "/d", timeout=1)
            self.assertGreater(time.time() - start, 2.5)
        self.assertNotIsInstance(cm.exception, rx.Timeout)
        self.assertIn("Read timed out", str(cm.exception))


class FormTest(StandInTestCase):
    def test_urlencoded_fields(self):
        cases = [
            ({"a": None}, ""),
            ({"a": u"año"}, "a=a%C3%B1o"),
            ({u"clave ñ": "x y"}, "clave+%C3%B1=x+y"),
            ({"b": True}, "b=True"),
            ({"n": 3}, "n=3"),
            ([("a", ["1", None, "2"])], "a=1&a=2"),
            ([("a", "1"), ("b", None), ("c", "")], "a=1&c="),
        ]
        with RawServer(ok_json) as srv:
            for data, body in cases:
                requests.post(srv.url("/f"), data=data)
                seen = srv.seen[-1]
                self.assertEqual(seen.body, body, data)
                self.assertEqual(requests.calls[-1].sent[0].body, body)
                if body:
                    self.assertEqual(seen.headers["content-type"], "application/x-www-form-urlencoded")
                self.assertEqual(seen.headers["content-length"], str(len(body)))

    def test_empty_form_and_get(self):
        with RawServer(ok_json) as srv:
            requests.post(srv.url("/e"), data={})
            requests.get(srv.url("/g"), headers={"Authorization": "Bearer x"})
        post, get = srv.seen
        self.assertEqual((post.method, post.body, post.headers["content-length"]), ("POST", "", "0"))
        self.assertNotIn("content-type", post.headers)
        self.assertEqual((get.method, get.target), ("GET", "/g"))
        self.assertNotIn("content-length", get.headers)
        for name, value in [("user-agent", "python-requests/2.27.1"), ("accept", "*/*"),
                            ("accept-encoding", "gzip, deflate"), ("connection", "keep-alive")]:
            self.assertEqual(get.headers[name], value)
        self.assertEqual(get.headers["authorization"], "Bearer x")
        wire = requests.calls[-1].sent[0]
        self.assertEqual((wire.method, wire.target, wire.body), ("GET", "/g", None))
        self.assertEqual(wire.headers["Authorization"], "Bearer x")

    def test_caller_content_type_kept(self):
        with RawServer(ok_json) as srv:
            requests.post(srv.url("/c"), data="a=1", headers={"content-type": "text/x"})
            requests.post(srv.url("/c"), data="a=1")
        self.assertEqual(srv.seen[0].headers["content-type"], "text/x")
        self.assertNotIn("content-type", srv.seen[1].headers)   # an encoded body gets none


class MultipartTest(StandInTestCase):
    def parts(self, seen):
        boundary = seen.headers["content-type"].split("boundary=")[1]
        chunks = seen.body.split("--" + boundary)
        self.assertEqual(chunks[-1], "--\r\n")
        out = []
        for chunk in chunks[1:-1]:
            head, _, content = chunk[2:].partition("\r\n\r\n")
            out.append((head.split("\r\n"), content[:-2]))
        return out

    def test_fields_and_file_part(self):
        report = os.path.join(self.tmp, "informe.pdf")
        with open(report, "wb") as f:
            f.write("%PDF\x00\xff")
        with RawServer(ok_json) as srv:
            with open(report, "rb") as fobj:
                requests.post(srv.url("/m"), data={"a": u"ñ", "none": None, "b": False},
                              files={"upload_file": fobj})
        parts = dict((h[0], (h, c)) for h, c in self.parts(srv.seen[0]))
        self.assertEqual(sorted(parts), ['Content-Disposition: form-data; name="a"',
                                         'Content-Disposition: form-data; name="b"',
                                         'Content-Disposition: form-data; name="upload_file"; '
                                         'filename="informe.pdf"'])
        self.assertEqual(parts['Content-Disposition: form-data; name="a"'][1], "\xc3\xb1")
        self.assertEqual(parts['Content-Disposition: form-data; name="b"'][1], "False")
        head, content = parts['Content-Disposition: form-data; name="upload_file"; filename="informe.pdf"']
        self.assertEqual(head, ['Content-Disposition: form-data; name="upload_file"; filename="informe.pdf"'])
        self.assertEqual(content, "%PDF\x00\xff")   # no content type of the part's own

    def test_file_names(self):
        cases = [
            # (name given in the tuple, what the part's header carries, or the error)
            (u"informe_año.pdf", 'filename="informe_a\xc3\xb1o.pdf"'),
            ("informe_a\xc3\xb1o.pdf", 'filename="informe_a\xc3\xb1o.pdf"'),
            ('di"c\\e.pdf', 'filename="di%22c\\\\e.pdf"'),
            (u"a\nb.pdf", 'filename="a%0Ab.pdf"'),
            ("informe_a\xf1o.pdf", UnicodeDecodeError),   # Windows code page bytes
        ]
        with RawServer(ok_json) as srv:
            for name, expected in cases:
                if isinstance(expected, type):
                    with self.assertRaises(expected):
                        requests.post(srv.url("/n"), files={"upload_file": (name, "x")})
                    continue
                requests.post(srv.url("/n"), files={"upload_file": (name, "x")})
                head = self.parts(srv.seen[-1])[0][0]
                self.assertEqual(head, ['Content-Disposition: form-data; name="upload_file"; ' + expected])
        self.assertEqual(len(srv.seen), 4)   # the failing one sent nothing
        # A byte path in the Windows code page, handed over as the open file.
        path = os.path.join(self.tmp, "informe_a\xf1o.pdf")
        with open(path, "wb") as f:
            f.write("x")
        with RawServer(ok_json) as srv:
            with open(path, "rb") as fobj:
                self.assertRaises(UnicodeDecodeError, requests.post, srv.url("/n"), files={"upload_file": fobj})
        self.assertEqual(srv.seen, [])


class ReplyTextTest(StandInTestCase):
    def test_decoding(self):
        body = u"Conexión €".encode("utf-8")
        latin = u"Conexión".encode("latin-1")
        cases = [
            ([("Content-Type", "application/json")], body, u"Conexión €"),
            ([("Content-Type", "application/json; charset=latin-1")], latin, u"Conexión"),
            ([("Content-Type", "text/html")], body, body.decode("iso-8859-1")),
            ([("Content-Type", "text/plain; charset='utf-8'")], body, u"Conexión €"),
            ([("Content-Type", "text/html; charset=cp1252")], u"€".encode("cp1252"), u"€"),
            ([], body, u"Conexión €"),                         # a guess: UTF-8
            ([], "plain", u"plain"),
            ([("Content-Type", "application/octet-stream")], latin, latin.decode("cp1252")),
            ([("Content-Type", "application/json")], "", u""),
        ]
        for headers, content, text in cases:
            with RawServer(lambda req: reply_bytes(200, content, headers)) as srv:
                r = requests.get(srv.url("/t"))
            self.assertEqual(r.text, text, headers)
            self.assertIs(type(r.text), unicode)
            self.assertEqual(r.content, content)


class RedirectTest(StandInTestCase):
    def test_post_redirects(self):
        for status, method, body_kept in [(301, "GET", False), (302, "GET", False), (303, "GET", False),
                                          (307, "POST", True), (308, "POST", True)]:
            def answer(req, status=status):
                if req.target == "/a":
                    return reply_bytes(status, "", [("Location", "/b")])
                return ok_json(req)
            with RawServer(answer) as srv:
                r = requests.post(srv.url("/a"), data={"x": "1"}, headers={"Authorization": "Bearer t"})
            first, second = srv.seen
            self.assertEqual((first.method, first.body), ("POST", "x=1"))
            self.assertEqual((second.method, second.target), (method, "/b"), status)
            self.assertEqual(second.body, "x=1" if body_kept else "", status)
            self.assertEqual("content-type" in second.headers, body_kept, status)
            self.assertEqual(second.headers["authorization"], "Bearer t")   # same host
            self.assertEqual((r.status_code, [h.status_code for h in r.history]), (200, [status]))
            self.assertEqual([w.method for w in requests.calls[-1].sent], ["POST", method])

    def test_other_host_loses_the_authorization(self):
        requests.reply(requests.Response("", 302, {"Location": "https://otro.test/b"}), requests.respuesta({}))
        requests.post("https://uno.test/a", data={"x": "1"}, headers={"Authorization": "Bearer t"})
        first, second = requests.calls[-1].sent
        self.assertEqual(first.headers["Authorization"], "Bearer t")
        self.assertNotIn("Authorization", second.headers)
        self.assertEqual((second.method, second.url, second.body), ("GET", "https://otro.test/b", None))

    def test_authorization_kept_only_on_the_same_origin(self):
        # old address, new address, whether the header goes along
        cases = [
            ("https://uno.test/a", "https://uno.test/b", True),
            ("https://uno.test/a", "https://uno.test:443/b", True),
            ("http://uno.test/a", "https://uno.test/b", True),        # the upgrade on default ports
            ("https://uno.test/a", "https://uno.test:8443/b", False),  # another port
            ("http://uno.test:8080/a", "http://uno.test:8081/b", False),
            ("https://uno.test/a", "http://uno.test/b", False),        # down to plain http
            ("http://uno.test:8080/a", "https://uno.test:8080/b", False),
            ("https://uno.test/a", "https://dos.test/b", False),
        ]
        for old, new, kept in cases:
            requests.reset()
            requests.reply(requests.Response("", 307, {"Location": new}), requests.respuesta({}))
            requests.post(old, data={"x": "1"}, headers={"Authorization": "Bearer t"})
            first, second = requests.calls[-1].sent
            self.assertEqual(first.headers["Authorization"], "Bearer t")
            self.assertEqual("Authorization" in second.headers, kept, (old, new))

    def test_too_many_redirects(self):
        with RawServer(lambda req: reply_bytes(302, "", [("Location", "/again")])) as srv:
            self.assertRaises(rx.TooManyRedirects, requests.get, srv.url("/x"))
        self.assertEqual(len(srv.seen), 31)


class EnvironmentTest(StandInTestCase):
    def test_netrc_entry_replaces_the_bearer_header(self):
        netrc = os.path.join(self.tmp, "netrc")
        with open(netrc, "w") as f:
            f.write("machine 127.0.0.1 login usuario password clave\n")
        os.environ["NETRC"] = netrc
        with RawServer(ok_json) as srv:
            requests.post(srv.url("/n"), data={"a": "1"}, headers={"Authorization": "Bearer t0ken"})
        self.assertEqual(srv.seen[0].headers["authorization"], "Basic dXN1YXJpbzpjbGF2ZQ==")
        with open(netrc, "w") as f:
            f.write("machine otro.test login usuario password clave\n")
        with RawServer(ok_json) as srv:
            requests.post(srv.url("/n"), headers={"Authorization": "Bearer t0ken"})
        self.assertEqual(srv.seen[0].headers["authorization"], "Bearer t0ken")

    def test_proxy_variables(self):
        with RawServer(ok_json) as proxy:
            os.environ["http_proxy"] = "http://u:p@127.0.0.1:%d" % proxy.port
            requests.post("http://servidor.test:8080/ruta?q=1", data={"a": "1"})
            os.environ["no_proxy"] = "servidor.test"
            self.assertRaises(rx.ConnectionError, requests.post, "http://servidor.test/ruta")
        seen = proxy.seen[0]
        self.assertEqual(len(proxy.seen), 1)
        self.assertEqual((seen.method, seen.target), ("POST", "http://servidor.test:8080/ruta?q=1"))
        self.assertEqual(seen.headers["proxy-authorization"], "Basic dTpw")
        os.environ.pop("no_proxy")
        os.environ["http_proxy"] = "http://proxy.lejos.test:3128"
        with self.assertRaises(rx.ProxyError):
            requests.post("http://servidor.test/ruta")


class TlsReply(object):
    """A FaultyServer answer over TLS: a short reply once the handshake and
    the request are through."""
    tls = True

    def __call__(self, conn, stop, certificate):
        tls = ssl.wrap_socket(conn, certfile=certificate[0], keyfile=certificate[1], server_side=True)
        faultyserver._read_request(tls)
        tls.sendall(reply_bytes(200, "hola"))
        tls.close()


class TlsTest(StandInTestCase):
    def test_certificate_checked_against_the_named_bundle(self):
        served = make_certificate(self.tmp)
        other_folder = os.path.join(self.tmp, "otro")
        os.mkdir(other_folder)
        other = make_certificate(other_folder)
        # variable: the file it names (None: unset), what the request gives
        cases = [
            ("REQUESTS_CA_BUNDLE", served[0], "hola"),
            ("CURL_CA_BUNDLE", served[0], "hola"),
            ("REQUESTS_CA_BUNDLE", other[0], rx.SSLError),
            ("REQUESTS_CA_BUNDLE", None, rx.SSLError),
        ]
        for variable, bundle, want in cases:
            for name in ("REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE"):
                os.environ.pop(name, None)
            if bundle:
                os.environ[variable] = bundle
            with FaultyServer(TlsReply(), certificate=served) as srv:
                try:
                    got = requests.get(srv.base + "/x", timeout=5).content
                except rx.RequestException as e:
                    got = type(e)
            self.assertEqual(got, want, (variable, bundle))


class HeaderTest(StandInTestCase):
    def test_values_checked_before_anything_is_sent(self):
        secret = "s3cr3tT0ken"
        cases = [
            ({"Authorization": "Bearer %s\r\nX-Forjada: 1" % secret}, rx.InvalidHeader,
             "Invalid return character or leading space in header: Authorization"),
            ({"Authorization": "Bearer %s\rx" % secret}, rx.InvalidHeader,
             "Invalid return character or leading space in header: Authorization"),
            ({"X-A": " leading"}, rx.InvalidHeader, "Invalid return character or leading space in header: X-A"),
            # One final line feed passes the client's check; the interpreter's
            # connection then refuses the line, quoting the value.
            ({"Authorization": "Bearer %s\n" % secret}, ValueError,
             "Invalid header value 'Bearer %s\\n'" % secret),
        ]
        with RawServer(ok_json) as srv:
            for headers, error, text in cases:
                with self.assertRaises(error) as cm:
                    requests.post(srv.url("/h"), headers=headers)
                self.assertEqual(str(cm.exception), text)
            requests.post(srv.url("/h"), headers={"X-Empty": ""})
        self.assertEqual(len(srv.seen), 1)
        self.assertEqual(srv.seen[0].headers["x-empty"], "")


class CaseInsensitiveDictTest(StandInTestCase):
    """requests.structures.CaseInsensitiveDict: a mutable mapping (no dict)
    whose names compare without regard to case and keep their last
    spelling; the client takes it as request headers."""

    def test_mapping_behaviour(self):
        h = CaseInsensitiveDict([("Content-Type", "a"), ("X-Uno", "1")], accept="*/*")
        self.assertNotIsInstance(h, dict)
        self.assertIsInstance(h, collections.MutableMapping)
        h["content-TYPE"] = "b"
        for label, got, expected in [
                ("lookup in any case", (h["CONTENT-TYPE"], h.get("x-uno"), h.get("nada", 0)), ("b", "1", 0)),
                ("contains", ("X-UNO" in h, "x-dos" in h), (True, False)),
                ("last spelling kept, order of first setting", list(h), ["content-TYPE", "X-Uno", "accept"]),
                ("items", h.items(), [("content-TYPE", "b"), ("X-Uno", "1"), ("accept", "*/*")]),
                ("lower items", list(h.lower_items()), [("content-type", "b"), ("x-uno", "1"), ("accept", "*/*")]),
                ("length", len(h), 3),
                ("equal to a mapping in any case", h == {"CONTENT-type": "b", "x-uno": "1", "Accept": "*/*"}, True),
                ("unequal to another value", (h == {"content-type": "c", "x-uno": "1", "accept": "*/*"}, h != [1]),
                 (False, True)),
                ("copy is its own", (h.copy() == h, h.copy() is h, type(h.copy())), (True, False, CaseInsensitiveDict)),
                ("repr as a dict's", eval(repr(h)), {"content-TYPE": "b", "X-Uno": "1", "accept": "*/*"})]:
            self.assertEqual(got, expected, label)
        del h["X-UNO"]
        self.assertEqual(h.keys(), ["content-TYPE", "accept"])
        self.assertRaises(KeyError, h.__getitem__, "x-uno")

    def test_sent_as_headers(self):
        with RawServer(ok_json) as srv:
            requests.post(srv.url("/h"), headers=CaseInsensitiveDict({"Authorization": "Bearer abc", "X-Uno": "1"}))
            with self.assertRaises(rx.InvalidHeader):
                requests.post(srv.url("/h"), headers=CaseInsensitiveDict({"Authorization": "Bearer abc\r\nX: 1"}))
        self.assertEqual(len(srv.seen), 1)
        self.assertEqual((srv.seen[0].headers["authorization"], srv.seen[0].headers["x-uno"]), ("Bearer abc", "1"))


if __name__ == "__main__":
    unittest.main()
