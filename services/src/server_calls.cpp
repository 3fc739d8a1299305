// The HTTP calls of the version checks and of the JSON downloads (see
// qs/server_calls.h).
#include "qs/server_calls.h"

#include "qm/handled.h"
#include "qs/bounded_reply.h"
#include "qs/json_budget.h"
#include "qs/settings.h"

namespace qs {

namespace {

const qm::Name n_urllib2("urllib2");
const qm::Name n_json("json");
const qm::Name n_logging("logging");
const qm::Name n_urlopen("urlopen");
const qm::Name n_loads("loads");
const qm::Name n_warning("warning");
const qm::Name n_URLError("URLError");

// Seconds a request waits for the server; set by the module's init from the
// settings file (read_timeout).  Each module links its own copy.
double g_timeoutSeconds = kDefaultNetworkTimeout;

// urllib2.urlopen(url, timeout=seconds).read(), the whole request (redirects
// included) within the time-out and its bounds (qs::RequestDeadline), the body
// within `bound` bytes and whole (qs::read_body); a refusal is urllib2's
// URLError.
qm::Ref fetch(const qm::Call& c, PyObject* url, Py_ssize_t bound) {
    qm::Ref urllib2 = c.global(n_urllib2);
    qm::Ref urlopen = qm::getattr(urllib2, n_urlopen);
    qm::Ref refused = qm::getattr(urllib2, n_URLError);
    qm::Ref seconds = qm::real(g_timeoutSeconds);
    RequestDeadline deadline(g_timeoutSeconds, refused, bound);
    qm::Ref reply = qm::call_kw(urlopen, {url}, {{"timeout", seconds.get()}});
    qm::Ref body = read_body(reply, bound, refused);
    deadline.check();
    return body;
}

// json.loads(text) of the module's `json`.
qm::Ref loads(const qm::Call& c, PyObject* text) {
    qm::Ref json = c.global(n_json);
    qm::Ref parse = qm::getattr(json, n_loads);
    return qm::call(parse, {text});
}

// The reply body checked (qs::check_json) against what is left of `bound`
// once the body itself is held; a refusal is urllib2's URLError, as a reply
// over its bound is.
void check_reply_json(const qm::Call& c, PyObject* text, Py_ssize_t bound) {
    qm::Ref refused = qm::getattr(c.global(n_urllib2), n_URLError);
    check_json(text, bound - (PyString_Check(text) ? PyString_GET_SIZE(text) : 0), refused);
}

// Runs `body`.  True when it completed; false when it raised an error of the
// kind Exception, which is then left pending for the caller to handle.
// Anything else (KeyboardInterrupt, SystemExit) passes on.
template <class F>
bool attempt(F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        qm::set_error_from_exception();
    }
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw qm::Error{};
    return false;
}

// logging.warning(u"Exception", exc_info=True) while the pending error is the
// one being handled, so that the record carries its type, value and
// traceback.  The pending error is consumed; the thread's handled error (the
// sys attributes included) is put back afterwards, whatever the logging call
// left there.  An error of the logging call passes on.
void warn_pending(const qm::Call& c) {
    qm::ErrorAside pending;
    pending.normalize();
    if (PyErr_Occurred()) qm::clear_error();

    qm::HandledScope handled;
    handled.handle(pending.type(), pending.value(), pending.traceback());
    qm::Ref logging = c.global(n_logging);
    qm::Ref warning = qm::getattr(logging, n_warning);
    qm::Ref message = qm::text("Exception");
    qm::call_kw(warning, {message.get()}, {{"exc_info", Py_True}});
}

}  // namespace

void read_timeout(const qm::Init& m) { g_timeoutSeconds = network_timeout(m); }

void bind_update_check(qm::Init& m, qm::Impl impl) {
    m.bind("json", m.import_module("json"));
    m.bind("logging", m.import_module("logging"));
    m.bind("urllib2", m.import_module("urllib2"));
    read_timeout(m);
    m.def("comprobarVersionActualComplemento", {qm::arg("versionActual") = qm::text(""),
          qm::arg("nombreComplemento") = qm::text(""), qm::arg("server") = qm::text("")}, impl);
}

qm::Ref address(const char* fmt, std::initializer_list<PyObject*> pieces) {
    qm::Ref format = qm::bytes(fmt);
    qm::Ref args = qm::tuple_of(pieces);
    return qm::Ref::steal(PyNumber_Remainder(format, args));
}

qm::Ref update_check(const qm::Call& c, const char* file, int line) {
    return qm::traced(c, file, line, [&] {
        PyObject* version = c[0];
        PyObject* name = c[1];
        PyObject* server = c[2];
        qm::Ref url = address("http://%s/controlUsoComplemento/comprobarVersion/%s/%s", {server, name, version});
        qm::Ref result;
        bool ok = attempt([&] {
            qm::Ref body = fetch(c, url, kVersionReplyBound);
            check_reply_json(c, body, kVersionReplyBound);
            qm::Ref dicc = loads(c, body);
            qm::Ref current = qm::getitem(dicc, qm::text("esVersionActual"));
            qm::Ref where = qm::getitem(dicc, qm::text("urlVersionActual"));
            result = qm::tuple_of({current.get(), where.get()});
        });
        if (ok) return result;
        // The error handled carries this function's entry too, as the
        // warning shows it.
        qm::add_traceback(c.name(), file, line);
        warn_pending(c);
        qm::Ref empty = qm::text("");
        return qm::tuple_of({Py_True, empty.get()});
    });
}

qm::Ref version_current(const qm::Call& c, PyObject* url) {
    bool current = true;
    bool ok = attempt([&] {
        qm::Ref html = fetch(c, url, kVersionReplyBound);
        qm::Ref expected = qm::bytes("True");
        current = qm::eq(html, expected);
    });
    if (!ok) {
        qm::clear_error();
        return qm::boolean(true);
    }
    return qm::boolean(current);
}

qm::Ref download(const qm::Call& c, PyObject* url) {
    qm::Ref html = fetch(c, url, kDataReplyBound);
    // A body whose parsing would pass the bound fails as the request does;
    // only a body the parser refuses gives the empty list.
    check_reply_json(c, html, kDataReplyBound);
    qm::Ref parsed;
    bool ok = attempt([&] { parsed = loads(c, html); });
    if (!ok) {
        qm::clear_error();
        return qm::new_list();
    }
    return parsed;
}

}  // namespace qs
