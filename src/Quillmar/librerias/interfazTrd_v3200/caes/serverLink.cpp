// Client of the OAuth2 authorisation server and of the CAE management
// application: token, token check, user profile, and the form POST that
// creates a CAE action.
//
// Addresses and credentials are settings of the add-on (see docs/settings.md),
// read once when the module loads from the [caes] section of the add-on's
// INI file and kept as module attributes of the same name.  A setting that is
// missing (or empty) is bound as None; the module still loads, and a call that
// needs it reports which setting is missing, never a value.
//
// Every request carries the network time-out of the settings (section [red],
// read when the module loads); a server that does not answer in time counts
// as a failed connection.
//
// Diagnostics go to standard output and can never raise; credentials and
// tokens known to a call are masked out of every diagnostic line and of every
// message shown to the user, in every form in which a printed value can show
// them (as they are, escaped by repr, escaped as JSON).
#include "qm/qm.h"
#include "qs/settings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Module globals, looked up at each call.
const qm::Name n_json("json");
const qm::Name n_requests("requests");
const qm::Name n_HTTPError("HTTPError");
const qm::Name n_ConnectionError("ConnectionError");
const qm::Name n_Exception("Exception");
const qm::Name n_wx("wx");
const qm::Name n_urljoin("urljoin");
const qm::Name n_server("server");
const qm::Name n_serverCaes("serverCaes");
const qm::Name n_client_id("client_id");
const qm::Name n_client_secret("client_secret");
const qm::Name n_tokenIntrospeccion("tokenIntrospeccion");
const qm::Name n_usuarioConsulta("usuarioConsulta");
const qm::Name n_passwordConsulta("passwordConsulta");
const qm::Name n_conexion("conexion");
const qm::Name n_getToken("getToken");
const qm::Name n_open("open");

// Seconds every request waits for the server (set while the module loads).
double g_timeout = qm::kDefaultNetworkTimeout;

// Attributes and methods of the objects used.
const qm::Name n_post("post");
const qm::Name n_get("get");
const qm::Name n_loads("loads");
const qm::Name n_text("text");
const qm::Name n_format("format");
const qm::Name n_MessageDialog("MessageDialog");
const qm::Name n_OK("OK");
const qm::Name n_ICON_ERROR("ICON_ERROR");
const qm::Name n_ShowModal("ShowModal");
const qm::Name n_Destroy("Destroy");

// The settings, in the order they are bound.
#define QM_CAES_SETTINGS                                                                          \
    "server", "serverCaes", "client_id", "client_secret", "tokenIntrospeccion", "usuarioConsulta", \
        "passwordConsulta"
const char* const kSettings[] = {QM_CAES_SETTINGS};

// ---------------------------------------------------------------- texts

// Bytes as text: UTF-8 when they are, else Windows-1252, else Latin-1 (which
// never fails).
qm::Ref decode_bytes(PyObject* s) {
    const char* p = PyString_AS_STRING(s);
    Py_ssize_t n = PyString_GET_SIZE(s);
    static const char* const kCodecs[] = {"utf-8", "cp1252", "latin-1"};
    for (const char* codec : kCodecs) {
        PyObject* u = PyUnicode_Decode(p, n, codec, "strict");
        if (u) return qm::Ref::steal(u);
        PyErr_Clear();
    }
    return qm::Ref::steal(PyUnicode_Decode(p, n, "latin-1", "replace"));
}

// Any object as unicode text, for diagnostics and messages; never raises
// a conversion error (unicode(), else str(), else repr(), else the type name).
qm::Ref as_text(PyObject* o) {
    if (PyUnicode_Check(o)) return qm::Ref::borrow(o);
    if (PyString_Check(o)) return decode_bytes(o);
    PyObject* u = PyObject_Unicode(o);
    if (u) return qm::Ref::steal(u);
    PyErr_Clear();
    qm::Ref s = qm::Ref::steal_or_null(PyObject_Str(o));
    if (!s) {
        PyErr_Clear();
        s = qm::Ref::steal_or_null(PyObject_Repr(o));
    }
    if (s && PyString_Check(s.get())) return decode_bytes(s);
    s.reset();
    PyErr_Clear();
    return qm::text(Py_TYPE(o)->tp_name);
}

// Values that must never reach standard output or a message box.  Values
// shorter than kMinSecret characters are not masked: they occur by chance in
// ordinary words, and no credential of the add-on is that short.
const Py_ssize_t kMinSecret = 4;

// The inside of a quoted form of `o` as unicode: repr(o) or json.dumps(o)
// without its quotes (and the u prefix of a unicode repr); null when it
// cannot be made.
qm::Ref quoted_inside(PyObject* o, bool json, bool ensure_ascii) {
    qm::Ref r;
    try {
        if (json) {
            static qm::Keep dumps;  // the interpreter's own, never the host's binding
            if (!dumps) {
                qm::Ref mod = qm::Ref::steal(PyImport_ImportModule("json"));
                dumps = qm::getattr(mod, "dumps");
            }
            qm::Ref args = qm::tuple_of({o});
            qm::Ref kw = qm::new_dict();
            qm::set_item(kw, "ensure_ascii", ensure_ascii ? Py_True : Py_False);
            r = qm::Ref::steal(PyObject_Call(dumps, args, kw));
        } else {
            r = qm::Ref::steal(PyObject_Repr(o));
        }
    } catch (const qm::Error&) {
        PyErr_Clear();
        return qm::Ref();
    }
    qm::Ref t = as_text(r);
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    Py_ssize_t start = (n > 0 && u[0] == 'u') ? 2 : 1;
    if (n < start + 1) return qm::Ref();
    return qm::Ref::steal(PyUnicode_FromUnicode(u + start, n - start - 1));
}

struct Secrets {
    std::vector<qm::Ref> values;  // unicode, at least kMinSecret characters

    void push(const qm::Ref& t) {
        if (!t || PyUnicode_GET_SIZE(t.get()) < kMinSecret) return;
        for (const qm::Ref& v : values)
            if (PyUnicode_GET_SIZE(v.get()) == PyUnicode_GET_SIZE(t.get()) &&
                PyUnicode_Compare(v.get(), t.get()) == 0)
                return;
        values.push_back(t);
    }
    // The text and the escaped forms a printed value gives it: repr of the
    // unicode text and of its bytes (UTF-8, Windows-1252, Latin-1), JSON with
    // and without ASCII escapes; and those forms escaped once more (a reply
    // that quotes a printed value, printed in its turn).
    void push_forms(const qm::Ref& t, int depth = 2) {
        push(t);
        if (depth == 0) return;
        std::vector<qm::Ref> variants = {quoted_inside(t, false, false), quoted_inside(t, true, true),
                                         quoted_inside(t, true, false)};
        for (const char* codec : {"utf-8", "cp1252", "latin-1"}) {
            PyObject* b = PyUnicode_AsEncodedString(t.get(), codec, "strict");
            if (!b) {
                PyErr_Clear();
                continue;
            }
            qm::Ref bytes = qm::Ref::steal(b);
            variants.push_back(quoted_inside(bytes, false, false));
        }
        for (const qm::Ref& v : variants)
            if (v && PyUnicode_Compare(v.get(), t.get()) != 0) push_forms(v, depth - 1);
    }

    void add(PyObject* v) {
        if (!v || v == Py_None) return;
        if (!PyString_Check(v) && !PyUnicode_Check(v)) return;
        qm::Ref t = as_text(v);
        push_forms(t);
        // A byte secret may also appear decoded the other way round.
        if (PyString_Check(v)) {
            push(quoted_inside(v, false, false));
            PyObject* l = PyUnicode_Decode(PyString_AS_STRING(v), PyString_GET_SIZE(v), "latin-1", "strict");
            if (l) {
                qm::Ref lt = qm::Ref::steal(l);
                push_forms(lt);
            } else {
                PyErr_Clear();
            }
        }
    }
    // The credentials of the module's settings, as they are now.
    void add_settings(const qm::Call& c) {
        const qm::Name* names[] = {&n_client_secret, &n_tokenIntrospeccion, &n_passwordConsulta};
        PyObject* g = c.globals();
        for (const qm::Name* n : names) add(PyDict_GetItem(g, n->get()));
    }
    // The bearer token of an Authorization header, and the header value.
    // The headers are read from a copy of their items, each held while it is
    // read: a text's own methods may run code that changes the dictionary.
    void add_headers(PyObject* headers) {
        if (!headers || !PyDict_Check(headers)) return;
        qm::Ref items = qm::Ref::steal(PyDict_Items(headers));
        for (Py_ssize_t h = 0; h < PyList_GET_SIZE(items.get()); ++h) {
            qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(items.get(), h));
            PyObject* k = PyTuple_GET_ITEM(item.get(), 0);
            PyObject* v = PyTuple_GET_ITEM(item.get(), 1);
            if (!PyString_Check(k) && !PyUnicode_Check(k)) continue;
            qm::Ref kt = as_text(k);
            qm::Ref lower = qm::Ref::steal_or_null(PyObject_CallMethod(kt.get(), const_cast<char*>("lower"), nullptr));
            if (!lower) {
                PyErr_Clear();
                continue;
            }
            if (!qm::text_eq(lower, "authorization")) continue;
            qm::Ref vt = as_text(v);
            const Py_UNICODE* u = PyUnicode_AS_UNICODE(vt.get());
            Py_ssize_t n = PyUnicode_GET_SIZE(vt.get());
            Py_ssize_t i = 0;
            while (i < n && u[i] != ' ') ++i;
            while (i < n && u[i] == ' ') ++i;
            if (i > 0 && n - i >= kMinSecret) {
                qm::Ref rest = qm::Ref::steal(PyUnicode_FromUnicode(u + i, n - i));
                push_forms(rest);
            }
            add(vt);
        }
    }

    // The text with every secret replaced by "***", longest first.
    qm::Ref mask(qm::Ref t) const {
        std::vector<qm::Ref> sorted(values);
        std::stable_sort(sorted.begin(), sorted.end(), [](const qm::Ref& a, const qm::Ref& b) {
            return PyUnicode_GET_SIZE(a.get()) > PyUnicode_GET_SIZE(b.get());
        });
        qm::Ref stars = qm::text("***");
        for (const qm::Ref& s : sorted) t = qm::Ref::steal(PyUnicode_Replace(t, s, stars, -1));
        return t;
    }
};

// One diagnostic line on standard output.  Never raises and leaves any
// pending error as it was.
void diag(PyObject* o, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = secrets.mask(as_text(o));
        qm::print_line(line);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}

// An error text as one line: every line break (CR LF, CR, LF and the other
// breaks unicode knows) becomes one blank, so that no text, the server's
// included, can add lines of its own to the console.
qm::Ref one_line(qm::Ref t) {
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    std::vector<Py_UNICODE> out;
    out.reserve(static_cast<size_t>(n));
    bool changed = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UNICODE ch = u[i];
        if (Py_UNICODE_ISLINEBREAK(ch)) {
            if (ch == '\r' && i + 1 < n && u[i + 1] == '\n') ++i;
            out.push_back(' ');
            changed = true;
        } else {
            out.push_back(ch);
        }
    }
    if (!changed) return t;
    return qm::Ref::steal(PyUnicode_FromUnicode(out.data(), static_cast<Py_ssize_t>(out.size())));
}

// One error line on standard output (see one_line and diag).
void diag_one_line(PyObject* o, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = one_line(as_text(o));
        diag(line, secrets);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}

void diag_error(PyObject* description, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = qm::Ref::steal(PyUnicode_Concat(qm::text("Error: "), as_text(description)));
        diag_one_line(line, secrets);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}

// The modal error box: no parent, the message, the caption u"Error", one OK
// button and the error icon.  Its own failures pass to the caller.
void error_box(const qm::Call& c, PyObject* message, const Secrets& secrets) {
    qm::Ref texto = secrets.mask(as_text(message));
    qm::Ref wx = c.global(n_wx);
    qm::Ref dialog_class = qm::getattr(wx, n_MessageDialog);
    qm::Ref ok = qm::getattr(wx, n_OK);
    qm::Ref icon = qm::getattr(wx, n_ICON_ERROR);
    qm::Ref style = qm::Ref::steal(PyNumber_Or(ok, icon));
    qm::Ref caption = qm::text("Error");
    qm::Ref dialog = qm::call(dialog_class, {Py_None, texto.get(), caption.get(), style.get()});
    qm::call_method(dialog, n_ShowModal);
    qm::call_method(dialog, n_Destroy);
}

// The secrets of a call of the token functions: the credentials of the
// settings, then the one the caller gave.
Secrets token_call_secrets(const qm::Call& c, PyObject* given) {
    Secrets secrets;
    secrets.add_settings(c);
    secrets.add(given);
    return secrets;
}

// ---------------------------------------------------------------- settings

// The failure result of the token functions for a missing setting: a
// dictionary whose "error_description" names it, as the server's own refusals
// and the connection-failure dictionary do.
qm::Ref missing_setting_result(const qm::Name& name, const Secrets& secrets) {
    qm::Ref message = qm::missing_setting_message(name.c_str());
    diag_error(message, secrets);
    qm::Ref d = qm::new_dict();
    qm::set_item(d, "error_description", message);
    return d;
}

qm::Ref connection_failure() {
    qm::Ref d = qm::new_dict();
    qm::set_item(d, "error_description", qm::bytes("Problema con la conexi\xf3n con el servidor"));
    return d;
}

// ---------------------------------------------------------------- helpers

// "Bearer {}".format(token), as the interpreter formats it.
qm::Ref bearer(PyObject* token) {
    qm::Ref tmpl = qm::bytes("Bearer {}");
    return qm::call_method(tmpl, n_format, {token});
}

qm::Ref one_header(const char* name, PyObject* value) {
    qm::Ref h = qm::new_dict();
    qm::set_item(h, name, value);
    return h;
}

qm::Ref parse_json(const qm::Call& c, PyObject* text) {
    qm::Ref json = c.global(n_json);
    qm::Ref loads = qm::getattr(json, n_loads);
    return qm::call(loads, {text});
}

// Whether the pending error is of the class that the module global `name`
// holds when the failure is handled, as an except clause naming that global
// tests it.  A global that is gone raises NameError in place of the pending
// error, as such a clause does.
bool pending_matches(const qm::Call& c, const qm::Name& name) {
    qm::Ref cls;
    {
        qm::ErrorAside pending;  // dropped when the lookup raises
        cls = c.global(name);
        pending.restore();
    }
    return PyErr_ExceptionMatches(cls) != 0;
}

// f(url, **kwargs) with the keywords in order.
qm::Ref call_kw_list(PyObject* f, PyObject* url, const std::vector<std::pair<const char*, PyObject*>>& kwargs) {
    qm::Ref t = qm::tuple_of({url});
    qm::Ref kw = qm::new_dict();
    for (const auto& kv : kwargs) qm::set_item(kw, kv.first, kv.second);
    return qm::Ref::steal(PyObject_Call(f, t, kw));
}

// Whether the pending error is the client's time-out (requests.exceptions.
// Timeout of the module's `requests`, looked up now).  Leaves the error set.
bool pending_is_timeout(const qm::Call& c) {
    qm::ErrorAside pending;
    qm::Ref timeout;
    // Held while its attributes are read: a lookup may run code.
    if (qm::Ref requests = qm::Ref::borrow(PyDict_GetItem(c.globals(), n_requests.get()))) {
        qm::Ref exc = qm::Ref::steal_or_null(PyObject_GetAttrString(requests, "exceptions"));
        if (exc) timeout = qm::Ref::steal_or_null(PyObject_GetAttrString(exc, "Timeout"));
    }
    if (PyErr_Occurred()) PyErr_Clear();
    pending.restore();
    return timeout && PyErr_ExceptionMatches(timeout) != 0;
}

// The network time-out, as the `timeout` option of the client.
qm::Ref timeout_option() { return qm::real(g_timeout); }

// Sends a request through the module's `requests` with the network
// time-out; a ConnectionError of the client (SSL failures included) or its
// time-out gives the connection-failure dictionary in `failure` and a null
// result.  Other errors pass.
qm::Ref send_guarded(const qm::Call& c, const qm::Name& method, PyObject* url,
                     std::initializer_list<std::pair<const char*, PyObject*>> kwargs, qm::Ref& failure) {
    qm::Ref requests = c.global(n_requests);
    qm::Ref f = qm::getattr(requests, method);
    qm::Ref timeout = timeout_option();
    std::vector<std::pair<const char*, PyObject*>> all(kwargs);
    all.emplace_back("timeout", timeout.get());
    try {
        return call_kw_list(f, url, all);
    } catch (const qm::Error&) {
        if (!pending_matches(c, n_ConnectionError) && !pending_is_timeout(c)) throw;
        PyErr_Clear();
        failure = connection_failure();
        return qm::Ref();
    }
}

// A value of the token request, as bytes, percent-encoded by the rules of
// application/x-www-form-urlencoded (unicode goes as UTF-8).
std::string form_encode(PyObject* v) {
    qm::Ref b;
    if (PyUnicode_Check(v))
        b = qm::Ref::steal(PyUnicode_AsUTF8String(v));
    else if (PyString_Check(v))
        b = qm::Ref::borrow(v);
    else
        b = qm::Ref::steal(PyObject_Str(v));
    if (PyUnicode_Check(b.get())) b = qm::Ref::steal(PyUnicode_AsUTF8String(b));
    const char* p = PyString_AS_STRING(b.get());
    Py_ssize_t n = PyString_GET_SIZE(b.get());
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<size_t>(n) * 3);
    for (Py_ssize_t i = 0; i < n; ++i) {
        unsigned char ch = static_cast<unsigned char>(p[i]);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '.' || ch == '-') {
            out += static_cast<char>(ch);
        } else if (ch == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

// An exception's text: unicode(e), else str(e); when neither can be made (a
// unicode message with accented letters makes both fail for the IOError
// family), the text of its arguments.
qm::Ref exception_text(PyObject* e) {
    PyObject* u = PyObject_Unicode(e);
    if (u) return qm::Ref::steal(u);
    PyErr_Clear();
    PyObject* s = PyObject_Str(e);
    if (s) {
        qm::Ref keep = qm::Ref::steal(s);
        if (PyString_Check(s)) return decode_bytes(s);
        return as_text(s);
    }
    PyErr_Clear();
    qm::Ref args = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "args"));
    if (args && PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) >= 1) {
        qm::Ref out = as_text(PyTuple_GET_ITEM(args.get(), 0));
        for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(args.get()); ++i) {
            out = qm::Ref::steal(PyUnicode_Concat(out, qm::text(" ")));
            out = qm::Ref::steal(PyUnicode_Concat(out, as_text(PyTuple_GET_ITEM(args.get(), i))));
        }
        return out;
    }
    args.reset();
    PyErr_Clear();
    return as_text(e);
}

// The error being handled, as text.
qm::Ref pending_error_text() {
    qm::ErrorAside handled;  // taken for good: the handler ends it
    handled.normalize();
    if (PyErr_Occurred()) PyErr_Clear();
    if (handled.value()) return exception_text(handled.value());
    if (handled.type()) return as_text(handled.type());
    return qm::text("");
}

// The file name of the report's part: the base name of its path (as the
// platform splits paths), as unicode: a byte name decoded with the file-system
// encoding, else as UTF-8, else in the Windows code page (where a byte that
// has no character there becomes the replacement character).
qm::Ref part_file_name(PyObject* path) {
    qm::Ref os_path = qm::Ref::steal(PyImport_ImportModule("os.path"));
    qm::Ref basename = qm::getattr(os_path, "basename");
    qm::Ref name = qm::call(basename, {path});
    if (!PyString_Check(name.get())) return name;
    const char* p = PyString_AS_STRING(name.get());
    Py_ssize_t n = PyString_GET_SIZE(name.get());
    const char* codecs[] = {Py_FileSystemDefaultEncoding, "utf-8"};
    for (const char* codec : codecs) {
        if (!codec) continue;
        PyObject* u = PyUnicode_Decode(p, n, codec, "strict");
        if (u) return qm::Ref::steal(u);
        PyErr_Clear();
    }
    return qm::Ref::steal(PyUnicode_Decode(p, n, "cp1252", "replace"));
}

// ---------------------------------------------------------------- functions

qm::Ref py_conexion(const qm::Call& c) {
    PyObject* dicc = c[0];
    PyObject* url = c[1];
    PyObject* headers = c[2];
    PyObject* file = c[3];
    qm::Ref result;
    qm::Ref fileobj;
    bool failed = false;
    try {
        qm::Ref timeout = timeout_option();
        if (qm::truth(file)) {
            qm::Ref open = c.global(n_open);
            fileobj = qm::call(open, {file, qm::bytes("rb").get()});
            // The part's file name goes to the client as unicode text: it
            // would decode a byte name as UTF-8 and fail on the host's code
            // page.
            qm::Ref part = qm::tuple_of({part_file_name(file).get(), fileobj.get()});
            qm::Ref files = qm::new_dict();
            qm::set_item(files, "upload_file", part);
            qm::Ref requests = c.global(n_requests);
            qm::Ref post = qm::getattr(requests, n_post);
            qm::Ref reply = qm::call_kw(
                post, {url}, {{"data", dicc}, {"headers", headers}, {"files", files}, {"timeout", timeout}});
            result = parse_json(c, qm::getattr(reply, n_text));
        } else {
            qm::Ref requests = c.global(n_requests);
            qm::Ref post = qm::getattr(requests, n_post);
            qm::Ref reply = qm::call_kw(post, {url}, {{"data", dicc}, {"headers", headers}, {"timeout", timeout}});
            result = parse_json(c, qm::getattr(reply, n_text));
        }
    } catch (...) {
        qm::set_error_from_exception();
        failed = true;
    }
    // The file goes back closed whatever happened; a failure to close counts
    // only when nothing failed before.
    if (fileobj) {
        try {
            qm::close_keeping_error(fileobj);
        } catch (const qm::Error&) {
            failed = true;
        }
    }
    if (!failed) return result;
    // The handlers, tried in this order; the three report alike.
    if (!pending_matches(c, n_HTTPError) && !pending_matches(c, n_ConnectionError) &&
        !pending_matches(c, n_Exception))
        throw qm::Error{};
    // The error being handled is put aside while the secrets are gathered:
    // reading the headers may run code, and clears the errors of its own
    // failed decodings.
    Secrets secrets;
    {
        qm::ErrorAside handled;  // dropped when gathering raises
        secrets.add_settings(c);
        secrets.add_headers(headers);
        handled.restore();
    }
    qm::Ref message = pending_error_text();
    diag_one_line(message, secrets);
    error_box(c, message, secrets);
    return qm::none();
}

qm::Ref py_getToken(const qm::Call& c) {
    PyObject* user = c[0];
    PyObject* password = c[1];
    Secrets secrets = token_call_secrets(c, password);
    qm::Ref server = qm::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);
    qm::Ref client_id = qm::setting(c, n_client_id);
    if (!client_id) return missing_setting_result(n_client_id, secrets);
    qm::Ref client_secret = qm::setting(c, n_client_secret);
    if (!client_secret) return missing_setting_result(n_client_secret, secrets);

    qm::Ref headers = qm::new_dict();
    qm::set_item(headers, "content-type", qm::bytes("application/x-www-form-urlencoded"));
    qm::set_item(headers, "cache-control", qm::bytes("no-cache"));
    qm::Ref urljoin = c.global(n_urljoin);
    qm::Ref url = qm::call(urljoin, {server.get(), qm::bytes("o/token/").get()});
    diag(url, secrets);
    std::string body = "client_id=" + form_encode(client_id) + "&client_secret=" + form_encode(client_secret) +
                       "&grant_type=password&username=" + form_encode(user) + "&password=" + form_encode(password);
    qm::Ref data = qm::bytes(body);
    qm::Ref failure;
    qm::Ref reply = send_guarded(c, n_post, url, {{"data", data}, {"headers", headers}}, failure);
    if (!reply) return failure;
    qm::Ref parsed = parse_json(c, qm::getattr(reply, n_text));
    qm::Ref key = qm::bytes("access_token");
    if (qm::check(PySequence_Contains(parsed, key))) return qm::getitem(parsed, key);
    qm::Ref description = qm::getitem(parsed, "error_description");
    diag_error(description, secrets);
    diag(parsed, secrets);
    return parsed;
}

// The reply of the authorisation server at `path` (joined to the server's
// address) to one request, parsed from JSON; the address, the reply text and
// the parsed reply each go to standard output, masked.  A server that cannot
// be reached gives the connection-failure dictionary.
qm::Ref query_server(const qm::Call& c, PyObject* server, const char* path, const qm::Name& method,
                     std::initializer_list<std::pair<const char*, PyObject*>> kwargs, const Secrets& secrets) {
    qm::Ref urljoin = c.global(n_urljoin);
    qm::Ref url = qm::call(urljoin, {server, qm::bytes(path).get()});
    diag(url, secrets);
    qm::Ref failure;
    qm::Ref reply = send_guarded(c, method, url, kwargs, failure);
    if (!reply) return failure;
    qm::Ref text = qm::getattr(reply, n_text);
    diag(text, secrets);
    qm::Ref parsed = parse_json(c, text);
    diag(parsed, secrets);
    return parsed;
}

qm::Ref py_compruebaToken(const qm::Call& c) {
    PyObject* token = c[0];
    Secrets secrets = token_call_secrets(c, token);
    qm::Ref server = qm::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);
    qm::Ref introspeccion = qm::setting(c, n_tokenIntrospeccion);
    if (!introspeccion) return missing_setting_result(n_tokenIntrospeccion, secrets);

    qm::Ref headers = one_header("Authorization", bearer(introspeccion));
    qm::Ref data = one_header("token", token);
    return query_server(c, server, "o/introspect/", n_post, {{"data", data}, {"headers", headers}}, secrets);
}

qm::Ref py_getUserInfo(const qm::Call& c) {
    PyObject* token = c[0];
    Secrets secrets = token_call_secrets(c, token);
    qm::Ref server = qm::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);

    qm::Ref headers = one_header("Authorization", bearer(token));
    return query_server(c, server, "profile", n_get, {{"headers", headers}}, secrets);
}

// What to show when the query account got no token: the description of the
// server's refusal or of the connection failure.
qm::Ref token_failure_message(PyObject* result) {
    if (PyDict_Check(result)) {
        qm::Ref d = qm::Ref::borrow(PyDict_GetItemString(result, "error_description"));
        if (d) return as_text(d);
    }
    return qm::text("No se ha podido obtener el token de acceso de la cuenta de consulta.");
}

qm::Ref py_postCreacionActuacionCae(const qm::Call& c) {
    PyObject* dicc = c[0];
    PyObject* token_given = c[1];
    PyObject* file = c[2];
    Secrets secrets;
    secrets.add_settings(c);
    qm::Ref server_caes = qm::setting(c, n_serverCaes);
    if (!server_caes) {
        error_box(c, qm::missing_setting_message(n_serverCaes.c_str()), secrets);
        return qm::none();
    }
    qm::Ref url = qm::Ref::steal(PyNumber_Remainder(qm::bytes("%screacionActuacionCaeDesdeTrd/"), server_caes));
    qm::Ref token = qm::Ref::borrow(token_given);
    if (token.get() == Py_None) {
        qm::Ref user = qm::setting(c, n_usuarioConsulta);
        if (!user) {
            error_box(c, qm::missing_setting_message(n_usuarioConsulta.c_str()), secrets);
            return qm::none();
        }
        qm::Ref password = qm::setting(c, n_passwordConsulta);
        if (!password) {
            error_box(c, qm::missing_setting_message(n_passwordConsulta.c_str()), secrets);
            return qm::none();
        }
        qm::Ref get_token = c.global(n_getToken);
        token = qm::call_kw(get_token, {}, {{"user", user}, {"password", password}});
        if (!qm::is_text(token)) {
            // No token text: a refusal or the connection-failure dictionary.
            // Nothing is sent; the user sees why.
            error_box(c, token_failure_message(token), secrets);
            return qm::none();
        }
    }
    qm::Ref headers = one_header("Authorization", bearer(token));
    try {
        qm::Ref conexion = c.global(n_conexion);
        return qm::call_kw(conexion, {},
                           {{"dicc", dicc}, {"direccionUrl", url}, {"headers", headers}, {"file", file}});
    } catch (...) {  // a bare except: whatever escapes, KeyboardInterrupt and SystemExit included
        PyErr_Clear();
        qm::Ref d = qm::new_dict();
        qm::set_item(d, "error", qm::bytes("error"));
        return d;
    }
}

}  // namespace

QM_MODULE_INIT(serverLink) {
    QM_AT; m.bind("json", m.import_module("json"));
    QM_AT; m.bind("requests", m.import_module("requests"));
    QM_AT; m.bind("HTTPError", m.import_from("requests.exceptions", "HTTPError"));
    QM_AT; m.bind("ConnectionError", m.import_from("requests.exceptions", "ConnectionError"));
    QM_AT; m.bind("SSLError", m.import_from("requests.exceptions", "SSLError"));
    QM_AT; m.bind("wx", m.import_module("wx"));
    QM_AT; m.bind("urljoin", m.import_from("urlparse", "urljoin"));
    QM_AT; {
        std::vector<qm::Ref> values = qm::read_settings(m, "caes", {QM_CAES_SETTINGS});
        for (size_t i = 0; i < values.size(); ++i) m.bind(kSettings[i], values[i] ? values[i] : qm::none());
    }
    QM_AT; g_timeout = qm::network_timeout(m);
    QM_AT; m.def("conexion", {qm::arg("dicc") = qm::new_dict(), qm::arg("direccionUrl") = qm::bytes(""),
                 qm::arg("headers") = qm::new_dict(), qm::arg("file") = qm::none()}, py_conexion);
    QM_AT; m.def("compruebaToken", {qm::arg("token") = qm::bytes("")}, py_compruebaToken);
    QM_AT; m.def("getUserInfo", {qm::arg("token") = qm::bytes("")}, py_getUserInfo);
    QM_AT; m.def("getToken", {"user", "password"}, py_getToken);
    QM_AT; m.def("postCreacionActuacionCae", {qm::arg("dicc") = qm::new_dict(), qm::arg("token") = qm::none(),
                 qm::arg("file") = qm::none()}, py_postCreacionActuacionCae);
}
