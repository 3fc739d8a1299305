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
// Every request goes out through one send step, which adds the network
// time-out of the settings (section [red], read when the module loads; a
// server that does not answer in time counts as a failed connection) and
// refuses a header value holding a CR or LF before anything is sent.
//
// Diagnostics go to standard output, one line each, and never raise what
// fails in them.  An interrupt (any error that is not an Exception) is never
// dropped: met while a call gathers the credentials it masks, or while it
// prints, it ends the call at once, before anything is sent when it comes
// before the request.
//
// Credentials and tokens known to a call are masked out of every diagnostic
// line, of every message shown to the user and of every error that passes to
// the caller, in every form in which a printed value can show them (as they
// are, escaped by repr, escaped as JSON) or the module sends them
// (form-encoded, and any "Bearer" credential).
#include "qm/qm.h"
#include "qs/bounded_reply.h"
#include "qs/diagnostics.h"
#include "qs/json_budget.h"
#include "qs/settings.h"
#include "qs/texts.h"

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
double g_timeout = qs::kDefaultNetworkTimeout;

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

// ---------------------------------------------------------------- messages

// The credentials among the module's settings, as they are now.
void add_setting_secrets(qs::Secrets& secrets, const qm::Call& c) {
    secrets.add_globals(c, {&n_client_secret, &n_tokenIntrospeccion, &n_passwordConsulta});
}

// The modal error box: no parent, the message, the caption u"Error", one OK
// button and the error icon.  Its own failures pass to the caller.
void error_box(const qm::Call& c, PyObject* message, const qs::Secrets& secrets) {
    qm::Ref texto = secrets.mask(qs::as_text(message));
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
qs::Secrets token_call_secrets(const qm::Call& c, PyObject* given) {
    qs::Secrets secrets;
    add_setting_secrets(secrets, c);
    secrets.add(given);
    return secrets;
}

// ---------------------------------------------------------------- settings

// The failure result of the token functions for a missing setting: a
// dictionary whose "error_description" names it, as the server's own refusals
// and the connection-failure dictionary do.
qm::Ref missing_setting_result(const qm::Name& name, const qs::Secrets& secrets) {
    qm::Ref message = qs::missing_setting_message(name.c_str());
    qs::diag_error(message, secrets);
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
    qs::check_json(text, qs::kCaesParseBound, PyExc_ValueError);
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
    if (PyErr_Occurred()) qm::clear_error();
    pending.restore();
    return timeout && PyErr_ExceptionMatches(timeout) != 0;
}

// Whether a header value holds a CR or LF anywhere (values that are no
// text are left to the client).
bool breaks_header_line(PyObject* v) {
    if (PyString_Check(v)) {
        const char* p = PyString_AS_STRING(v);
        Py_ssize_t n = PyString_GET_SIZE(v);
        return std::memchr(p, '\r', static_cast<size_t>(n)) || std::memchr(p, '\n', static_cast<size_t>(n));
    }
    if (PyUnicode_Check(v)) {
        const Py_UNICODE* u = PyUnicode_AS_UNICODE(v);
        for (Py_ssize_t i = 0, n = PyUnicode_GET_SIZE(v); i < n; ++i)
            if (u[i] == '\r' || u[i] == '\n') return true;
    }
    return false;
}

// Refuses headers that would break the request's header lines: the client's
// InvalidHeader (requests.exceptions of the module's `requests`, looked up
// now), naming the header and never its value, which may hold a token.  The
// interpreter's own HTTP connection would quote the whole value.  The
// headers are read as the client reads them, from any mapping it accepts
// (qs::header_items), each item held while it is read.
void check_header_values(const qm::Call& c, PyObject* headers) {
    qm::Ref items = qs::header_items(headers);
    if (!items) return;
    for (Py_ssize_t h = 0; h < PyList_GET_SIZE(items.get()); ++h) {
        qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(items.get(), h));
        PyObject* name = PyTuple_GET_ITEM(item.get(), 0);
        if (!breaks_header_line(PyTuple_GET_ITEM(item.get(), 1))) continue;
        qm::Ref requests = c.global(n_requests);
        qm::Ref invalid = qm::getattr(qm::getattr(requests, "exceptions"), "InvalidHeader");
        qm::Ref message = qm::mod(qm::bytes("Invalid return character in header: %s"), qm::tuple_of({name}));
        qm::raise_obj(invalid, message);
    }
}

// Whether the pending error comes from below the client and escaped it: an
// error of urllib3 (which the host's requests is built on), of the socket, or
// of the interpreter's HTTP connection.  Leaves the error set.
bool pending_from_below_client() {
    qm::ErrorAside pending;
    pending.normalize();
    bool below = false;
    if (pending.type() && PyType_Check(pending.type())) {
        qm::Ref module = qm::Ref::steal_or_null(PyObject_GetAttrString(pending.type(), "__module__"));
        if (module && PyString_Check(module.get())) {
            const char* m = PyString_AS_STRING(module.get());
            below = std::strncmp(m, "urllib3", 7) == 0 || std::strncmp(m, "requests.packages.urllib3", 25) == 0;
        }
    }
    if (PyErr_Occurred()) qm::clear_error();
    const char* const kBelow[][2] = {{"socket", "error"}, {"httplib", "HTTPException"}};
    for (const auto& where : kBelow) {
        if (below || !pending.type()) break;
        qm::Ref module = qm::Ref::steal_or_null(PyImport_ImportModule(where[0]));
        qm::Ref cls = module ? qm::Ref::steal_or_null(PyObject_GetAttrString(module, where[1])) : qm::Ref();
        if (PyErr_Occurred()) qm::clear_error();
        below = cls && PyErr_GivenExceptionMatches(pending.type(), cls);
    }
    pending.restore();
    return below;
}

// Puts the client's ConnectionError, with the same arguments, in place of a
// pending error that means the reply did not arrive whole or in time: the
// client's ChunkedEncodingError (a body cut short or broken off), an error
// from below the client that escaped it, or any error of the kind Exception
// once the request's deadline has passed.  Other errors stay.
void as_failed_connection(PyObject* requests, PyObject* refused, bool expired) {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(refused)) return;
    bool failed = expired || pending_from_below_client();
    if (!failed) {
        qm::ErrorAside pending;
        qm::Ref exceptions = qm::Ref::steal_or_null(PyObject_GetAttrString(requests, "exceptions"));
        qm::Ref cut = exceptions ? qm::Ref::steal_or_null(PyObject_GetAttrString(exceptions, "ChunkedEncodingError"))
                                 : qm::Ref();
        if (PyErr_Occurred()) qm::clear_error();
        failed = cut && PyErr_GivenExceptionMatches(pending.type(), cut);
        pending.restore();
    }
    if (!failed) return;
    qm::ErrorAside pending;
    pending.normalize();
    qm::Ref args = qm::Ref::steal_or_null(pending.value() ? PyObject_GetAttrString(pending.value(), "args")
                                                         : PyTuple_New(0));
    if (!args) return;  // that error is the one left pending
    qm::Ref error = qm::Ref::steal_or_null(PyObject_Call(refused, args, nullptr));
    if (!error) return;
    pending.replace(refused, error);
    pending.restore();
}

// The server names the codec that decodes the reply's text (the charset of
// its Content-Type, the reply's `encoding`): a codec the interpreter marks as
// not a text encoding (base64, bz2, hex, quopri, rot_13, uu, zlib) may raise
// anything, or inflate a small reply (zlib, where asserts are stripped).
// Such a reply is a failed connection (`refused`).  A name the interpreter
// does not know is left to the client (which falls back on its default).
void refuse_byte_codec(PyObject* reply, PyObject* refused) {
    qm::Ref encoding = qm::getattr(reply, "encoding");
    if (!PyString_Check(encoding.get()) && !PyUnicode_Check(encoding.get())) return;
    // An error of the kind Exception leaves the codec to the client: an
    // unknown name (decoding the text meets it again), a codec of a search
    // function of the host's without the mark (a text encoding).
    auto left_to_client = [](const qm::Ref& r) {
        if (r) return false;
        qm::clear_error();  // anything else (an interrupt) passes
        return true;
    };
    qm::Ref lookup = qm::getattr(qm::import_absolute("codecs"), "lookup");
    qm::Ref codec = qm::Ref::steal_or_null(PyObject_CallFunctionObjArgs(lookup, encoding.get(), nullptr));
    if (left_to_client(codec)) return;
    qm::Ref text_encoding = qm::Ref::steal_or_null(PyObject_GetAttrString(codec, "_is_text_encoding"));
    if (left_to_client(text_encoding)) return;
    if (!qm::truth(text_encoding))
        qm::raise(refused, "the server's reply declares a charset that is not a text encoding");
}

// Any error of the kind Exception that the decoding of the reply's text
// raised (a codec the server chose that fails in its own way) is a failed
// connection (`refused`); others (KeyboardInterrupt, SystemExit) stay.
void text_failure_as_refusal(PyObject* refused) {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(refused)) return;
    qm::clear_error();
    PyErr_SetString(refused, "the server's reply text could not be decoded");
}

// A reply that redirects (3xx with a Location) is not followed: every request
// of this module carries credentials, which a redirect could take to another
// server.  It is a failed connection (`refused`).
void refuse_redirect(PyObject* reply, PyObject* refused) {
    qm::Ref redirect = qm::getattr(reply, "is_redirect");
    if (qm::truth(redirect))
        qm::raise(refused, "the server redirected a request that carries credentials; it is not followed");
}

// Sends one request: `method` of the module's `requests` with the address,
// the form `data` (none when null), the headers, the file parts `files` (none
// when null) and the network time-out of the settings, and gives the reply's
// text.  The whole request, the decoding of the text included, is held
// within the time-out and its bounds (qs::RequestDeadline): at most
// qs::kCaesReplyBound bytes of body, whole, and no redirect followed (every
// request of this module carries credentials: a redirect could take them to
// another server); a refusal is the client's ConnectionError.  A reply whose
// charset names a codec that is not a text encoding, or whose text fails to
// decode, is refused too (refuse_byte_codec, text_failure_as_refusal).  The header
// values are checked first (check_header_values); a refused header sends
// nothing.  The client is asked to follow no redirect (allow_redirects=False);
// the deadline also refuses a second request line, should the client follow
// one anyway.
qm::Ref send(const qm::Call& c, const qm::Name& method, PyObject* url, PyObject* data, PyObject* headers,
             PyObject* files) {
    check_header_values(c, headers);
    qm::Ref requests = c.global(n_requests);
    qm::Ref f = qm::getattr(requests, method);
    qm::Ref timeout = qm::real(g_timeout);
    qm::Ref kw = qm::new_dict();
    if (data) qm::set_item(kw, "data", data);
    qm::set_item(kw, "headers", headers);
    if (files) qm::set_item(kw, "files", files);
    qm::set_item(kw, "timeout", timeout);
    qm::set_item(kw, "allow_redirects", Py_False);
    qm::Ref args = qm::tuple_of({url});
    qm::Ref refused = qm::getattr(qm::getattr(requests, "exceptions"), n_ConnectionError);
    qs::RequestDeadline deadline(g_timeout, refused, qs::kCaesReplyBound);
    deadline.bound_client_body(qm::getattr(requests, "Response"));
    deadline.single_request();
    qm::Ref reply = qm::Ref::steal_or_null(PyObject_Call(f, args, kw));
    if (!reply) {
        as_failed_connection(requests, refused, deadline.expired());
        throw qm::Error{};
    }
    qs::check_complete(reply, refused);
    refuse_redirect(reply, refused);
    qm::Ref text;
    try {
        qs::RequestDeadline::Clocked clocked(deadline);
        refuse_byte_codec(reply, refused);
        text = qm::getattr(reply, n_text);
    } catch (const qm::Error&) {
        as_failed_connection(requests, refused, deadline.expired());
        text_failure_as_refusal(refused);
        throw;
    }
    deadline.check();
    return text;
}

// send(); a ConnectionError of the client (SSL failures and every refusal of
// the request's bounds included) or its time-out gives the connection-failure
// dictionary in `failure` and a null result.  Other errors pass.
qm::Ref send_guarded(const qm::Call& c, const qm::Name& method, PyObject* url, PyObject* data, PyObject* headers,
                     qm::Ref& failure) {
    qm::Ref text;
    try {
        text = send(c, method, url, data, headers, nullptr);
    } catch (const qm::Error&) {
        if (!pending_matches(c, n_ConnectionError) && !pending_is_timeout(c)) throw;
        qm::clear_error();
        failure = connection_failure();
    }
    // An interrupt kept as the request ended: nothing more is done.
    qm::raise_kept();
    return text;
}

// The file name of the report's part: the base name of its path (as the
// platform splits paths), as unicode: a byte name decoded with the file-system
// encoding, else as UTF-8, else in the Windows code page (where a byte that
// has no character there becomes the replacement character).
qm::Ref part_file_name(PyObject* path) {
    qm::Ref os_path = qm::import_absolute("os.path");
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
        qm::clear_error();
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
        qm::Ref files;
        if (qm::truth(file)) {
            qm::Ref open = c.global(n_open);
            fileobj = qm::call(open, {file, qm::bytes("rb").get()});
            // The part's file name goes to the client as unicode text: it
            // would decode a byte name as UTF-8 and fail on the host's code
            // page.
            qm::Ref part = qm::tuple_of({part_file_name(file).get(), fileobj.get()});
            files = qm::new_dict();
            qm::set_item(files, "upload_file", part);
        }
        result = parse_json(c, send(c, n_post, url, dicc, headers, files));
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
    // An interrupt kept on the way (while the file closed, as the request
    // ended) ends the call here: no handler runs after it.
    qm::raise_kept();
    if (!failed) return result;
    // The handlers, tried in this order; the three report alike.
    if (!pending_matches(c, n_HTTPError) && !pending_matches(c, n_ConnectionError) &&
        !pending_matches(c, n_Exception))
        throw qm::Error{};
    // The error being handled is put aside while the secrets are gathered:
    // reading the headers may run code, and clears the errors of its own
    // failed decodings.
    qs::Secrets secrets;
    {
        qm::ErrorAside handled;  // dropped when gathering raises
        add_setting_secrets(secrets, c);
        secrets.add_headers(headers);
        handled.restore();
    }
    qm::Ref message = qs::pending_error_text();
    qs::diag(message, secrets);
    error_box(c, message, secrets);
    return qm::none();
}

qm::Ref py_getToken(const qm::Call& c) {
    PyObject* user = c[0];
    PyObject* password = c[1];
    qs::Secrets secrets = token_call_secrets(c, password);
    qs::MaskedErrors masked(secrets);
    qm::Ref server = qs::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);
    qm::Ref client_id = qs::setting(c, n_client_id);
    if (!client_id) return missing_setting_result(n_client_id, secrets);
    qm::Ref client_secret = qs::setting(c, n_client_secret);
    if (!client_secret) return missing_setting_result(n_client_secret, secrets);

    qm::Ref headers = qm::new_dict();
    qm::set_item(headers, "content-type", qm::bytes("application/x-www-form-urlencoded"));
    qm::set_item(headers, "cache-control", qm::bytes("no-cache"));
    qm::Ref urljoin = c.global(n_urljoin);
    qm::Ref url = qm::call(urljoin, {server.get(), qm::bytes("o/token/").get()});
    qs::diag(url, secrets);
    std::string body = "client_id=" + qs::form_encode(client_id) + "&client_secret=" +
                       qs::form_encode(client_secret) + "&grant_type=password&username=" + qs::form_encode(user) +
                       "&password=" + qs::form_encode(password);
    qm::Ref data = qm::bytes(body);
    qm::Ref failure;
    qm::Ref text = send_guarded(c, n_post, url, data, headers, failure);
    if (!text) return failure;
    qm::Ref parsed = parse_json(c, text);
    qm::Ref key = qm::bytes("access_token");
    if (qm::check(PySequence_Contains(parsed, key))) return qm::getitem(parsed, key);
    qm::Ref description = qm::getitem(parsed, "error_description");
    qs::diag_error(description, secrets);
    qs::diag(parsed, secrets);
    return parsed;
}

// The reply of the authorisation server at `path` (joined to the server's
// address) to one request, parsed from JSON; the address, the reply text and
// the parsed reply each go to standard output, masked.  A server that cannot
// be reached gives the connection-failure dictionary.
qm::Ref query_server(const qm::Call& c, PyObject* server, const char* path, const qm::Name& method,
                     PyObject* data, PyObject* headers, const qs::Secrets& secrets) {
    qm::Ref urljoin = c.global(n_urljoin);
    qm::Ref url = qm::call(urljoin, {server, qm::bytes(path).get()});
    qs::diag(url, secrets);
    qm::Ref failure;
    qm::Ref text = send_guarded(c, method, url, data, headers, failure);
    if (!text) return failure;
    qs::diag(text, secrets);
    qm::Ref parsed = parse_json(c, text);
    qs::diag(parsed, secrets);
    return parsed;
}

qm::Ref py_compruebaToken(const qm::Call& c) {
    PyObject* token = c[0];
    qs::Secrets secrets = token_call_secrets(c, token);
    qs::MaskedErrors masked(secrets);
    qm::Ref server = qs::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);
    qm::Ref introspeccion = qs::setting(c, n_tokenIntrospeccion);
    if (!introspeccion) return missing_setting_result(n_tokenIntrospeccion, secrets);

    qm::Ref headers = one_header("Authorization", bearer(introspeccion));
    qm::Ref data = one_header("token", token);
    return query_server(c, server, "o/introspect/", n_post, data, headers, secrets);
}

qm::Ref py_getUserInfo(const qm::Call& c) {
    PyObject* token = c[0];
    qs::Secrets secrets = token_call_secrets(c, token);
    qs::MaskedErrors masked(secrets);
    qm::Ref server = qs::setting(c, n_server);
    if (!server) return missing_setting_result(n_server, secrets);

    qm::Ref headers = one_header("Authorization", bearer(token));
    return query_server(c, server, "profile", n_get, nullptr, headers, secrets);
}

// What to show when the query account got no token: the description of the
// server's refusal or of the connection failure.
qm::Ref token_failure_message(PyObject* result) {
    if (PyDict_Check(result)) {
        qm::Ref d = qm::Ref::borrow(PyDict_GetItemString(result, "error_description"));
        if (d) return qs::as_text(d);
    }
    return qm::text("No se ha podido obtener el token de acceso de la cuenta de consulta.");
}

qm::Ref py_postCreacionActuacionCae(const qm::Call& c) {
    PyObject* dicc = c[0];
    PyObject* token_given = c[1];
    PyObject* file = c[2];
    qs::Secrets secrets;
    add_setting_secrets(secrets, c);
    secrets.add(token_given);
    qs::MaskedErrors masked(secrets);
    qm::Ref server_caes = qs::setting(c, n_serverCaes);
    if (!server_caes) {
        error_box(c, qs::missing_setting_message(n_serverCaes.c_str()), secrets);
        return qm::none();
    }
    qm::Ref url = qm::Ref::steal(PyNumber_Remainder(qm::bytes("%screacionActuacionCaeDesdeTrd/"), server_caes));
    qm::Ref token = qm::Ref::borrow(token_given);
    if (token.get() == Py_None) {
        qm::Ref user = qs::setting(c, n_usuarioConsulta);
        if (!user) {
            error_box(c, qs::missing_setting_message(n_usuarioConsulta.c_str()), secrets);
            return qm::none();
        }
        qm::Ref password = qs::setting(c, n_passwordConsulta);
        if (!password) {
            error_box(c, qs::missing_setting_message(n_passwordConsulta.c_str()), secrets);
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
        secrets.add(token);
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
        std::vector<qm::Ref> values = qs::read_settings(m, "caes", {QM_CAES_SETTINGS});
        for (size_t i = 0; i < values.size(); ++i) m.bind(kSettings[i], values[i] ? values[i] : qm::none());
    }
    QM_AT; g_timeout = qs::network_timeout(m);
    QM_AT; m.def("conexion", {qm::arg("dicc") = qm::new_dict(), qm::arg("direccionUrl") = qm::bytes(""),
                 qm::arg("headers") = qm::new_dict(), qm::arg("file") = qm::none()}, py_conexion);
    QM_AT; m.def("compruebaToken", {qm::arg("token") = qm::bytes("")}, py_compruebaToken);
    QM_AT; m.def("getUserInfo", {qm::arg("token") = qm::bytes("")}, py_getUserInfo);
    QM_AT; m.def("getToken", {"user", "password"}, py_getToken);
    QM_AT; m.def("postCreacionActuacionCae", {qm::arg("dicc") = qm::new_dict(), qm::arg("token") = qm::none(),
                 qm::arg("file") = qm::none()}, py_postCreacionActuacionCae);
}
