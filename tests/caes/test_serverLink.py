# -*- coding: utf-8 -*-
"""CAE server client: what each function hands the HTTP client, what it
returns, what it writes and what it shows, on success and on every failure."""
import json
import os
import shutil
import sys
import tempfile
import unittest
import urlparse

import caeskit
from caeskit import (ACCESS_TOKEN, CONNECTION_FAILURE, CONNECTION_FAILURE_TEXT, SETTINGS, USER_TOKEN,
                     BrokenConsole, ServerTestCase, console_line, serverLink as sl, write_file)
import requests
import requests.exceptions as rx
import wx

CAES_URL = SETTINGS["serverCaes"] + "creacionActuacionCaeDesdeTrd/"
TOKEN_URL = SETTINGS["server"] + "o/token/"
INTROSPECT_URL = SETTINGS["server"] + "o/introspect/"
PROFILE_URL = SETTINGS["server"] + "profile"

REPORT = "%PDF-1.4 informe \x00\xff\r\n fin"
ACTION_REPLY = {"precioCAEkWh": 0.0125, "ahorroEnergetico": 15230.5}
GRANT = {"access_token": ACCESS_TOKEN, "token_type": "Bearer", "expires_in": 36000,
         "refresh_token": "r3fr3shT0kenQueNoSeEscribe", "scope": "read write"}


def reply(obj, status=200):
    return requests.respuesta(obj, status)


def raiser(exc):
    def f(call):
        raise exc
    return f


class Bindings(unittest.TestCase):

    def test_module_attributes(self):
        import urlparse as up
        self.assertIs(sl.json, json)
        self.assertIs(sl.requests, requests)
        self.assertIs(sl.HTTPError, rx.HTTPError)
        self.assertIs(sl.ConnectionError, rx.ConnectionError)
        self.assertIs(sl.SSLError, rx.SSLError)
        self.assertIs(sl.wx, wx)
        self.assertIs(sl.urljoin, up.urljoin)
        for name in ["conexion", "compruebaToken", "getUserInfo", "getToken", "postCreacionActuacionCae"]:
            self.assertTrue(callable(getattr(sl, name)), name)

    def test_settings_read_from_the_settings_file(self):
        # read when the module loaded, from the file named by the environment
        import ConfigParser
        parser = ConfigParser.RawConfigParser()
        parser.read([caeskit.SETTINGS_FILE])
        for name, value in SETTINGS.items():
            self.assertEqual(parser.get("caes", name), value)

    def test_argument_names_and_order(self):
        # every argument by position or by keyword; checked through the
        # recorded request
        requests.reset()
        requests.reply(reply({}), reply({}))
        form = {"a": "1"}
        headers = {"X": "y"}
        sl.conexion(form, "https://h.test/x", headers, None)
        sl.conexion(dicc=form, direccionUrl="https://h.test/x", headers=headers, file=None)
        for call in requests.calls:
            self.assertIs(call.data, form)
            self.assertIs(call.headers, headers)
        requests.reset()


class Conexion(ServerTestCase):

    def setUp(self):
        ServerTestCase.setUp(self)
        self.tmp = tempfile.mkdtemp()
        self.report = write_file(self.tmp, "informe.pdf", REPORT)

    def tearDown(self):
        shutil.rmtree(self.tmp)
        ServerTestCase.tearDown(self)

    def test_urlencoded_or_multipart_by_file(self):
        for file_arg, multipart in [(None, False), ("", False), (u"", False),
                                    ("report", True), (u"report", True)]:
            requests.reset()
            if file_arg in ("report", u"report"):
                file_arg = type(file_arg)(self.report)
            form = {"perfil": "{}", "version": "3.2"}
            headers = {"Authorization": "Bearer x"}
            requests.reply(reply({"ok": True}))
            result = sl.conexion(form, "https://h.test/ruta/", headers, file_arg)
            self.assertEqual(result, {u"ok": True})
            self.assertEqual(len(requests.calls), 1)
            call = requests.calls[0]
            self.assertPlainCall(call)
            self.assertEqual(call.url, "https://h.test/ruta/")
            self.assertIs(call.data, form)
            self.assertEqual(form, {"perfil": "{}", "version": "3.2"})
            self.assertIs(call.headers, headers)
            self.assertEqual(headers, {"Authorization": "Bearer x"})
            if multipart:
                self.assertEqual(sorted(call.files), ["upload_file"])
                part = call.parts["upload_file"]
                self.assertEqual(part.content, REPORT)
                # The client is handed the base name as unicode text.
                self.assertEqual(part.filename, os.path.basename(self.report))
                self.assertIs(type(part.filename), unicode)
                self.assertEqual(part.fileobj.mode, "rb")
                self.assertTrue(part.closed, "the report was left open")
            else:
                self.assertIsNone(call.files)
        self.assertEqual(wx.dialogs, [])
        self.assertEqual(self.console.lines(), [])

    FAILURES = [
        # (label, reply or exception, message shown)
        ("connection refused", rx.ConnectionError("[Errno 111] Connection refused"),
         u"[Errno 111] Connection refused"),
        ("ssl", rx.SSLError("[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed"),
         u"[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed"),
        ("http error", rx.HTTPError("500 Server Error: boom"), u"500 Server Error: boom"),
        ("not json", reply("<html><body>Error interno</body></html>", 500),
         u"No JSON object could be decoded"),
        ("empty body", reply(""), u"No JSON object could be decoded"),
        ("other error", raiser(RuntimeError("algo fue mal")), u"algo fue mal"),
        ("accented unicode", rx.ConnectionError(u"Conexi\xf3n rechazada por el servidor"),
         u"Conexi\xf3n rechazada por el servidor"),
        ("cp1252 bytes", rx.ConnectionError("Conexi\xf3n rechazada"), u"Conexi\xf3n rechazada"),
        ("utf-8 bytes", ValueError("Respuesta inv\xc3\xa1lida"), u"Respuesta inv\xe1lida"),
    ]

    def test_failures_show_the_error_and_give_none(self):
        for with_file in (False, True):
            for label, outcome, message in self.FAILURES:
                requests.reset()
                wx.reset()
                self.console.chunks = []
                requests.reply(outcome)
                result = sl.conexion({"a": "b"}, "https://h.test/x/", {},
                                     self.report if with_file else None)
                self.assertIsNone(result, label)
                self.assertErrorBox(message)
                self.assertEqual(self.console.lines(), [console_line(message)], label)
                self.assertEqual(len(requests.calls), 1, label)
                if with_file:
                    self.assertTrue(requests.calls[0].files_closed(), label)

    def test_addresses_the_client_rejects(self):
        for url, message in [
                ("", u"Invalid URL '': No schema supplied. Perhaps you meant http://?"),
                ("caes.test/x", u"Invalid URL 'caes.test/x': No schema supplied. "
                                u"Perhaps you meant http://caes.test/x?"),
                ("ftp://caes.test/", u"No connection adapters were found for 'ftp://caes.test/'")]:
            for file_arg in (None, self.report):
                requests.reset()
                wx.reset()
                self.console.chunks = []
                self.assertIsNone(sl.conexion({}, url, {}, file_arg))
                self.assertErrorBox(message)
                self.assertEqual(self.console.lines(), [console_line(message)])
                self.assertTrue(requests.calls[0].files_closed())

    def test_no_arguments_posts_an_empty_form_to_the_empty_address(self):
        self.assertIsNone(sl.conexion())
        self.assertErrorBox(u"Invalid URL '': No schema supplied. Perhaps you meant http://?")
        call = requests.calls[0]
        self.assertEqual((call.url, call.data, call.headers, call.files), ("", {}, {}, None))

    def test_defaults_are_shared_and_never_changed(self):
        sl.conexion()
        sl.conexion()
        first, second = requests.calls
        self.assertIs(first.data, second.data)
        self.assertIs(first.headers, second.headers)
        self.assertIsNot(first.data, first.headers)
        self.assertEqual((first.data, first.headers), ({}, {}))

    def test_missing_report_sends_nothing(self):
        missing = os.path.join(self.tmp, "no-existe.pdf")
        result = sl.conexion({"a": "b"}, "https://h.test/x/", {}, missing)
        self.assertIsNone(result)
        self.assertEqual(requests.calls, [])
        message = u"[Errno 2] No such file or directory: %r" % missing
        self.assertErrorBox(message)
        self.assertEqual(self.console.lines(), [console_line(message)])

    def test_json_values_are_returned_as_parsed(self):
        for body, status, expected in [
                ("null", 200, None),
                ("[1, 2]", 200, [1, 2]),
                ('"texto"', 200, u"texto"),
                ("3.5", 200, 3.5),
                ('{"detail": "Las credenciales no son v\\u00e1lidas"}', 401,
                 {u"detail": u"Las credenciales no son v\xe1lidas"}),
                ('{"error": "sin permiso"}', 403, {u"error": u"sin permiso"}),
        ]:
            requests.reply(reply(body, status))
            self.assertEqual(sl.conexion({}, "https://h.test/x/", {}), expected)
        self.assertEqual(wx.dialogs, [], "a JSON reply is no failure")
        self.assertEqual(self.console.lines(), [])

    def test_interrupts_pass_and_the_file_is_closed(self):
        for exc in (KeyboardInterrupt, SystemExit):
            requests.reset()
            requests.reply(exc())
            self.assertRaises(exc, sl.conexion, {}, "https://h.test/x/", {}, self.report)
            self.assertTrue(requests.calls[0].files_closed())
        self.assertEqual(wx.dialogs, [])

    def test_an_interrupt_as_the_file_closes_ends_the_call(self):
        # The file is closed before a failure is reported: an interrupt as
        # it closes is the end of the call, and nothing is reported after it.
        class Report(object):
            closed = False

            def read(self):
                return REPORT

            def close(self):
                self.closed = True
                raise KeyboardInterrupt("al cerrar")

        for label, outcome in [("failed request", rx.ConnectionError("sin red")),
                               ("request answered", reply(ACTION_REPLY))]:
            requests.reset()
            report = Report()
            requests.reply(outcome)
            sl.open = lambda name, mode: report
            try:
                with self.assertRaises(KeyboardInterrupt) as ctx:
                    sl.conexion({}, "https://h.test/x/", {}, self.report)
            finally:
                del sl.open
            self.assertEqual(str(ctx.exception), "al cerrar", label)
            self.assertTrue(report.closed, label)
            self.assertEqual(len(requests.calls), 1, label)
            self.assertEqual(wx.dialogs, [], label)
            self.assertEqual(self.console.lines(), [], label)

    def test_failure_of_the_box_itself_passes(self):
        requests.reply(rx.ConnectionError("sin red"))
        wx.fail_dialogs = RuntimeError("no hay ventana")
        self.assertRaises(RuntimeError, sl.conexion, {}, "https://h.test/x/", {}, self.report)
        self.assertTrue(requests.calls[0].files_closed())

    def test_a_broken_console_does_not_matter(self):
        sys.stdout = BrokenConsole()
        requests.reply(rx.ConnectionError(u"Conexi\xf3n perdida"))
        self.assertIsNone(sl.conexion({}, "https://h.test/x/", {}))
        self.assertErrorBox(u"Conexi\xf3n perdida")

    def test_no_stdout_at_all(self):
        sys.stdout = None
        requests.reply(rx.ConnectionError("sin red"))
        self.assertIsNone(sl.conexion({}, "https://h.test/x/", {}))
        self.assertErrorBox(u"sin red")

    def test_bearer_token_in_an_error_text_is_masked(self):
        requests.reply(rx.HTTPError("401 Client Error for token %s" % USER_TOKEN))
        self.assertIsNone(sl.conexion({}, "https://h.test/x/", {"Authorization": "Bearer " + USER_TOKEN}))
        self.assertErrorBox(u"401 Client Error for token ***")

    def test_error_text_survives_headers_that_are_not_utf8(self):
        for extra in ({"X-Caf\xe9": "1"}, {"X-Nota": "caf\xe9 \xff"}):
            requests.reset()
            wx.reset()
            headers = {"Authorization": "Bearer " + USER_TOKEN}
            headers.update(extra)
            requests.reply(rx.HTTPError("401 Client Error for token %s" % USER_TOKEN))
            self.assertIsNone(sl.conexion({}, "https://h.test/x/", headers))
            self.assertErrorBox(u"401 Client Error for token ***")

    def test_header_text_that_empties_the_headers_while_read(self):
        class Key(unicode):
            def lower(self):
                headers.clear()
                return u"authorization"

        class Value(unicode):
            pass

        headers = {Key(u"Authorization"): Value(u"Bearer " + USER_TOKEN)}
        requests.reply(rx.HTTPError("401 Client Error for token %s" % USER_TOKEN))
        self.assertIsNone(sl.conexion({}, "https://h.test/x/", headers))
        self.assertErrorBox(u"401 Client Error for token ***")


class PostCreacion(ServerTestCase):

    def setUp(self):
        ServerTestCase.setUp(self)
        self.tmp = tempfile.mkdtemp()
        self.report = write_file(self.tmp, "informe.pdf", REPORT)
        self.request = {"perfil": '{"username": "u"}', "proyecto": "{}", "datosFicha": "{}",
                        "aceptada": "False", "versionComplemento": "3.2.0"}

    def tearDown(self):
        shutil.rmtree(self.tmp)
        ServerTestCase.tearDown(self)

    def test_with_a_token_one_request(self):
        for token in [USER_TOKEN, "", u"tokenUnicode"]:
            for file_arg in [None, "", "report"]:
                requests.reset()
                if file_arg == "report":
                    file_arg = self.report
                requests.reply(reply(ACTION_REPLY))
                result = sl.postCreacionActuacionCae(dicc=self.request, token=token, file=file_arg)
                self.assertEqual(result, ACTION_REPLY)
                self.assertEqual(len(requests.calls), 1, "no token is requested")
                call = requests.calls[0]
                self.assertPlainCall(call)
                self.assertEqual(call.url, CAES_URL)
                self.assertIs(call.data, self.request)
                self.assertEqual(call.headers, {"Authorization": "Bearer " + token})
                if file_arg:
                    self.assertEqual(sorted(call.files), ["upload_file"])
                    self.assertEqual(call.parts["upload_file"].content, REPORT)
                    self.assertTrue(call.files_closed())
                else:
                    self.assertIsNone(call.files)
        self.assertEqual(wx.dialogs, [])
        self.assertEqual(self.console.lines(), [], "the action request writes nothing")

    def test_positional_arguments(self):
        requests.reply(reply(ACTION_REPLY))
        self.assertEqual(sl.postCreacionActuacionCae(self.request, USER_TOKEN, self.report), ACTION_REPLY)
        self.assertEqual(requests.calls[0].headers, {"Authorization": "Bearer " + USER_TOKEN})

    def test_without_a_token_the_query_account_gets_one(self):
        requests.reply(reply(GRANT), reply(ACTION_REPLY))
        result = sl.postCreacionActuacionCae(dicc=self.request, token=None, file=self.report)
        self.assertEqual(result, ACTION_REPLY)
        token_call, action_call = requests.calls
        self.assertEqual(token_call.url, TOKEN_URL)
        self.assertEqual(token_call.fields(), [
            ("client_id", SETTINGS["client_id"]), ("client_secret", SETTINGS["client_secret"]),
            ("grant_type", "password"), ("username", SETTINGS["usuarioConsulta"]),
            ("password", SETTINGS["passwordConsulta"])])
        self.assertEqual(action_call.url, CAES_URL)
        self.assertEqual(action_call.headers, {"Authorization": "Bearer " + ACCESS_TOKEN})
        self.assertIs(action_call.data, self.request)
        self.assertEqual(action_call.parts["upload_file"].content, REPORT)
        self.assertTrue(action_call.files_closed())
        self.assertEqual(wx.dialogs, [])
        self.assertEqual(self.console.lines(), [TOKEN_URL])

    def test_default_request_is_one_shared_empty_form(self):
        requests.reply(reply(ACTION_REPLY), reply(ACTION_REPLY))
        sl.postCreacionActuacionCae(token="t")
        sl.postCreacionActuacionCae(token="t")
        first, second = requests.calls
        self.assertIs(first.data, second.data)
        self.assertEqual(first.data, {})
        self.assertIsNone(first.files)

    NO_TOKEN = [
        # (label, reply of the token request, message shown)
        ("refusal", reply({"error": "invalid_grant", "error_description": "Invalid credentials given."}, 400),
         u"Invalid credentials given."),
        ("accented refusal", reply({"error": "invalid_grant",
                                    "error_description": u"Usuario o contrase\xf1a incorrectos"}, 400),
         u"Usuario o contrase\xf1a incorrectos"),
        ("no connection", rx.ConnectionError("refused"), CONNECTION_FAILURE_TEXT),
        ("ssl failure", rx.SSLError("certificate verify failed"), CONNECTION_FAILURE_TEXT),
        ("null token", reply({"access_token": None}),
         u"No se ha podido obtener el token de acceso de la cuenta de consulta."),
        ("number token", reply({"access_token": 12}),
         u"No se ha podido obtener el token de acceso de la cuenta de consulta."),
    ]

    def test_no_token_text_sends_nothing(self):
        for label, token_reply, message in self.NO_TOKEN:
            requests.reset()
            wx.reset()
            requests.reply(token_reply)
            result = sl.postCreacionActuacionCae(dicc=self.request, token=None, file=self.report)
            self.assertIsNone(result, label)
            self.assertEqual(len(requests.calls), 1, "%s: the action was sent" % label)
            self.assertEqual(requests.calls[0].url, TOKEN_URL)
            self.assertErrorBox(message)

    def test_token_request_errors_pass_to_the_caller(self):
        for label, token_reply, error in [
                ("not json", reply("<html>502</html>", 502), ValueError),
                ("refusal without description", reply({"error": "invalid_client"}, 401), KeyError),
                ("json array", reply([1, 2]), TypeError),
                ("http error", rx.HTTPError("500"), rx.HTTPError),
                ("invalid url", rx.InvalidURL("bad"), rx.InvalidURL)]:
            requests.reset()
            requests.reply(token_reply)
            self.assertRaises(error, sl.postCreacionActuacionCae, dicc=self.request, token=None)
            self.assertEqual(len(requests.calls), 1, label)
        self.assertEqual(wx.dialogs, [])

    def test_exception_escaping_the_request_gives_the_error_dictionary(self):
        results = []
        for label, outcome, box_failure in [
                ("keyboard interrupt", KeyboardInterrupt(), None),
                ("system exit", SystemExit(2), None),
                ("box cannot be shown", rx.ConnectionError("sin red"), RuntimeError("sin ventana")),
                ("box interrupted", rx.ConnectionError("sin red"), KeyboardInterrupt)]:
            requests.reset()
            wx.reset()
            wx.fail_dialogs = box_failure
            requests.reply(outcome)
            result = sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN, file=self.report)
            self.assertEqual(result, {"error": "error"}, label)
            self.assertEqual([type(k) for k in result] + [type(v) for v in result.values()], [str, str])
            self.assertTrue(requests.calls[0].files_closed(), label)
            results.append(result)
        self.assertIsNot(results[0], results[1], "a new dictionary each time")

    def test_reported_failures_give_none(self):
        for outcome in [rx.ConnectionError("refused"), reply("<html/>", 500), rx.HTTPError("x")]:
            wx.reset()
            requests.reply(outcome)
            self.assertIsNone(sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN))
            self.assertEqual(len(wx.dialogs), 1)

    def test_missing_report_sends_nothing(self):
        missing = os.path.join(self.tmp, "falta.pdf")
        self.assertIsNone(sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN, file=missing))
        self.assertEqual(requests.calls, [])
        self.assertErrorBox(u"[Errno 2] No such file or directory: %r" % missing)

    def test_json_null_and_error_status(self):
        requests.reply(reply("null"), reply({"error": u"Ficha no v\xe1lida"}, 400))
        self.assertIsNone(sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN))
        self.assertEqual(sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN),
                         {u"error": u"Ficha no v\xe1lida"})
        self.assertEqual(wx.dialogs, [])

    def test_missing_settings_are_named_and_nothing_is_sent(self):
        for name, value, token, named in [
                ("serverCaes", None, USER_TOKEN, "serverCaes"),
                ("serverCaes", "", USER_TOKEN, "serverCaes"),
                ("serverCaes", None, None, "serverCaes"),
                ("usuarioConsulta", None, None, "usuarioConsulta"),
                ("passwordConsulta", None, None, "passwordConsulta"),
                ("passwordConsulta", "", None, "passwordConsulta"),
                ("server", None, None, "server"),
                ("client_id", None, None, "client_id"),
                ("client_secret", None, None, "client_secret")]:
            requests.reset()
            wx.reset()
            self.console.chunks = []
            setattr(sl, name, value)
            try:
                result = sl.postCreacionActuacionCae(dicc=self.request, token=token, file=self.report)
            finally:
                setattr(sl, name, SETTINGS[name])
            self.assertIsNone(result, name)
            self.assertEqual(requests.calls, [], name)
            self.assertErrorBox(u"Falta el ajuste '%s' en la configuraci\xf3n del complemento." % named)

    def test_query_account_settings_not_needed_with_a_token(self):
        sl.usuarioConsulta = None
        sl.passwordConsulta = None
        sl.client_secret = None
        requests.reply(reply(ACTION_REPLY))
        self.assertEqual(sl.postCreacionActuacionCae(dicc=self.request, token=USER_TOKEN), ACTION_REPLY)

    def test_addresses_are_read_at_each_call(self):
        sl.serverCaes = "https://otro.test/gestion/"
        sl.server = "https://otra-autorizacion.test/"
        requests.reply(reply(GRANT), reply(ACTION_REPLY))
        sl.postCreacionActuacionCae(dicc=self.request)
        self.assertEqual([c.url for c in requests.calls],
                         ["https://otra-autorizacion.test/o/token/",
                          "https://otro.test/gestion/creacionActuacionCaeDesdeTrd/"])

    def test_address_is_concatenated_not_resolved(self):
        sl.serverCaes = "https://caes.test/gestion"
        requests.reply(reply(ACTION_REPLY))
        sl.postCreacionActuacionCae(token="t")
        self.assertEqual(requests.calls[0].url, "https://caes.test/gestioncreacionActuacionCaeDesdeTrd/")

    def test_functions_are_found_at_call_time(self):
        seen = []
        original = sl.getToken
        sl.getToken = lambda user, password: seen.append((user, password)) or u"t0k"
        try:
            requests.reply(reply(ACTION_REPLY))
            sl.postCreacionActuacionCae(dicc=self.request)
        finally:
            sl.getToken = original
        self.assertEqual(seen, [(SETTINGS["usuarioConsulta"], SETTINGS["passwordConsulta"])])
        self.assertEqual(requests.calls[0].headers, {"Authorization": "Bearer t0k"})


class GetToken(ServerTestCase):

    def test_request(self):
        requests.reply(reply(GRANT))
        self.assertEqual(sl.getToken("ana", "secreta1"), ACCESS_TOKEN)
        call = requests.calls[0]
        self.assertPlainCall(call)
        self.assertEqual(call.url, TOKEN_URL)
        self.assertEqual(call.headers, {"content-type": "application/x-www-form-urlencoded",
                                        "cache-control": "no-cache"})
        self.assertIsInstance(call.data, str)
        self.assertEqual(call.data, "client_id=%s&client_secret=%s&grant_type=password"
                                    "&username=ana&password=secreta1"
                         % (SETTINGS["client_id"], SETTINGS["client_secret"]))
        self.assertIsNone(call.files)
        self.assertEqual(self.console.lines(), [TOKEN_URL])

    def test_every_field_is_form_encoded(self):
        for user, password in [("a&b=c", "p+q r"), ("usuario con blancos", "100%_seguro"),
                               ("x?y#z/w", "&&==++"), (u"Jos\xe9", u"contrase\xf1a"),
                               ("", ""), ("~!*'()", ";:@$,")]:
            requests.reset()
            requests.reply(reply(GRANT))
            self.assertEqual(sl.getToken(user=user, password=password), ACCESS_TOKEN)
            fields = requests.calls[0].fields()
            enc = lambda v: v.encode("utf-8") if isinstance(v, unicode) else v
            self.assertEqual(fields[3:], [("username", enc(user)), ("password", enc(password))])
            self.assertEqual([k for k, v in fields],
                             ["client_id", "client_secret", "grant_type", "username", "password"])
            self.assertNotIn(enc(password) if password else "\x00", self.console.getvalue())

    def test_results(self):
        refusal = {"error": "invalid_grant", "error_description": "Invalid credentials given."}
        for label, outcome, expected, lines in [
                ("grant", reply(GRANT), ACCESS_TOKEN, [TOKEN_URL]),
                ("empty token", reply({"access_token": ""}), u"", [TOKEN_URL]),
                ("refusal", reply(refusal, 400), refusal,
                 [TOKEN_URL, "Error: Invalid credentials given.",
                  str({u"error": u"invalid_grant", u"error_description": u"Invalid credentials given."})]),
                ("refusal 200", reply(refusal), refusal, None),
                ("no connection", rx.ConnectionError("refused"), CONNECTION_FAILURE, [TOKEN_URL]),
                ("ssl", rx.SSLError("bad certificate"), CONNECTION_FAILURE, [TOKEN_URL]),
                ("proxy", rx.ProxyError("proxy"), CONNECTION_FAILURE, [TOKEN_URL])]:
            requests.reset()
            self.console.chunks = []
            requests.reply(outcome)
            result = sl.getToken("usuario", "clave")
            self.assertEqual(result, expected, label)
            self.assertEqual(type(result), type(expected), label)
            if lines is not None:
                self.assertEqual(self.console.lines(), lines, label)
        self.assertEqual(wx.dialogs, [], "the token request shows nothing")

    def test_connection_failure_dictionary(self):
        requests.reply(rx.ConnectionError("a"), rx.ConnectionError("b"))
        first = sl.getToken("u", "p")
        second = sl.getToken("u", "p")
        self.assertEqual(first, {"error_description": "Problema con la conexi\xf3n con el servidor"})
        self.assertIs(type(first["error_description"]), str)
        self.assertIsNot(first, second)

    def test_errors_pass(self):
        for label, outcome, error in [
                ("not json", reply("<html>Bad Gateway</html>", 502), ValueError),
                ("no description", reply({"error": "unsupported_grant_type"}, 400), KeyError),
                ("array", reply([]), TypeError),
                ("number", reply(5), TypeError),
                ("string", reply('"texto"'), TypeError),
                ("null", reply("null"), TypeError),
                ("http error", rx.HTTPError("500"), rx.HTTPError),
                ("other", raiser(RuntimeError("x")), RuntimeError)]:
            requests.reset()
            requests.reply(outcome)
            self.assertRaises(error, sl.getToken, "u", "p")

    def test_unusable_server_address_passes(self):
        sl.server = "autorizacion.test/"
        self.assertRaises(rx.MissingSchema, sl.getToken, "u", "p")

    def test_address_resolution(self):
        for server, url in [("https://a.test/", "https://a.test/o/token/"),
                            ("https://a.test/base/", "https://a.test/base/o/token/"),
                            ("https://a.test/base", "https://a.test/o/token/")]:
            requests.reset()
            sl.server = server
            requests.reply(reply(GRANT))
            sl.getToken("u", "p")
            self.assertEqual(requests.calls[0].url, url)

    def test_accented_description_on_a_console_without_encoding(self):
        requests.reply(reply({"error": "invalid_grant",
                              "error_description": u"Contrase\xf1a err\xf3nea"}, 400))
        result = sl.getToken("u", "p")
        self.assertEqual(result["error_description"], u"Contrase\xf1a err\xf3nea")
        self.assertEqual(self.console.lines()[1], "Error: Contrase\\xf1a err\\xf3nea")

    def test_credentials_in_a_refusal_are_masked(self):
        password = "m1Clav3Secr3ta"
        self.extra_secrets = (password,)
        requests.reply(reply({"error": "invalid_grant",
                              "error_description": "bad password %s for client %s"
                              % (password, SETTINGS["client_secret"])}, 400))
        result = sl.getToken("u", password)
        self.assertEqual(self.console.lines()[1], "Error: bad password *** for client ***")
        self.assertIn(password, result["error_description"], "the reply itself is not changed")

    def test_missing_settings(self):
        for name in ["server", "client_id", "client_secret"]:
            for value in (None, ""):
                requests.reset()
                self.console.chunks = []
                setattr(sl, name, value)
                try:
                    result = sl.getToken("u", "p")
                finally:
                    setattr(sl, name, SETTINGS[name])
                message = u"Falta el ajuste '%s' en la configuraci\xf3n del complemento." % name
                self.assertEqual(result, {"error_description": message})
                self.assertEqual(requests.calls, [])
                self.assertEqual(self.console.lines(), [console_line(u"Error: " + message)])
        self.assertEqual(wx.dialogs, [])

    def test_setting_whose_truth_unbinds_it(self):
        # The address is read once; asking its truth runs its own code, which
        # here removes it from the module.
        class Address(str):
            def __len__(self):
                vars(sl).pop("server", None)
                return str.__len__(self)

        for _ in range(10):
            requests.reset()
            self.console.chunks = []
            sl.server = Address(SETTINGS["server"] + "")
            requests.reply(reply(GRANT))
            self.assertEqual(sl.getToken("u", "p"), ACCESS_TOKEN)
            [object() for _ in range(100)]
            self.assertEqual(requests.calls[0].url, TOKEN_URL)
            self.assertFalse(hasattr(sl, "server"))

    def test_arguments_required(self):
        self.assertRaises(TypeError, sl.getToken)
        self.assertRaises(TypeError, sl.getToken, "u")
        self.assertRaises(TypeError, sl.getToken, user="u")


class IntrospectionAndProfile(ServerTestCase):

    INTROSPECTION = {"active": True, "scope": "read write", "client_id": "abc", "username": "ana",
                     "exp": 1700000000}
    PROFILE = {"username": "ana", "first_name": u"Ana Mar\xeda", "last_name": u"Pe\xf1a", "id": 7,
               "email": "ana@ejemplo.test"}

    def test_token_check_request_and_result(self):
        for args, sent in [((USER_TOKEN,), USER_TOKEN), ((), ""), ({"token": USER_TOKEN}, USER_TOKEN)]:
            requests.reset()
            self.console.chunks = []
            body = json.dumps(self.INTROSPECTION)
            requests.reply(reply(body))
            if isinstance(args, dict):
                result = sl.compruebaToken(**args)
            else:
                result = sl.compruebaToken(*args)
            self.assertEqual(result, self.INTROSPECTION)
            call = requests.calls[0]
            self.assertPlainCall(call)
            self.assertEqual(call.url, INTROSPECT_URL)
            self.assertEqual(call.data, {"token": sent})
            self.assertEqual(call.headers, {"Authorization": "Bearer " + SETTINGS["tokenIntrospeccion"]})
            self.assertIsNone(call.files)
            self.assertEqual(self.console.lines(), [INTROSPECT_URL, body, str(json.loads(body))])

    def test_profile_request_and_result(self):
        for args, sent in [((USER_TOKEN,), USER_TOKEN), ((), ""), ({"token": USER_TOKEN}, USER_TOKEN)]:
            requests.reset()
            self.console.chunks = []
            body = json.dumps(self.PROFILE, ensure_ascii=False)
            requests.reply(reply(body))
            if isinstance(args, dict):
                result = sl.getUserInfo(**args)
            else:
                result = sl.getUserInfo(*args)
            self.assertEqual(result, self.PROFILE)
            call = requests.calls[0]
            self.assertPlainCall(call, "GET")
            self.assertEqual(call.url, PROFILE_URL)
            self.assertIsNone(call.data)
            self.assertEqual(call.headers, {"Authorization": "Bearer " + sent})
            self.assertEqual(self.console.lines(),
                             [PROFILE_URL, console_line(body), str(json.loads(body))])

    def test_failures(self):
        for f in (sl.compruebaToken, sl.getUserInfo):
            for label, outcome, expected in [
                    ("no connection", rx.ConnectionError("refused"), CONNECTION_FAILURE),
                    ("ssl", rx.SSLError("bad certificate"), CONNECTION_FAILURE),
                    ("error status", reply({"detail": "Authentication credentials were not provided."}, 401),
                     {"detail": "Authentication credentials were not provided."})]:
                requests.reset()
                requests.reply(outcome)
                self.assertEqual(f(USER_TOKEN), expected, label)
            for label, outcome, error in [
                    ("not json", reply("<html>Forbidden</html>", 403), ValueError),
                    ("http error", rx.HTTPError("500"), rx.HTTPError),
                    ("other", raiser(RuntimeError("x")), RuntimeError)]:
                requests.reset()
                self.console.chunks = []
                requests.reply(outcome)
                self.assertRaises(error, f, USER_TOKEN)
        self.assertEqual(wx.dialogs, [])

    def test_reply_text_is_written_before_it_is_parsed(self):
        for f, url in [(sl.compruebaToken, INTROSPECT_URL), (sl.getUserInfo, PROFILE_URL)]:
            requests.reset()
            self.console.chunks = []
            requests.reply(reply(u"<html>Acceso denegado \xe1</html>", 403))
            self.assertRaises(ValueError, f, USER_TOKEN)
            self.assertEqual(self.console.lines(), [url, "<html>Acceso denegado \\xe1</html>"])

    def test_tokens_in_replies_are_masked(self):
        echo = {"active": True, "token": USER_TOKEN, "introspeccion": SETTINGS["tokenIntrospeccion"]}
        for f in (sl.compruebaToken, sl.getUserInfo):
            requests.reset()
            self.console.chunks = []
            requests.reply(reply(echo))
            self.assertEqual(f(USER_TOKEN), echo, "the reply itself is not changed")
            self.assertIn("***", self.console.getvalue())

    def test_missing_settings(self):
        for f, name in [(sl.compruebaToken, "server"), (sl.compruebaToken, "tokenIntrospeccion"),
                        (sl.getUserInfo, "server")]:
            requests.reset()
            setattr(sl, name, None)
            try:
                result = f(USER_TOKEN)
            finally:
                setattr(sl, name, SETTINGS[name])
            self.assertEqual(result, {"error_description":
                                      u"Falta el ajuste '%s' en la configuraci\xf3n del complemento." % name})
            self.assertEqual(requests.calls, [])

    def test_profile_needs_no_introspection_token(self):
        sl.tokenIntrospeccion = None
        requests.reply(reply(self.PROFILE))
        self.assertEqual(sl.getUserInfo(USER_TOKEN), self.PROFILE)


_GONE = object()


class HandlerClasses(ServerTestCase):
    """The classes that the failure handlers test are the module's attributes
    as they are when a failure is handled: HTTPError, then ConnectionError,
    then Exception for conexion; ConnectionError for the token functions."""

    def setUp(self):
        ServerTestCase.setUp(self)
        self.tmp = tempfile.mkdtemp()
        self.report = write_file(self.tmp, "informe.pdf", REPORT)

    def tearDown(self):
        shutil.rmtree(self.tmp)
        ServerTestCase.tearDown(self)

    def call_with(self, bindings, f, *args, **kwargs):
        saved = dict((name, sl.__dict__.get(name, _GONE)) for name in bindings)
        try:
            for name, value in bindings.items():
                if value is _GONE:
                    delattr(sl, name)
                else:
                    setattr(sl, name, value)
            return f(*args, **kwargs)
        finally:
            for name, value in saved.items():
                if value is _GONE:
                    sl.__dict__.pop(name, None)
                else:
                    setattr(sl, name, value)

    def test_conexion_handlers_in_order(self):
        for label, bindings, outcome, expected in [
                ("first handler takes what HTTPError names",
                 {"HTTPError": KeyboardInterrupt}, KeyboardInterrupt(), "box"),
                ("second handler takes what ConnectionError names",
                 {"ConnectionError": (SystemExit, rx.SSLError)}, SystemExit(3), "box"),
                ("last handler is the module's Exception when it has one",
                 {"Exception": GeneratorExit}, GeneratorExit(), "box"),
                ("Exception of the module no longer covers errors",
                 {"Exception": GeneratorExit}, raiser(RuntimeError("x")), RuntimeError),
                ("ssl failure without a ConnectionError handler falls to Exception",
                 {"ConnectionError": rx.HTTPError}, rx.SSLError("bad certificate"), "box"),
                ("first name gone", {"HTTPError": _GONE}, rx.ConnectionError("x"), NameError),
                ("second name gone, never reached", {"ConnectionError": _GONE}, rx.HTTPError("500"), "box"),
                ("second name gone", {"ConnectionError": _GONE}, rx.ConnectionError("x"), NameError),
                ("defaults: interrupts pass", {}, KeyboardInterrupt(), KeyboardInterrupt)]:
            for with_file in (False, True):
                requests.reset()
                wx.reset()
                requests.reply(outcome)
                args = ({}, "https://h.test/x/", {}, self.report if with_file else None)
                if expected == "box":
                    self.assertIsNone(self.call_with(bindings, sl.conexion, *args), label)
                    self.assertEqual(len(wx.dialogs), 1, label)
                else:
                    with self.assertRaises(expected) as ctx:
                        self.call_with(bindings, sl.conexion, *args)
                    if expected is NameError:
                        name = list(bindings)[0]
                        self.assertEqual(str(ctx.exception), "name '%s' is not defined" % name, label)
                    self.assertEqual(wx.dialogs, [], label)
                self.assertTrue(requests.calls[0].files_closed(), label)

    def test_a_name_error_of_the_handlers_escapes_conexion(self):
        requests.reply(rx.ConnectionError("x"))
        result = self.call_with({"HTTPError": _GONE}, sl.postCreacionActuacionCae,
                                dicc={}, token=USER_TOKEN, file=self.report)
        self.assertEqual(result, {"error": "error"})
        self.assertEqual(wx.dialogs, [])
        self.assertTrue(requests.calls[0].files_closed())

    def test_token_functions_catch_what_connection_error_names(self):
        for f, args in [(sl.getToken, ("u", "p")), (sl.compruebaToken, (USER_TOKEN,)),
                        (sl.getUserInfo, (USER_TOKEN,))]:
            for label, bindings, outcome, expected in [
                    ("rebound", {"ConnectionError": rx.HTTPError}, rx.HTTPError("500"), CONNECTION_FAILURE),
                    ("rebound, a real connection error passes", {"ConnectionError": rx.HTTPError},
                     rx.ConnectionError("x"), rx.ConnectionError),
                    ("gone", {"ConnectionError": _GONE}, rx.SSLError("x"), NameError),
                    ("gone, not needed on success", {"ConnectionError": _GONE},
                     reply({"access_token": "abcdef", "active": True}), None)]:
                requests.reset()
                requests.reply(outcome)
                label = "%s: %s" % (f.__name__, label)
                if isinstance(expected, type) and issubclass(expected, BaseException):
                    self.assertRaises(expected, self.call_with, bindings, f, *args)
                elif expected is None:
                    self.call_with(bindings, f, *args)
                else:
                    self.assertEqual(self.call_with(bindings, f, *args), expected, label)
        self.assertEqual(wx.dialogs, [])


if __name__ == "__main__":
    unittest.main()
