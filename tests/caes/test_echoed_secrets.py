# -*- coding: utf-8 -*-
"""A server that answers with what it received.

The credentials are drawn for the run (with "&", "=", "+", a blank and a
non-ASCII letter) and written to the settings file; a fresh interpreter runs
the CAE client and the CAE action against a loopback server that echoes each
request: in a refusal's description, in an error reply holding the request's
headers, and in a redirect to an address of another scheme.  Nothing the
process writes (standard output, standard error), no message box and no
error that reaches the caller may show a credential in any form: as written,
escaped by repr or JSON, form-encoded, or as the credential of "Bearer".
"""
# memcheck: skip   (starts interpreters and waits on loopback servers)
import json
import os
import random
import shutil
import tempfile
import time
import unittest
import urllib

import caeskit
from caeskit import SETTINGS, ServerTestCase
import requests
import requests.exceptions as rx
import wx
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
from support import fresh
from support.faultyserver import RawServer, json_reply, reply_bytes

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS_TESTS = os.path.join(os.path.dirname(HERE), "caesModels")

LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
ACCENTED = u"\xf1\xe9\xfc\xc7\u20ac"
# What a bearer token is made of (letters, digits and "-._~+/", "=" at the
# end): the token the server issues to the query account, which no call
# knows, is masked as the credential of "Bearer".
B64TOKEN = LETTERS + "-._~+/"


def draw(rng, size=20):
    """A credential of the run: random letters around "&", "=", "+", a blank
    and a non-ASCII letter, as unicode (never a blank at either end, which
    the settings file would drop)."""
    chars = [rng.choice(LETTERS) for _ in range(size)] + [u"&", u"=", u"+", u" ", rng.choice(ACCENTED)]
    middle = chars[1:]
    rng.shuffle(middle)
    return u"".join([chars[0]] + middle + [rng.choice(LETTERS)])


def draw_issued(rng, size=32):
    return "".join(rng.choice(B64TOKEN) for _ in range(size)) + "="


def forms(secret):
    """Every form in which the run's output could show a credential: as
    written, repr and JSON escapes (and those escaped once more), its
    UTF-8 bytes form-encoded as the token request and the client encode
    them, and the bytes read one character per byte."""
    return caeskit.forms(secret, encoded=True)


def gopher(req):
    """A redirect to another scheme whose address carries the request."""
    where = "gopher://127.0.0.1/" + req.raw.replace("\r\n", " ")
    return reply_bytes(302, "", [("Location", where)])


class EchoServer(RawServer):
    """Answers each path as `modes` says (a mode per path, changed by the
    child through a request to /mode/<path>/<mode>)."""

    def __init__(self, issued):
        self.issued = issued
        self.modes = {}
        RawServer.__init__(self, self.answer_request, seconds=120)

    def answer_request(self, req):
        if req.target.startswith("/mode/"):
            _, _, path, mode = req.target.split("/", 3)
            self.modes[path] = mode
            return json_reply({})
        path = req.target.strip("/").split("/")[-1]
        mode = self.modes.get(path, "echo")
        if mode == "grant":
            return json_reply({"access_token": self.issued, "token_type": "Bearer"})
        if mode == "redirect":
            return gopher(req)
        if mode == "refuse":   # the refusal's description repeats the body
            return json_reply({"error": "invalid_grant", "error_description": req.body}, 400)
        if mode == "headers":  # the headers as they came, line breaks and all
            return json_reply({"error": req.raw.split("\r\n\r\n", 1)[0]}, 400)
        if mode == "header-object":
            return json_reply({"error": dict(req.header_list)}, 400)
        return json_reply({"echo": req.raw})


CHILD = r"""
import json, os, sys, traceback, urllib2
sys.path.insert(0, %(models_tests)r)
params = json.load(open(os.environ["ECHO_PARAMS"]))
import wx
from Quillmar.librerias.interfazTrd_v3200.caes import serverLink as sl
from Quillmar.librerias.interfazTrd_v3200.caes import models as M
import modelskit as kit

def mode(path, m):
    urllib2.urlopen(params["base"] + "mode/" + path + "/" + m).read()

def utf8(u):
    return u.encode("utf-8")

def action(token):
    with kit.FakeSheets():
        a = kit.actuacion(kit.conjunto(base=kit.proyecto()))
        s = M.Ficha_Res070_envolvente_renovacionHuecos()
        s.actuacion = a
        return a.conexionServidorCaes(token=token, aceptado=False, versionComplemento=u"1.0")

rows = [
    ("token refused", {"token": "refuse"}, lambda: sl.getToken("usuario", params["password"])),
    ("action, query account refused", {"token": "refuse"}, lambda: sl.postCreacionActuacionCae({"a": "b"})),
    ("action step, caller's token", {"creacionActuacionCaeDesdeTrd": "headers"},
     lambda: action(utf8(params["user_token"]))),
    ("action step, query account", {"token": "grant", "creacionActuacionCaeDesdeTrd": "headers"},
     lambda: action(None)),
    ("action step, headers as an object", {"token": "grant", "creacionActuacionCaeDesdeTrd": "header-object"},
     lambda: action(None)),
    ("token redirected", {"token": "redirect"}, lambda: sl.getToken("usuario", params["password"])),
    ("token check redirected", {"introspect": "redirect"},
     lambda: sl.compruebaToken(utf8(params["user_token"]))),
    ("profile redirected", {"profile": "redirect"}, lambda: sl.getUserInfo(utf8(params["user_token"]))),
    ("token check echoed", {"introspect": "echo"}, lambda: sl.compruebaToken(utf8(params["user_token"]))),
    ("profile echoed", {"profile": "echo"}, lambda: sl.getUserInfo(utf8(params["user_token"]))),
    ("action redirected", {"creacionActuacionCaeDesdeTrd": "redirect"},
     lambda: sl.postCreacionActuacionCae({"a": "b"}, utf8(params["user_token"]))),
]
out = []
for label, modes, call in rows:
    for path in ("token", "introspect", "profile", "creacionActuacionCaeDesdeTrd"):
        mode(path, modes.get(path, "echo"))
    del wx.dialogs[:]
    sys.stdout.write("-- %%s\n" %% label)
    row = {"label": label}
    try:
        result = call()
        row["result"] = type(result).__name__
    except Exception as e:
        row["error"] = type(e).__name__
        row["texts"] = [repr(e), repr(e.args), repr(getattr(e, "strerror", None)),
                        repr(getattr(e, "filename", None)), repr(e.__dict__)]
        for f in (str, unicode):
            try:
                row["texts"].append(repr(f(e)))
            except Exception as again:
                row["texts"].append("%%s fails: %%s" %% (f.__name__, type(again).__name__))
        row["texts"].append("".join(traceback.format_exception_only(type(e), e)))
    row["boxes"] = [d.message for d in wx.dialogs]
    out.append(row)
    sys.stdout.flush()
with open(os.environ["ECHO_RESULT"], "wb") as f:
    json.dump(out, f)
"""


class EchoingServerTest(unittest.TestCase):
    """One run of the child for every test: each test looks at the rows of
    one path."""

    @classmethod
    def setUpClass(cls):
        rng = random.Random()
        cls.seed = rng.randint(0, 2 ** 32)
        rng.seed(cls.seed)
        cls.credentials = dict((name, draw(rng)) for name in
                               ("client_secret", "tokenIntrospeccion", "passwordConsulta", "password",
                                "user_token"))
        cls.issued = draw_issued(rng)
        cls.secrets = dict((name, forms(value)) for name, value in cls.credentials.items())
        cls.secrets["issued token"] = forms(cls.issued)
        tmp = tempfile.mkdtemp()
        try:
            cls.run_child(tmp)
        finally:
            shutil.rmtree(tmp)

    @classmethod
    def run_child(cls, tmp):
        with EchoServer(cls.issued) as srv:
            base = srv.url("/")
            settings = os.path.join(tmp, "ajustes.ini")
            values = [("server", base), ("serverCaes", srv.url("/gestion/")),
                      ("client_id", "clienteDePrueba0123456789"), ("usuarioConsulta", "usuarioConsulta"),
                      ("perfilConsulta", '{"username": "usuarioConsulta", "id": 41}')]
            values += [(k, cls.credentials[k].encode("utf-8"))
                       for k in ("client_secret", "tokenIntrospeccion", "passwordConsulta")]
            with open(settings, "wb") as f:
                f.write("[caes]\n" + "".join("%s = %s\n" % kv for kv in values))
            params = os.path.join(tmp, "params.json")
            with open(params, "wb") as f:
                json.dump(dict(cls.credentials, base=base), f)
            results = os.path.join(tmp, "results.json")
            cls.status, cls.out, cls.err = fresh.run(
                CHILD % {"models_tests": MODELS_TESTS},
                env={"QUILLMAR_SETTINGS": settings, "ECHO_PARAMS": params, "ECHO_RESULT": results,
                     "NETRC": os.path.join(tmp, "none")})
            cls.seen = list(srv.seen)
        cls.written = ""
        cls.rows = {}
        if os.path.exists(results):
            with open(results, "rb") as f:
                cls.written = f.read()
            cls.rows = dict((r["label"], r) for r in json.loads(cls.written))
        # Standard output cut into the rows' sections.
        cls.sections = {}
        label = None
        for line in cls.out.splitlines():
            if line.startswith("-- "):
                label = line[3:]
                cls.sections[label] = []
            elif label is not None:
                cls.sections[label].append(line)

    def setUp(self):
        self.assertEqual(self.status, 0, "seed %d\n%s\n%s" % (self.seed, self.out, self.err))

    def assertNothingShown(self, texts, where):
        for name, every_form in sorted(self.secrets.items()):
            for form in sorted(every_form):
                if len(form) < 4:
                    continue
                for text in texts:
                    if isinstance(text, unicode):
                        text = text.encode("utf-8")
                    self.assertNotIn(form.encode("utf-8"), text, "seed %d, %s: %s shown as %r in\n%s"
                                     % (self.seed, where, name, form, text))

    def assertRowsClean(self, *labels):
        """Nothing of the run in the rows' lines, boxes and errors' texts
        (repr, args, strerror, filename, attributes, str, unicode, the
        traceback's last line)."""
        for label in labels:
            row = self.rows[label]
            self.assertNothingShown(["\n".join(self.sections[label])] + row["boxes"] + row.get("texts", []),
                                    label)

    def test_a_refusal_repeating_the_token_request(self):
        self.assertRowsClean("token refused", "action, query account refused")
        # Its line: the body as received, form-encoded credentials masked.
        line = self.sections["token refused"][1]
        self.assertTrue(line.startswith("Error: client_id=clienteDePrueba0123456789&client_secret=***&"), line)
        self.assertTrue(line.endswith("&grant_type=password&username=usuario&password=***"), line)
        self.assertEqual(len(self.rows["action, query account refused"]["boxes"]), 1)

    def test_the_action_line_with_the_request_headers(self):
        labels = ("action step, caller's token", "action step, query account",
                  "action step, headers as an object")
        self.assertRowsClean(*labels)
        for label in labels:
            lines = [l for l in self.sections[label] if l.startswith("Error en la respuesta del servidor: ")]
            self.assertEqual(len(lines), 1, (label, self.sections[label]))
            self.assertIn("Bearer ***", lines[0])
            self.assertEqual(self.rows[label]["result"], "dict")   # the reply itself is returned
            if label != "action step, headers as an object":
                # the server's own line breaks, escaped, on the one line
                self.assertIn("HTTP/1.1\\r\\nHost: 127.0.0.1:", lines[0])

    def test_a_redirect_to_another_scheme(self):
        # No request of the CAE client follows a redirect (each carries
        # credentials): a redirect is a failed connection.
        labels = ("token redirected", "token check redirected", "profile redirected")
        self.assertRowsClean(*(labels + ("action redirected",)))
        for label in labels:
            row = self.rows[label]
            self.assertNotIn("error", row)
            self.assertEqual(row["result"], "dict", row)
        self.assertEqual(len(self.rows["action redirected"]["boxes"]), 1)
        self.assertIn("not followed", self.rows["action redirected"]["boxes"][0])

    def test_replies_echoing_the_request(self):
        self.assertRowsClean("token check echoed", "profile echoed")
        for label in ("token check echoed", "profile echoed"):
            # address, reply text (one line), parsed reply
            self.assertEqual(len(self.sections[label]), 3, self.sections[label])

    def test_nothing_anywhere(self):
        # The server did receive the credentials, in the forms masked here.
        received = "".join(r.raw for r in self.seen)
        self.assertIn(urllib.quote_plus(self.credentials["password"].encode("utf-8")), received)
        self.assertIn("Bearer " + self.issued, received)
        self.assertIn("Bearer " + self.credentials["user_token"].encode("utf-8"), received)
        shown = [self.out, self.err, self.written]
        for row in self.rows.values():
            shown += row.get("texts", []) + row["boxes"]
        self.assertNothingShown(shown, "the whole run")


def requoted(raw):
    """How the client quotes an address it was redirected to."""
    return urllib.quote(raw, safe="!#$%&'()*+,/:;=?@[]~")


class ErrorsQuotingTheRequestTest(ServerTestCase):
    """Errors of the client whose text quotes the request in the forms the
    client gives it (the address of a redirect, repr of that address, the
    header lines), through each token function."""

    PASSWORD = u"P4ss w&rd=+\xf1Xy"
    TOKEN = u"T0k en&=+\xe9Usuario"

    def setUp(self):
        ServerTestCase.setUp(self)
        sl.client_secret = u"Cl1ente S3cr&t=+\xfc0".encode("utf-8")
        self.extra_secrets = sorted(set.union(*[forms(v) for v in (self.PASSWORD, self.TOKEN,
                                                                    sl.client_secret.decode("utf-8"))]))

    def test_errors_keep_their_class_masked(self):
        token, password, secret = self.TOKEN.encode("utf-8"), self.PASSWORD.encode("utf-8"), sl.client_secret
        body = "client_id=x&client_secret=%s&grant_type=password&username=u&password=%s" % (
            urllib.quote_plus(secret), urllib.quote_plus(password))
        for label, error, call in [
                ("token, redirect address", rx.InvalidSchema("No connection adapters were found for %r"
                                                             % ("gopher://h/" + requoted(body))),
                 lambda: sl.getToken("u", self.PASSWORD)),
                ("token, address as written", rx.InvalidSchema("No connection adapters were found for '%s'"
                                                               % ("gopher://h/?" + secret + "&" + password)),
                 lambda: sl.getToken("u", self.PASSWORD)),
                ("profile, header lines", rx.InvalidSchema("gopher://h/" + requoted("Authorization: Bearer " + token)),
                 lambda: sl.getUserInfo(token)),
                ("token check, several arguments", rx.TooManyRedirects(
                    u"token=" + urllib.quote_plus(token).decode("ascii"), 3, [token], {"t": token}),
                 lambda: sl.compruebaToken(token)),
                ("token check, an IOError's fields", rx.InvalidURL(2, "Bearer " + token, "/" + token),
                 lambda: sl.compruebaToken(token))]:
            requests.reset()
            requests.reply(error)
            with self.assertRaises(type(error)) as cm:
                call()
            e = cm.exception
            self.assertIs(e, error, label)
            shown = [repr(e), repr(e.args), str(e), unicode(e), repr(e.message), repr(e.strerror),
                     repr(e.filename), repr(e.__dict__)]
            for text in shown:
                self.assertIn("***", "".join(shown), label)
                for form in self.extra_secrets:
                    if len(form) >= 4:
                        self.assertNotIn(form, text, (label, form, text))


def quoted_forms(secret):
    """The forms in which the client quotes a credential: as written, repr
    and JSON escapes (and those escaped once more), its UTF-8 bytes as a form
    and as a redirect address encode them and read one character per byte;
    for the credential and for it lower- and upper-cased."""
    out = set()
    for v in (secret, secret.lower(), secret.upper()):
        raw = v.encode("utf-8")
        out |= caeskit.forms(v)
        out |= set([urllib.quote_plus(raw).decode("ascii"), requoted(raw).decode("ascii"),
                    raw.decode("latin-1")])
    return out


def case_changed(secret):
    """A text holding every quoted form of `secret`, lower- and upper-cased
    as a whole, as unicode and as UTF-8 bytes (a byte text's lower() and
    upper() change only ASCII)."""
    text = u" | ".join(sorted(quoted_forms(secret)))
    return [("unicode lower", text.lower()), ("unicode upper", text.upper()),
            ("bytes lower", text.encode("utf-8").lower()), ("bytes upper", text.encode("utf-8").upper())]


class CaseChangedFormsTest(ServerTestCase):
    """A client or a server that quotes the request lower- or upper-cased (the
    client lower-cases some header values it quotes in its errors): each
    credential is masked whatever the case of its letters, non-ASCII letters
    included (the micro sign upper-cases to a Greek letter), in an error that
    reaches the caller, a diagnostic line and an error box."""

    PASSWORD = u"P4ss w&rd=+\xf1Xy\xb5"
    TOKEN = u"T0k en&=+\xe9Usuario\xff"
    CLIENT_SECRET = u"Cl1ente S3cr&t=+\xfc0\xc7"
    QUERY_PASSWORD = u"Cl4ve Consulta=+\xd1"

    def setUp(self):
        ServerTestCase.setUp(self)
        sl.client_secret = self.CLIENT_SECRET.encode("utf-8")
        sl.passwordConsulta = self.QUERY_PASSWORD.encode("utf-8")
        self.every_form = set()
        for v in (self.PASSWORD, self.TOKEN, self.CLIENT_SECRET, self.QUERY_PASSWORD):
            self.every_form |= quoted_forms(v)
        self.extra_secrets = sorted(self.every_form)

    def assertNoFormInAnyCase(self, shown, label):
        for text in shown:
            if not isinstance(text, unicode):
                text = text.decode("utf-8", "replace")
            for form in self.every_form:
                if len(form) >= 4:
                    for case in (unicode.lower, unicode.upper):
                        self.assertNotIn(case(form), case(text), (label, form, text))

    def error_texts(self, call):
        try:
            call()
        except rx.RequestException as e:
            texts = [repr(e), repr(e.args), repr(e.message)]
            try:
                texts.append(unicode(e))
            except UnicodeError:
                pass
            return texts
        self.fail("no error: %r" % call)

    def calls(self):
        """(label, secret, what the server's reply holds -> what is shown)."""
        dicc = {"a": "b"}

        def refusal(text):
            return requests.respuesta(json.dumps({"error": "invalid_grant", "error_description": text}), 400)

        def reply_then(answer, call, shown):
            def run():
                requests.reply(answer)
                result = call()
                return shown(result)
            return run

        lines = lambda result: [self.console.getvalue()]
        boxes = lambda result: [d.message for d in wx.dialogs] + [self.console.getvalue()]
        return [
            ("error, client_secret", self.CLIENT_SECRET, lambda text: self.error_texts(
                reply_then(rx.InvalidSchema(text), lambda: sl.getToken("u", self.PASSWORD), None))),
            ("error, password", self.PASSWORD, lambda text: self.error_texts(
                reply_then(rx.InvalidSchema(text), lambda: sl.getToken("u", self.PASSWORD), None))),
            ("error, caller's token", self.TOKEN, lambda text: self.error_texts(
                reply_then(rx.InvalidSchema(text), lambda: sl.compruebaToken(self.TOKEN.encode("utf-8")), None))),
            ("line, client_secret", self.CLIENT_SECRET,
             lambda text: reply_then(refusal(text), lambda: sl.getToken("u", self.PASSWORD), lines)()),
            ("line, password", self.PASSWORD,
             lambda text: reply_then(refusal(text), lambda: sl.getToken("u", self.PASSWORD), lines)()),
            ("line, caller's token", self.TOKEN,
             lambda text: reply_then(requests.respuesta(json.dumps({"echo": text})),
                                     lambda: sl.getUserInfo(self.TOKEN.encode("utf-8")), lines)()),
            ("box, client_secret", self.CLIENT_SECRET,
             lambda text: reply_then(refusal(text), lambda: sl.postCreacionActuacionCae(dicc), boxes)()),
            ("box, query password", self.QUERY_PASSWORD,
             lambda text: reply_then(refusal(text), lambda: sl.postCreacionActuacionCae(dicc), boxes)()),
            ("box, caller's token", self.TOKEN,
             lambda text: reply_then(rx.InvalidSchema(text),
                                     lambda: sl.postCreacionActuacionCae(dicc, self.TOKEN.encode("utf-8")),
                                     boxes)()),
        ]

    def test_every_form_in_either_case(self):
        for label, secret, show in self.calls():
            for how, text in case_changed(secret):
                requests.reset()
                wx.reset()
                del self.console.chunks[:]
                shown = show(text)
                if label.startswith("box"):
                    self.assertEqual(len(wx.dialogs), 1, (label, how))
                self.assertIn("***", "".join(t if isinstance(t, str) else t.encode("utf-8") for t in shown),
                              (label, how))
                self.assertNoFormInAnyCase(shown, "%s, %s" % (label, how))

    def test_a_long_text_is_masked_in_one_pass_per_secret(self):
        # Many case-changed copies in a long text: masked in about the time
        # of one copy times their number (no pass per occurrence).
        text = (u"x" * 40 + self.PASSWORD.upper()) * 20000 + u"Y" * 100000
        start = time.time()
        texts = self.error_texts(lambda: (requests.reply(rx.InvalidSchema(text)), sl.getToken("u", self.PASSWORD)))
        self.assertLess(time.time() - start, 5)
        self.assertNoFormInAnyCase([texts[0][:2000]], "long text")



class OccurrencesMaskedTest(ServerTestCase):
    """Which occurrences of a credential are masked in a text the client
    quotes (the caller's token, in an error raised by the HTTP client), and
    how long it takes when the token and the text are made to slow a search
    down."""

    def masked(self, token, text):
        """The text of the error compruebaToken(token) raises when the HTTP
        client fails with `text`, as it reaches the caller."""
        requests.reset()
        requests.reply(rx.InvalidSchema(text))
        with self.assertRaises(rx.InvalidSchema) as cm:
            sl.compruebaToken(token.encode("utf-8"))
        return cm.exception.args[0]

    def test_occurrences_masked_left_to_right_without_overlaps(self):
        # Each occurrence is masked once it is found, and the search goes on
        # after it: of candidates that overlap, the leftmost is masked and
        # what remains of the others is kept.
        for label, token, text, expected in [
                ("overlapping candidates, periodic token", u"aaaa", u"aaaaaaaaaa|aaaaaaa",
                 u"******aa|***aaa"),
                ("overlapping candidates, a border", u"abab", u"xabababx ababab", u"x***abx ***ab"),
                ("adjacent occurrences", u"T0kenT0ken", u"T0kenT0kenT0kenT0kenT0ken", u"******T0ken"),
                ("a false start sharing a border with the token", u"abcabd", u"abcababcabd abcabcabd",
                 u"abcab*** abc***"),
                ("a false start of the token's letter but one", u"aaab", u"aaaaaaab aab aaab",
                 u"aaaa*** aab ***"),
                ("at the very start and the very end", u"T0kenDeUsuario", u"T0kenDeUsuario and T0kenDeUsuario",
                 u"*** and ***"),
                ("a text that is the token", u"T0kenDeUsuario", u"T0kenDeUsuario", u"***"),
                ("the token cut at the end", u"T0kenDeUsuario", u"x T0kenDeUsuari", u"x T0kenDeUsuari"),
                ("other letter cases", u"ToKeNdeUsuario", u"[TOKENDEUSUARIO tokendeusuario tOkEnDeUsUaRiO]",
                 u"[*** *** ***]"),
                ("a letter beyond ASCII in either case", u"T0ken\xb5\xf1x", u"T0KEN\u039c\xd1X, t0ken\xb5\xf1x",
                 u"***, ***"),
                ("letters beyond the first plane", u"T0k\U0001d11e\U0001d11en",
                 u"\U0001d11eT0k\U0001d11e\U0001d11en\U0001d11e", u"\U0001d11e***\U0001d11e"),
                ("nothing to mask", u"T0kenDeUsuario", u"T0ken DeUsuario", u"T0ken DeUsuario")]:
            self.assertEqual(self.masked(token, text), expected, label)

    def test_a_periodic_token_in_a_long_text_of_its_letter(self):
        # A token of one letter repeated but one other in its middle, against
        # a text of that letter (upper-cased) followed by the token: a
        # search that compares the token at every place of the text anew
        # takes the text's length times the token's.
        token = u"a" * 5000 + u"b" + u"a" * 5000
        text = u"A" * 1000000 + token.upper()
        start = time.time()
        shown = self.masked(token, text)
        elapsed = time.time() - start
        self.assertEqual(shown, u"A" * 1000000 + u"***")
        self.assertLess(elapsed, 1.0)


if __name__ == "__main__":
    unittest.main()
