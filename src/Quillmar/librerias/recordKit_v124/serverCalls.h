// The HTTP calls of the version checks and of the JSON downloads, shared by
// the modules that offer them (recordKit_v124 serverLink, the root serverLink
// and materialsStore).  Each module compiles its own copy, so the functions
// it defines carry its own module name.
//
// Every call is a GET of an address alone through the module global `urllib2`
// (looked up at call time), with no body and no header of our own, and with
// the time-out of the settings file (`timeout` of section [red], read when
// the module loads): a server that accepts and never answers counts as a
// failed connection after that many seconds.
#ifndef QM_RECORDKIT_SERVERCALLS_H
#define QM_RECORDKIT_SERVERCALLS_H

#include <initializer_list>

#include "qm/handled.h"
#include "qm/qm.h"
#include "qs/settings.h"


namespace servercalls {

const qm::Name n_urllib2("urllib2");
const qm::Name n_json("json");
const qm::Name n_logging("logging");
const qm::Name n_urlopen("urlopen");
const qm::Name n_read("read");
const qm::Name n_loads("loads");
const qm::Name n_warning("warning");

// Seconds a request waits for the server; set by the module's init from the
// settings file (see read_timeout).
inline double& timeout_seconds() {
    static double seconds = qs::kDefaultNetworkTimeout;
    return seconds;
}

// Called by the init of each module that makes requests.
inline void read_timeout(const qm::Init& m) { timeout_seconds() = qs::network_timeout(m); }

// The start of the init of a module that offers the update check: `import
// json, logging, urllib2`, the time-out of the settings, then
// comprobarVersionActualComplemento(versionActual=u'', nombreComplemento=u'',
// server=u'') bound to `impl` (which calls update_check).
inline void bind_update_check(qm::Init& m, qm::Impl impl) {
    m.bind("json", m.import_module("json"));
    m.bind("logging", m.import_module("logging"));
    m.bind("urllib2", m.import_module("urllib2"));
    read_timeout(m);
    m.def("comprobarVersionActualComplemento", {qm::arg("versionActual") = qm::text(""),
          qm::arg("nombreComplemento") = qm::text(""), qm::arg("server") = qm::text("")}, impl);
}

// Runs the body of the module function of `c`; an error that leaves it gets
// the function's traceback entry (`file` and `line` of its definition).
template <class F>
qm::Ref traced(const qm::Call& c, const char* file, int line, F&& body) {
    try {
        return body();
    } catch (const qm::Error&) {
        qm::add_traceback(c.name(), file, line);
        throw;
    }
}

// fmt % (pieces...), as the interpreter's % operator fills a byte format:
// unicode text when any piece is unicode.  Nothing is encoded or checked.
inline qm::Ref address(const char* fmt, std::initializer_list<PyObject*> pieces) {
    qm::Ref format = qm::bytes(fmt);
    qm::Ref args = qm::tuple_of(pieces);
    return qm::Ref::steal(PyNumber_Remainder(format, args));
}

// urllib2.urlopen(url, timeout=seconds).read()
inline qm::Ref fetch(const qm::Call& c, PyObject* url) {
    qm::Ref urllib2 = c.global(n_urllib2);
    qm::Ref urlopen = qm::getattr(urllib2, n_urlopen);
    qm::Ref seconds = qm::real(timeout_seconds());
    qm::Ref reply = qm::call_kw(urlopen, {url}, {{"timeout", seconds.get()}});
    return qm::call_method(reply, n_read);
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
inline void warn_pending(const qm::Call& c) {
    qm::ErrorAside pending;
    pending.normalize();
    if (PyErr_Occurred()) PyErr_Clear();

    qm::HandledScope handled;
    handled.handle(pending.type(), pending.value(), pending.traceback());
    qm::Ref logging = c.global(n_logging);
    qm::Ref warning = qm::getattr(logging, n_warning);
    qm::Ref message = qm::text("Exception");
    qm::call_kw(warning, {message.get()}, {{"exc_info", Py_True}});
}

// The update check of the add-on, at "http://<server>/controlUsoComplemento/
// comprobarVersion/<name>/<version>".  The pair (esVersionActual,
// urlVersionActual) of the JSON reply; (True, u"") with a logged warning when
// the request, the reading, the parsing or the look-ups fail.
// Parameters: versionActual, nombreComplemento, server.  `file` and `line`
// name the calling module's function in the traceback entries.
inline qm::Ref update_check(const qm::Call& c, const char* file, int line) {
    return traced(c, file, line, [&] {
        PyObject* version = c[0];
        PyObject* name = c[1];
        PyObject* server = c[2];
        qm::Ref url = address("http://%s/controlUsoComplemento/comprobarVersion/%s/%s", {server, name, version});
        qm::Ref result;
        bool ok = attempt([&] {
            qm::Ref body = fetch(c, url);
            qm::Ref json = c.global(n_json);
            qm::Ref loads = qm::getattr(json, n_loads);
            qm::Ref dicc = qm::call(loads, {body.get()});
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

// A version-current check of `url`: True only for the body "True" exactly,
// False for any other body, True when the request or the reading fails.
inline qm::Ref version_current(const qm::Call& c, PyObject* url) {
    bool current = true;
    bool ok = attempt([&] {
        qm::Ref html = fetch(c, url);
        qm::Ref expected = qm::bytes("True");
        current = qm::eq(html, expected);
    });
    if (!ok) {
        PyErr_Clear();
        return qm::boolean(true);
    }
    return qm::boolean(current);
}

// A JSON download of `url`: the parsed body, or a new empty list when the body
// is not JSON.  Errors of the request and of the reading pass to the caller.
inline qm::Ref download(const qm::Call& c, PyObject* url) {
    qm::Ref html = fetch(c, url);
    qm::Ref parsed;
    bool ok = attempt([&] {
        qm::Ref json = c.global(n_json);
        qm::Ref loads = qm::getattr(json, n_loads);
        parsed = qm::call(loads, {html.get()});
    });
    if (!ok) {
        PyErr_Clear();
        return qm::new_list();
    }
    return parsed;
}

}  // namespace servercalls

#endif
