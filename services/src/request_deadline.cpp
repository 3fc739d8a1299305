// One request held within its bounds (see qs/request_deadline.h).
#include "qs/request_deadline.h"

#include <frameobject.h>
#include <pythread.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace qs {

namespace {

using Clock = std::chrono::steady_clock;

const char kCapsuleName[] = "qs.RequestDeadline";

bool is_one_of(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// The socket calls that may wait on the peer, by method name.
bool waits_on_socket(const char* name) {
    return is_one_of(name, {"recv", "recv_into", "recvfrom", "recvfrom_into", "send", "sendall", "sendto", "connect",
                            "connect_ex", "accept"});
}

// The TLS steps that may wait on the peer.
bool waits_in_tls(const char* name) { return is_one_of(name, {"do_handshake", "read", "write", "shutdown"}); }

// The calls that take data in.
bool takes_data(const char* name) {
    return is_one_of(name, {"recv", "recv_into", "recvfrom", "recvfrom_into", "read"});
}

// An attribute of an interpreter module, or null (no error) when the module
// or the attribute is missing.  Made before the request: an interrupt (an
// import hook of the host's runs) is raised.
qm::Ref module_attr(const char* module, const char* attr) {
    qm::Ref m = qm::Ref::steal_or_null(PyImport_ImportModule(module));
    if (!m) {
        qm::clear_error();
        return qm::Ref();
    }
    qm::Ref a = qm::Ref::steal_or_null(PyObject_GetAttrString(m, attr));
    if (!a) qm::clear_error();
    return a;
}

// The code of method `name` as class `cls` defines it (its own namespace or
// a base's, classic or new-style), or null (no error).  Made before the
// request (an interrupt is raised).
qm::Ref method_code(PyObject* cls, const char* name) {
    if (!cls) return qm::Ref();
    qm::Ref f = qm::Ref::steal_or_null(PyObject_GetAttrString(cls, name));
    if (!f) {
        qm::clear_error();
        return qm::Ref();
    }
    PyObject* fn = PyMethod_Check(f.get()) ? PyMethod_GET_FUNCTION(f.get()) : f.get();
    if (!PyFunction_Check(fn)) return qm::Ref();
    return qm::Ref::borrow(PyFunction_GET_CODE(fn));
}

// The index of local variable `name` of `code`, or -1.
Py_ssize_t local_index(PyObject* code, const char* name) {
    if (!code) return -1;
    PyCodeObject* co = reinterpret_cast<PyCodeObject*>(code);
    for (Py_ssize_t i = 0; i < co->co_nlocals && i < PyTuple_GET_SIZE(co->co_varnames); ++i) {
        PyObject* n = PyTuple_GET_ITEM(co->co_varnames, i);
        if (PyString_Check(n) && std::strcmp(PyString_AS_STRING(n), name) == 0) return i;
    }
    return -1;
}

// Local `i` of a running frame (borrowed, may be null).
PyObject* frame_local(PyFrameObject* f, Py_ssize_t i) {
    if (!f || i < 0 || i >= f->f_code->co_nlocals) return nullptr;
    return f->f_localsplus[i];
}

// The value of free variable `name` of a running frame (borrowed, may be null).
PyObject* frame_free_var(PyFrameObject* f, const char* name) {
    PyCodeObject* co = f->f_code;
    Py_ssize_t cells = PyTuple_GET_SIZE(co->co_cellvars);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(co->co_freevars); ++i) {
        PyObject* n = PyTuple_GET_ITEM(co->co_freevars, i);
        if (!PyString_Check(n) || std::strcmp(PyString_AS_STRING(n), name) != 0) continue;
        PyObject* cell = f->f_localsplus[co->co_nlocals + cells + i];
        return cell && PyCell_Check(cell) ? PyCell_GET(cell) : nullptr;
    }
    return nullptr;
}

// The code of the step that yields the body pieces inside the client's
// iter_content (the function `generate` it defines and returns), or null.
qm::Ref body_step_code(PyObject* response_class) {
    qm::Ref code = method_code(response_class, "iter_content");
    if (!code) return qm::Ref();
    PyObject* consts = reinterpret_cast<PyCodeObject*>(code.get())->co_consts;
    if (!consts || !PyTuple_Check(consts)) return qm::Ref();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts); ++i) {
        PyObject* k = PyTuple_GET_ITEM(consts, i);
        if (!PyCode_Check(k)) continue;
        PyCodeObject* inner = reinterpret_cast<PyCodeObject*>(k);
        if ((inner->co_flags & CO_GENERATOR) && PyString_Check(inner->co_name) &&
            std::strcmp(PyString_AS_STRING(inner->co_name), "generate") == 0)
            return qm::Ref::borrow(k);
    }
    return qm::Ref();
}

// Bytes a read of the socket's file object is still gathering: what its
// buffer holds, and its list of one-byte pieces (an unbuffered readline),
// each of which holds a string object of its own.
const Py_ssize_t kBytesHeldPerPiece = 48;

// What a request may take off its sockets besides its bodies: the status,
// header, chunk-size and trailer lines of its replies.
const Py_ssize_t kLineAllowance = 1 << 20;

}  // namespace

struct RequestDeadline::State {
    ~State() {
        if (shutdown_lock) PyThread_free_lock(shutdown_lock);
        if (done_lock) PyThread_free_lock(done_lock);
    }
    Clock::time_point end;
    double seconds = 0;
    qm::Ref refused;           // the exception class of a refusal
    Py_ssize_t wire_bound = 0; // bytes the request may take off its sockets
    Py_ssize_t wire = 0;       // bytes taken so far
    Py_ssize_t body_bound = 0; // decoded body bytes (the host's requests), when counted: the bound
    Py_ssize_t body = 0;

    // The profile function the host had set, put back when the scope ends,
    // and the one that sees every event first: the same, but for a scope
    // opened inside another of ours (a signal handler's request), which
    // passes the events on to what the outer one passes them to.
    Py_tracefunc saved_func = nullptr;
    qm::Ref saved_obj;
    Py_tracefunc host_func = nullptr;
    qm::Ref host_obj;

    qm::Ref socket_type;   // _socket.socket
    qm::Ref tls_type;      // _ssl._SSLSocket, when the interpreter has it
    qm::Ref timeout_error; // socket.timeout
    qm::Ref send_code;     // httplib.HTTPConnection.send
    qm::Ref request_code;  // httplib.HTTPConnection.putrequest
    qm::Ref read_code;     // socket._fileobject.read
    qm::Ref readline_code; // socket._fileobject.readline
    Py_ssize_t read_buf = -1, readline_buf = -1, readline_pieces = -1;
    qm::Ref body_code;     // the client's body step, when its pieces are counted
    qm::Ref ftp_open_code; // urllib2.FTPHandler.ftp_open (CacheFTPHandler's too), when urllib2 is loaded
    qm::Ref checked_reply; // the reply whose codings were checked last
    bool single = false;   // a second request line is refused
    int request_lines = 0;
    bool request_sent = false; // the request has sent an HTTP request line
    // The catch-up found urllib2 opening an FTP address the server redirected
    // the request to: refused at the request's next event.
    bool ftp_pending = false;
    bool clocked = false;  // Python code past the deadline is refused

    qm::Ref connection_class;               // httplib.HTTPConnection
    qm::Ref response_class;                 // httplib.HTTPResponse
    qm::Ref partial_type;                   // functools.partial
    std::vector<PyObject*> handler_codes;   // the codes of the host's signal handlers, as last read
    std::vector<qm::Ref> handler_refs;      // held while the scope lives
    PyThreadState* thread = nullptr;        // the request's thread
    PyFrameObject* base = nullptr;          // the frame that made the request (the host's)
    PyObject* capsule = nullptr;            // ours, as the profile function's object (borrowed)
    std::vector<qm::Ref> sockets;           // the request's sockets (_socket.socket)
    std::vector<qm::Ref> timeouts;          // their time-outs as the request found them
    bool cut_head = false;                  // a reply's status line or headers ended before their end
    // Reads of their file objects under way, innermost last: those of a
    // socket's file (whose data is counted when they return) and those of a
    // file over an HTTP reply (urllib2's; their data was counted below them,
    // but what they gather is held again).
    struct Read {
        PyFrameObject* frame;
        bool counted;
    };
    std::vector<Read> reads;
    qm::Ref wait_call;                      // the wait under way on a request socket (its method)

    // The watchdog (see the header).  Everything below is read and written
    // with the interpreter lock held.
    bool started = false;
    Clock::time_point watch_start;
    qm::Ref sleep;          // time.sleep
    bool ended = false;     // the request's scope has ended
    bool fired = false;     // the deadline passed and the sockets were shut down
    // The host replaced our profile function a second time during the
    // request: the bounds cannot be kept, the request is cut (fails).
    int displaced = 0;
    bool foiled = false;
    size_t shut = 0;        // sockets shut down so far (the first `shut` of `sockets`)
    bool shutting = false;  // the watchdog is shutting a socket down
    // Held by the watchdog while it shuts a socket down without the
    // interpreter lock; the end of a wait waits for it.
    PyThread_type_lock shutdown_lock = nullptr;
    // Held from the watchdog's start to its very end; the scope's end waits
    // for it without running Python code.
    PyThread_type_lock done_lock = nullptr;
    // An error of the watchdog's that is not an Exception, raised on the
    // request's thread when the request ends.
    std::optional<qm::ErrorAside> watch_error;
};

namespace {

using State = RequestDeadline::State;

double seconds_left(const State& s) { return std::chrono::duration<double>(s.end - Clock::now()).count(); }

// The _socket.socket under `o`: itself, or its `_sock` (socket.socket,
// ssl.SSLSocket); null when there is none.  No error is left but one that
// is not an Exception (an interrupt), for the caller to fail with.
PyObject* raw_socket(const State& s, PyObject* o) {
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(s.socket_type.get());
    if (!o) return nullptr;
    if (PyObject_TypeCheck(o, type)) return o;
    if (PyInstance_Check(o)) return nullptr;  // classic instances (a reply object) hold none
    qm::Ref inner = qm::Ref::steal_or_null(PyObject_GetAttrString(o, "_sock"));
    if (!inner) {
        qm::drop_exception();
        return nullptr;
    }
    return PyObject_TypeCheck(inner.get(), type) ? inner.get() : nullptr;  // held by `o`
}

bool is_request_socket(const State& s, PyObject* raw) {
    if (!raw) return false;
    for (const qm::Ref& r : s.sockets)
        if (r.get() == raw) return true;
    return false;
}

void learn_socket(State& s, PyObject* raw) {
    if (!raw || is_request_socket(s, raw)) return;
    // Its time-out as the request found it, put back when the scope ends (a
    // connection of the host's pool goes back as it came).
    qm::Ref timeout = qm::Ref::steal_or_null(PyObject_CallMethod(raw, const_cast<char*>("gettimeout"), nullptr));
    if (!timeout) qm::drop_exception();  // an interrupt stays, for the caller to fail with
    s.sockets.push_back(qm::Ref::borrow(raw));
    s.timeouts.push_back(timeout ? timeout : qm::Ref::borrow(Py_None));
}

// An attribute from an instance's own namespace (no code runs), or null.
PyObject* instance_attr(PyObject* o, const char* name) {
    PyObject* dict = nullptr;
    if (PyInstance_Check(o)) {
        dict = reinterpret_cast<PyInstanceObject*>(o)->in_dict;
    } else {
        PyObject** p = _PyObject_GetDictPtr(o);
        dict = p ? *p : nullptr;
    }
    return dict && PyDict_Check(dict) ? PyDict_GetItemString(dict, name) : nullptr;
}

int refuse(State& s, const std::string& msg) {
    PyErr_SetString(s.refused, msg.c_str());
    return -1;
}

// urllib2 follows a redirect to an ftp:// address too; the scope bounds
// only HTTP connections: once the request has sent an HTTP request line,
// opening an FTP address is refused (an address the host itself gives is
// opened as urllib2 opens it).
int refuse_ftp(State& s) {
    return refuse(s, "the server redirected the request to an address other than HTTP; it is not followed");
}

int refuse_size(State& s, Py_ssize_t bound) {
    return refuse(s, "the server's reply is larger than " + std::to_string(bound) + " bytes");
}

int refuse_time(State& s) {
    char seconds[32];
    PyOS_snprintf(seconds, sizeof seconds, "%g", s.seconds);
    return refuse(s, std::string("the server did not complete its reply within ") + seconds + " seconds");
}

// ---------------------------------------------------------------- watchdog

void take_back_profile(State& s);

// What the watchdog meets is never raised on its own thread: an Exception is
// dropped, anything else (an interrupt) is handed to the request's thread,
// which raises it when the request ends.
void keep_for_request(State& s) {
    if (qm::drop_exception()) return;
    if (s.watch_error) {
        PyErr_Clear();  // one is raised
        return;
    }
    s.watch_error.emplace();  // takes the pending error
}

const double kWatchdogShortestStep = 0.001;
const double kWatchdogLongestStep = 0.02;

// Shuts down the request sockets not shut yet, for reading and writing: a
// wait on them returns at once.  A socket already closed has nothing left to
// wake.  The socket object is held, so its descriptor stays its own.
void shut_sockets(State& s) {
    while (s.shut < s.sockets.size()) {
        qm::Ref sock = s.sockets[s.shut++];
        PyThread_acquire_lock(s.shutdown_lock, 1);  // only the watchdog holds it for long
        s.shutting = true;
        qm::Ref done = qm::Ref::steal_or_null(
            PyObject_CallMethod(sock, const_cast<char*>("shutdown"), const_cast<char*>("i"), 2 /* SHUT_RDWR */));
        if (!done) keep_for_request(s);
        s.shutting = false;
        PyThread_release_lock(s.shutdown_lock);
    }
}

// The watchdog thread: looks at the clock until the scope ends; past the
// deadline it shuts the request's sockets down, and any it learns later.
// Nothing it meets is raised: the host never sees this thread fail.
void watch(void* p) {
    State* s = static_cast<State*>(p);
    PyGILState_STATE gil = PyGILState_Ensure();
    while (!s->ended) {
        take_back_profile(*s);
        double left = seconds_left(*s);
        if (left <= 0.0 || s->foiled) {
            s->fired = true;
            shut_sockets(*s);
        }
        double step = std::chrono::duration<double>(Clock::now() - s->watch_start).count() / 4;
        if (step < kWatchdogShortestStep) step = kWatchdogShortestStep;
        if (step > kWatchdogLongestStep) step = kWatchdogLongestStep;
        if (left > 0.0 && step > left) step = left;
        qm::Ref slept = qm::Ref::steal_or_null(PyObject_CallFunction(s->sleep, const_cast<char*>("d"), step));
        if (!slept) keep_for_request(*s);
    }
    keep_for_request(*s);
    // The scope's end may free the state as soon as it has the interpreter
    // lock, which this thread gives up only below.
    PyThread_release_lock(s->done_lock);
    PyGILState_Release(gil);
}

// Starts the watchdog once, when the request has a socket.  An error (no
// thread could be started) fails the call: the request is not left without
// its bound.
int start_watchdog(State& s) {
    if (s.started) return 0;
    PyEval_InitThreads();
    if (!s.shutdown_lock) s.shutdown_lock = PyThread_allocate_lock();
    if (!s.done_lock) s.done_lock = PyThread_allocate_lock();
    if (!s.shutdown_lock || !s.done_lock) return refuse(s, "no lock for the request's watchdog");
    PyThread_acquire_lock(s.done_lock, 1);
    s.watch_start = Clock::now();
    if (PyThread_start_new_thread(watch, &s) == -1) {
        PyThread_release_lock(s.done_lock);
        return refuse(s, "no thread for the request's watchdog");
    }
    s.started = true;
    return 0;
}

// ---------------------------------------------------------------- events

bool in_host_code(State& s, PyFrameObject* frame, bool fresh);
State* scope_of(PyObject* obj);

// What the reads of the request's file objects under way are still
// gathering: what their buffers hold, and the list of one-byte pieces of an
// unbuffered readline, each of which holds a string object of its own.
Py_ssize_t gathering(State& s) {
    Py_ssize_t held = 0;
    for (const State::Read& r : s.reads) {
        PyFrameObject* f = r.frame;
        bool is_read = reinterpret_cast<PyObject*>(f->f_code) == s.read_code.get();
        PyObject* buf = frame_local(f, is_read ? s.read_buf : s.readline_buf);
        if (buf) {
            qm::Ref at = qm::Ref::steal_or_null(PyObject_CallMethod(buf, const_cast<char*>("tell"), nullptr));
            if (!at) return -1;
            Py_ssize_t n = PyNumber_AsSsize_t(at, PyExc_OverflowError);
            if (n == -1 && PyErr_Occurred()) return -1;
            held += n;
        }
        PyObject* pieces = is_read ? nullptr : frame_local(f, s.readline_pieces);
        if (pieces && PyList_Check(pieces)) held += PyList_GET_SIZE(pieces) * kBytesHeldPerPiece;
    }
    return held;
}

// Lowers the time-out of `sock` to `left` seconds when it waits longer (or
// for ever).  A socket that never waits (time-out 0) is left alone.
int clamp_socket(PyObject* sock, double left) {
    qm::Ref current = qm::Ref::steal_or_null(PyObject_CallMethod(sock, const_cast<char*>("gettimeout"), nullptr));
    if (!current) return -1;
    if (current.get() != Py_None) {
        double t = PyFloat_AsDouble(current);
        if (t == -1.0 && PyErr_Occurred()) return -1;
        if (t <= left) return 0;
    }
    qm::Ref done = qm::Ref::steal_or_null(
        PyObject_CallMethod(sock, const_cast<char*>("settimeout"), const_cast<char*>("d"), left));
    return done ? 0 : -1;
}

bool code_named(PyFrameObject* f, const char* name) {
    return f && PyString_Check(f->f_code->co_name) && std::strcmp(PyString_AS_STRING(f->f_code->co_name), name) == 0;
}

// Whether an FTP opening at `frame` follows a redirect of the request: the
// request has sent an HTTP request line, or (a request line made while our
// profile function was away) urllib2's redirect step is under it.
bool redirected_away(const State& s, PyFrameObject* frame) {
    if (s.request_sent) return true;
    for (PyFrameObject* f = frame; f && f != s.base; f = f->f_back)
        if (code_named(f, "http_error_302")) return true;  // 301, 303 and 307 are the same method
    return false;
}

// Whether `o` is an HTTP connection (httplib's, or a client's own kind of
// it).  No error is left but an interrupt.
bool is_connection(const State& s, PyObject* o) {
    if (!o || !s.connection_class) return false;
    int r = PyObject_IsInstance(o, s.connection_class);
    if (r < 0) qm::drop_exception();
    return r > 0;
}

// Whether a connect is made by a create_connection (the interpreter's or the
// client's own, directly or through socket.socket's forwarding method) that
// a method of an HTTP connection calls.
bool connected_by_client(const State& s, PyFrameObject* frame) {
    if (code_named(frame, "meth")) frame = frame->f_back;
    if (!code_named(frame, "create_connection")) return false;
    return frame->f_back && is_connection(s, frame_local(frame->f_back, 0));
}

int on_c_call(State& s, PyFrameObject* frame, PyObject* fn) {
    if (!PyCFunction_Check(fn)) return 0;
    PyObject* self = PyCFunction_GET_SELF(fn);
    if (!self) return 0;
    const char* name = reinterpret_cast<PyCFunctionObject*>(fn)->m_ml->ml_name;
    PyObject* raw = nullptr;
    if (PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(s.socket_type.get()))) {
        if (!waits_on_socket(name)) return 0;
        // A socket the client's create_connection connects is the request's.
        if ((std::strcmp(name, "connect") == 0 || std::strcmp(name, "connect_ex") == 0) &&
            !is_request_socket(s, self) && connected_by_client(s, frame) && !in_host_code(s, frame, true))
            learn_socket(s, self);
        if (PyErr_Occurred()) return -1;  // an interrupt met on the way
        raw = self;
    } else if (s.tls_type && PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(s.tls_type.get()))) {
        if (!waits_in_tls(name)) return 0;
        // The TLS object's socket is the one of the ssl.SSLSocket whose
        // method makes the step.
        raw = frame ? raw_socket(s, frame_local(frame, 0)) : nullptr;
        if (PyErr_Occurred()) return -1;
    } else {
        return 0;
    }
    if (!is_request_socket(s, raw)) return 0;  // a socket of the host's: untouched
    if (start_watchdog(s) < 0) return -1;
    double left = seconds_left(s);
    if (s.fired || left <= 0.0) {
        PyErr_SetString(s.timeout_error, "timed out");
        return -1;
    }
    if (takes_data(name)) {
        Py_ssize_t held = gathering(s);
        if (held < 0) return -1;
        if (held > s.wire_bound - s.wire) return refuse_size(s, s.wire_bound);
    }
    qm::Ref sock = qm::Ref::borrow(raw);
    if (clamp_socket(sock, left) < 0) return -1;
    s.wait_call = qm::Ref::borrow(fn);
    return 0;
}

// The wait under way on a request socket returned (or failed): once the
// watchdog has shut its socket down, what it gives (an end of data) is
// replaced by socket.timeout.  A failure stays what it is (it may be a
// KeyboardInterrupt that a signal raised during the wait).
int on_wait_end(State& s, bool returned) {
    if (s.shutting) {
        // The watchdog holds the lock until its shutdown call has returned.
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(s.shutdown_lock, 1);
        PyThread_release_lock(s.shutdown_lock);
        Py_END_ALLOW_THREADS
    }
    s.wait_call.reset();
    if (!s.fired || !returned) return 0;
    PyErr_SetString(s.timeout_error, "timed out");
    return -1;
}

// Whether a Content-Encoding value lists more than one coding, or one that
// is not gzip, deflate or identity (a decoder the client may have, brotli
// for one, whose single step is not bounded).
bool unbounded_codings(PyObject* value) {
    if (!value || value == Py_None) return false;
    qm::Ref b = qm::Ref::borrow(value);
    if (PyUnicode_Check(value)) {
        b = qm::Ref::steal_or_null(PyUnicode_AsUTF8String(value));
        if (!b) {
            PyErr_Clear();  // no Python code ran: a text that does not encode
            return true;
        }
    }
    if (!PyString_Check(b.get())) return true;
    const char* p = PyString_AS_STRING(b.get());
    Py_ssize_t n = PyString_GET_SIZE(b.get());
    int items = 0;
    std::string item;
    for (Py_ssize_t i = 0; i <= n; ++i) {
        char ch = i < n ? p[i] : ',';
        if (ch == ',') {
            if (item.empty()) continue;
            ++items;
            if (item != "gzip" && item != "x-gzip" && item != "deflate" && item != "identity") return true;
            item.clear();
        } else if (ch != ' ' && ch != '\t') {
            item += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
    }
    return items > 1;
}

// The first step of a body's decoding: a reply that stacks codings is
// refused before any of it is decoded.
int on_body_step(State& s, PyFrameObject* frame) {
    PyObject* reply = frame_free_var(frame, "self");
    if (!reply || reply == s.checked_reply.get()) return 0;
    qm::Ref headers = qm::Ref::steal_or_null(PyObject_GetAttrString(reply, "headers"));
    if (!headers) return -1;
    qm::Ref coding = qm::Ref::steal_or_null(
        PyObject_CallMethod(headers, const_cast<char*>("get"), const_cast<char*>("s"), "content-encoding"));
    if (!coding) return -1;
    if (unbounded_codings(coding))
        return refuse(s, "the server's reply declares content codings whose decoding cannot be bounded");
    s.checked_reply = qm::Ref::borrow(reply);
    return 0;
}

int on_call(State& s, PyFrameObject* frame) {
    PyObject* code = reinterpret_cast<PyObject*>(frame->f_code);
    if (code == s.send_code.get()) {
        // A connection sending for the request: its socket is the request's,
        // whether it was just connected or taken from a pool.
        // A signal handler's own connection is the host's.
        PyObject* conn = frame_local(frame, 0);
        PyObject* sock = conn ? instance_attr(conn, "sock") : nullptr;
        PyObject* raw = sock ? raw_socket(s, sock) : nullptr;
        if (raw && !is_request_socket(s, raw) && !in_host_code(s, frame, true)) learn_socket(s, raw);
        if (PyErr_Occurred()) return -1;  // an interrupt met on the way
    } else if (code == s.request_code.get()) {
        bool host = in_host_code(s, frame, true);
        if (PyErr_Occurred()) return -1;
        if (!host) {
            s.request_sent = true;
            if (s.single && ++s.request_lines > 1)
                return refuse(s, "the server redirected a request that carries credentials; it is not followed");
        }
    } else if (code == s.ftp_open_code.get() && s.ftp_open_code) {
        if (redirected_away(s, frame) && !in_host_code(s, frame, true)) return refuse_ftp(s);
        if (PyErr_Occurred()) return -1;
    } else if (code == s.read_code.get() || code == s.readline_code.get()) {
        // socket._fileobject keeps its socket, or urllib2's reply, in a slot.
        PyObject* file = frame_local(frame, 0);
        qm::Ref inner = file ? qm::Ref::steal_or_null(PyObject_GetAttrString(file, "_sock")) : qm::Ref();
        if (!inner && !qm::drop_exception()) return -1;
        PyObject* raw = inner ? raw_socket(s, inner) : nullptr;
        if (PyErr_Occurred()) return -1;
        if (is_request_socket(s, raw)) {
            s.reads.push_back({frame, true});
        } else if (inner && s.response_class) {
            int r = PyObject_IsInstance(inner, s.response_class);
            if (r < 0 && !qm::drop_exception()) return -1;
            if (r > 0 && !in_host_code(s, frame, false)) s.reads.push_back({frame, false});
        }
    } else if (code == s.body_code.get() && s.body_code) {
        if (!in_host_code(s, frame, false) && on_body_step(s, frame) < 0) return -1;
    }
    if (s.clocked && seconds_left(s) <= 0.0 && !in_host_code(s, frame, false)) return refuse_time(s);
    return 0;
}

int on_return(State& s, PyFrameObject* frame, PyObject* value) {
    // A read of a request socket's file object ends (or raises): what it
    // gives is counted.
    for (size_t i = s.reads.size(); i-- > 0;) {
        if (s.reads[i].frame != frame) continue;
        bool counted = s.reads[i].counted;
        s.reads.resize(i);
        if (counted && value && PyString_Check(value)) {
            if (PyString_GET_SIZE(value) > s.wire_bound - s.wire) return refuse_size(s, s.wire_bound);
            s.wire += PyString_GET_SIZE(value);
            // The HTTP connection takes the end of the data for the end of a
            // status line or of the headers: a line of theirs that ends
            // without its line break is a reply cut in its head.
            Py_ssize_t n = PyString_GET_SIZE(value);
            if ((n == 0 || PyString_AS_STRING(value)[n - 1] != '\n') &&
                (code_named(frame->f_back, "_read_status") || code_named(frame->f_back, "readheaders")))
                s.cut_head = true;
        }
        return 0;
    }
    if (s.body_code && reinterpret_cast<PyObject*>(frame->f_code) == s.body_code.get() && value &&
        PyString_Check(value)) {
        s.body += PyString_GET_SIZE(value);
        if (s.body > s.body_bound) return refuse_size(s, s.body_bound);
    }
    return 0;
}

// The code that runs when `h` is called as a signal handler, a profile or a
// trace function (a function, a method, a functools.partial of one, an
// object with __call__), or null; no error is left but an interrupt.
PyObject* handler_code(const State& s, PyObject* h, qm::Ref& hold) {
    hold = qm::Ref::borrow(h);
    for (int depth = 0; depth < 8 && hold; ++depth) {
        PyObject* o = hold.get();
        if (PyFunction_Check(o)) return PyFunction_GET_CODE(o);
        if (PyMethod_Check(o)) {
            hold = qm::Ref::borrow(PyMethod_GET_FUNCTION(o));
        } else if (s.partial_type && PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(s.partial_type.get()))) {
            hold = qm::Ref::steal_or_null(PyObject_GetAttrString(o, "func"));
        } else if (!PyCFunction_Check(o) && !PyType_Check(o) && !PyClass_Check(o)) {
            hold = qm::Ref::steal_or_null(PyObject_GetAttrString(o, "__call__"));
        } else {
            return nullptr;
        }
    }
    qm::drop_exception();
    return nullptr;
}

void add_host_function(State& s, PyObject* f) {
    if (!f || f == Py_None || scope_of(f)) return;
    qm::Ref hold;
    PyObject* code = handler_code(s, f, hold);
    if (!code) return;
    s.handler_codes.push_back(code);
    s.handler_refs.push_back(qm::Ref::borrow(code));
}

// Reads again the host's signal handlers (they may change during the
// request), and its profile and trace functions of the request's thread.
// Stops at an error that is not an Exception (an import hook of the host's
// runs), which stays for the caller to fail with.
void refresh_handlers(State& s) {
    s.handler_codes.clear();
    s.handler_refs.clear();
    add_host_function(s, s.host_obj);
    add_host_function(s, s.thread->c_traceobj);
    if (PyErr_Occurred()) return;
    PyObject* loaded = PyDict_GetItemString(PyImport_GetModuleDict(), "signal");
    qm::Ref signal = loaded && PyModule_Check(loaded) ? qm::Ref::borrow(loaded)
                                                      : qm::Ref::steal_or_null(PyImport_ImportModule("signal"));
    qm::Ref getsignal = signal ? qm::Ref::steal_or_null(PyObject_GetAttrString(signal, "getsignal")) : qm::Ref();
    qm::Ref count = signal ? qm::Ref::steal_or_null(PyObject_GetAttrString(signal, "NSIG")) : qm::Ref();
    long n = count && PyInt_Check(count.get()) ? PyInt_AsLong(count) : 0;
    if (!qm::drop_exception()) return;
    for (long i = 1; getsignal && i < n; ++i) {
        qm::Ref h = qm::Ref::steal_or_null(PyObject_CallFunction(getsignal, const_cast<char*>("l"), i));
        if (!h) {
            if (!qm::drop_exception()) return;
            continue;
        }
        add_host_function(s, h);
        if (PyErr_Occurred()) return;
    }
}

// Whether the code of `f` belongs to the logging package: a logger, a
// filter, a handler of any kind and what they call out to run under it.
bool is_logging_frame(PyFrameObject* f) {
    PyObject* name = f->f_globals && PyDict_Check(f->f_globals) ? PyDict_GetItemString(f->f_globals, "__name__") : nullptr;
    if (!name || !PyString_Check(name)) return false;
    const char* n = PyString_AS_STRING(name);
    return std::strncmp(n, "logging", 7) == 0 && (n[7] == '\0' || n[7] == '.');
}

// Whether `f` is a frame of the host's own code that runs on the request's
// thread in the middle of the request: one of its signal handlers, its
// profile or trace function, a logging call (the client's own log records
// reach the host's handlers), a finalizer (__del__).
bool is_host_frame(const State& s, PyFrameObject* f) {
    PyObject* code = reinterpret_cast<PyObject*>(f->f_code);
    for (PyObject* h : s.handler_codes)
        if (h == code) return true;
    return is_logging_frame(f) || code_named(f, "__del__");
}

// Whether `frame` runs inside the host's own code (is_host_frame) that came
// in the middle of the request: the host's code, none of the request's; what
// it connects, sends and reads is its own.  With `fresh`, the host's handlers
// are read again first (an interrupt met then stays pending: the caller
// fails with it).
bool in_host_code(State& s, PyFrameObject* frame, bool fresh) {
    if (fresh) refresh_handlers(s);
    if (PyErr_Occurred()) return false;
    for (PyFrameObject* f = frame; f && f != s.base; f = f->f_back)
        if (is_host_frame(s, f)) return true;
    return false;
}

int profile_hook(PyObject* obj, PyFrameObject* frame, int what, PyObject* arg) {
    State* s = static_cast<State*>(PyCapsule_GetPointer(obj, kCapsuleName));
    if (!s) return -1;
    // The host's profile function sees every event, first.
    if (s->host_func) {
        qm::Ref host_obj = s->host_obj;  // held: the host's function may replace itself
        if (s->host_func(host_obj.get(), frame, what, arg) < 0) return -1;
    }
    if (s->ended) return 0;
    if (s->ftp_pending && what != PyTrace_C_EXCEPTION && frame && !in_host_code(*s, frame, false)) {
        s->ftp_pending = false;
        return refuse_ftp(*s);
    }
    int r = 0;
    switch (what) {
    case PyTrace_CALL:
        r = frame ? on_call(*s, frame) : 0;
        break;
    case PyTrace_RETURN:
        r = frame ? on_return(*s, frame, arg) : 0;
        break;
    case PyTrace_C_CALL:
        if (s->clocked && seconds_left(*s) <= 0.0 && !(frame && in_host_code(*s, frame, false)))
            return refuse_time(*s);
        r = on_c_call(*s, frame, arg);
        break;
    case PyTrace_C_RETURN:
    case PyTrace_C_EXCEPTION:
        r = arg && s->wait_call.get() == arg ? on_wait_end(*s, what == PyTrace_C_RETURN) : 0;
        break;
    default:
        break;
    }
    // What the steps met and did not drop (an interrupt in an import hook or
    // an attribute of the host's) is raised where the request stands.
    return r == 0 && PyErr_Occurred() ? -1 : r;
}

// The scope whose profile function's object `obj` is, when it is one of ours
// (of this module or of another module of the add-on, each of which has its
// own copy of this code), or null.
State* scope_of(PyObject* obj) {
    if (!obj || !PyCapsule_CheckExact(obj) || !PyCapsule_IsValid(obj, kCapsuleName)) return nullptr;
    return static_cast<State*>(PyCapsule_GetPointer(obj, kCapsuleName));
}

// What the request has under way when our profile function was away: the
// sockets of the HTTP connections its frames work on (and the one a
// create_connection of theirs is connecting), and the reads of their files,
// from the oldest frame up; a signal handler's frames and what they call are
// the host's.
void resync(State& s) {
    std::vector<PyFrameObject*> frames;
    for (PyFrameObject* f = s.thread->frame; f && f != s.base; f = f->f_back) frames.push_back(f);
    refresh_handlers(s);
    std::vector<State::Read> reads;
    for (size_t i = frames.size(); i-- > 0 && !PyErr_Occurred();) {
        PyFrameObject* f = frames[i];
        PyObject* code = reinterpret_cast<PyObject*>(f->f_code);
        if (is_host_frame(s, f)) break;
        if (code == s.ftp_open_code.get() && s.ftp_open_code && redirected_away(s, f)) s.ftp_pending = true;
        PyObject* self = frame_local(f, 0);
        PyObject* own = self ? raw_socket(s, self) : nullptr;
        if (PyErr_Occurred()) break;
        if (own) {
            learn_socket(s, own);  // a method of the request's socket (a TLS step of ssl.SSLSocket)
        } else if (is_connection(s, self)) {
            PyObject* sock = instance_attr(self, "sock");
            if (sock) learn_socket(s, raw_socket(s, sock));
        } else if (code_named(f, "create_connection") && f->f_back && is_connection(s, frame_local(f->f_back, 0))) {
            Py_ssize_t at = local_index(code, "sock");
            learn_socket(s, raw_socket(s, frame_local(f, at)));
        } else if (code == s.read_code.get() || code == s.readline_code.get()) {
            qm::Ref inner = self ? qm::Ref::steal_or_null(PyObject_GetAttrString(self, "_sock")) : qm::Ref();
            if (!inner && !qm::drop_exception()) break;
            PyObject* raw = inner ? raw_socket(s, inner) : nullptr;
            if (PyErr_Occurred()) break;
            // A read of a socket's file, made by the request while ours was
            // away (a connection made and its reply begun meanwhile).
            learn_socket(s, raw);
            if (PyErr_Occurred()) break;
            bool known = false;
            for (const State::Read& r : s.reads) known = known || r.frame == f;
            if (known) continue;
            if (raw) {
                reads.push_back({f, true});
            } else if (inner && s.response_class && PyObject_IsInstance(inner, s.response_class) > 0) {
                reads.push_back({f, false});
            }
            if (!qm::drop_exception()) break;
        }
    }
    s.reads.insert(s.reads.begin(), reads.begin(), reads.end());
    keep_for_request(s);
}

// Called by the watchdog: when the host has set a profile function of its
// own (or none) on the request's thread during the request, ours goes back
// in front of it (passing every event on to it, and putting it back when the
// scope ends), and catches up with what the request did meanwhile.  A
// profile function of a scope of ours opened inside this one is left alone.
void take_back_profile(State& s) {
    PyThreadState* ts = s.thread;
    if (ts->c_profilefunc == profile_hook || scope_of(ts->c_profileobj)) return;
    // Once is a host that starts or stops a profiler; again, a host whose
    // profiler or tracer keeps putting itself in front: then nothing of the
    // request can be counted, and it is cut.
    if (++s.displaced > 1) s.foiled = true;
    s.saved_func = s.host_func = ts->c_profilefunc;
    s.saved_obj = s.host_obj = qm::Ref::borrow(ts->c_profileobj);
    PyObject* old = ts->c_profileobj;
    Py_INCREF(s.capsule);
    ts->c_profileobj = s.capsule;
    ts->c_profilefunc = profile_hook;
    ts->use_tracing = 1;
    Py_XDECREF(old);  // held in host_obj
    resync(s);
}

// Makes the error the watchdog handed over pending, in place of an
// Exception pending (a failure of the request); false when it had none.
bool take_watch_error(State& s) {
    if (!s.watch_error) return false;
    if (qm::drop_exception()) s.watch_error->restore();  // else an interrupt of the request's own goes out
    s.watch_error.reset();
    return true;
}

void free_state(PyObject* capsule) { delete static_cast<State*>(PyCapsule_GetPointer(capsule, kCapsuleName)); }

}  // namespace

RequestDeadline::RequestDeadline(double seconds, PyObject* refused, Py_ssize_t bound) : state_(new State) {
    try {
        // A time-out beyond a few months is as good as none; the clock's
        // range is kept.
        if (!(seconds < 1e7)) seconds = 1e7;
        state_->seconds = seconds;
        state_->end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        state_->refused = qm::Ref::borrow(refused);
        state_->body_bound = bound;
        state_->wire_bound = bound + kLineAllowance;
        state_->socket_type = module_attr("_socket", "socket");
        state_->timeout_error = module_attr("_socket", "timeout");
        state_->sleep = module_attr("time", "sleep");
        if (!state_->socket_type || !state_->timeout_error || !state_->sleep ||
            !PyType_Check(state_->socket_type.get()))
            qm::raise(PyExc_ImportError, "the interpreter's socket module cannot be used");
        state_->tls_type = module_attr("_ssl", "_SSLSocket");
        if (state_->tls_type && !PyType_Check(state_->tls_type.get())) state_->tls_type.reset();
        // The steps of the interpreter's HTTP connection and socket files
        // that every client goes through.
        qm::Ref connection = module_attr("httplib", "HTTPConnection");
        state_->connection_class = connection;
        state_->response_class = module_attr("httplib", "HTTPResponse");
        state_->partial_type = module_attr("functools", "partial");
        qm::Ref file = module_attr("socket", "_fileobject");
        state_->send_code = method_code(connection, "send");
        state_->request_code = method_code(connection, "putrequest");
        state_->read_code = method_code(file, "read");
        state_->readline_code = method_code(file, "readline");
        // urllib2's FTP opening, when urllib2 is loaded (a scope never loads
        // it: a request that does not use it cannot reach its FTP handler).
        PyObject* urllib2 = PyDict_GetItemString(PyImport_GetModuleDict(), "urllib2");
        if (urllib2 && PyModule_Check(urllib2)) {
            qm::Ref ftp = qm::Ref::steal_or_null(PyObject_GetAttrString(urllib2, "FTPHandler"));
            if (!ftp) qm::clear_error();  // before the request: an interrupt is raised
            state_->ftp_open_code = method_code(ftp, "ftp_open");
        }
        state_->read_buf = local_index(state_->read_code, "buf");
        state_->readline_buf = local_index(state_->readline_code, "buf");
        state_->readline_pieces = local_index(state_->readline_code, "buffers");
        if (!state_->send_code || !state_->request_code || !state_->read_code || !state_->readline_code ||
            state_->read_buf < 0 || state_->readline_buf < 0)
            qm::raise(refused, "the HTTP client's reading of a reply cannot be bounded");
        PyObject* capsule = PyCapsule_New(state_, kCapsuleName, free_state);
        if (!capsule) throw qm::Error{};
        capsule_ = qm::Ref::steal(capsule);
    } catch (...) {
        delete state_;
        throw;
    }
    PyThreadState* ts = PyThreadState_GET();
    state_->saved_func = ts->c_profilefunc;
    state_->saved_obj = qm::Ref::borrow(ts->c_profileobj);
    state_->host_func = state_->saved_func;
    state_->host_obj = state_->saved_obj;
    if (State* outer = scope_of(state_->saved_obj)) {
        state_->host_func = outer->host_func;
        state_->host_obj = outer->host_obj;
    }
    state_->thread = ts;
    state_->base = ts->frame;
    state_->capsule = capsule_.get();
    PyEval_SetProfile(profile_hook, capsule_);
    if (start_watchdog(*state_) < 0) {
        PyEval_SetProfile(state_->saved_func, state_->saved_obj.get());
        throw qm::Error{};
    }
}

void RequestDeadline::end() {
    State& s = *state_;
    if (s.ended) return;
    PyThreadState* ts = PyThreadState_GET();
    // Ours is replaced by the host's again; one the host set during the
    // request stays.  Putting it back runs no Python code.
    if (ts->c_profilefunc == profile_hook && ts->c_profileobj == capsule_.get())
        PyEval_SetProfile(s.saved_func, s.saved_obj.get());
    s.ended = true;
    if (s.started) {
        // The watchdog sees `ended` within one step.  Waiting for it runs no
        // Python code; a signal that comes meanwhile is handled by the caller
        // (check() or the destructor) as soon as the wait is over, as the
        // wait on the server it stands for would have handled it.
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(s.done_lock, 1);
        PyThread_release_lock(s.done_lock);
        Py_END_ALLOW_THREADS
    }
}

RequestDeadline::~RequestDeadline() {
    State& s = *state_;
    if (!s.ended) {
        end();
        // (Raised by the function's entry when no failure is under way.)
        if (take_watch_error(s) && std::uncaught_exceptions() == 0) qm::keep_error();
        // The request failed: an interrupt that came while it ended goes
        // out in place of its failure.
        if (PyErr_Occurred()) {
            qm::ErrorAside failure;
            if (PyErr_CheckSignals() < 0)
                failure.drop();
            else
                failure.restore();
        }
    }
    qm::ErrorAside pending;
    for (size_t i = 0; i < s.sockets.size() && i < s.timeouts.size(); ++i) {
        qm::Ref done = qm::Ref::steal_or_null(
            PyObject_CallMethod(s.sockets[i], const_cast<char*>("settimeout"), const_cast<char*>("O"), s.timeouts[i].get()));
        if (!done) PyErr_Clear();  // only the socket's own call ran: no Python code, no signal
    }
    s.timeouts.clear();
    s.sockets.clear();
    s.reads.clear();
    s.wait_call.reset();
    s.checked_reply.reset();
    s.ftp_open_code.reset();
    s.host_obj.reset();
    s.saved_obj.reset();
    s.handler_refs.clear();
    s.handler_codes.clear();
    capsule_.reset();
    pending.restore();
}

void RequestDeadline::bound_client_body(PyObject* response_class) {
    qm::Ref code = body_step_code(response_class);
    if (!code) qm::raise(state_->refused, "the HTTP client's reading of a reply cannot be bounded");
    state_->body_code = code;
}

void RequestDeadline::single_request() { state_->single = true; }

RequestDeadline::Clocked::Clocked(RequestDeadline& d) : d_(d) { d_.state_->clocked = true; }
RequestDeadline::Clocked::~Clocked() { d_.state_->clocked = false; }

bool RequestDeadline::expired() const { return state_->fired || seconds_left(*state_) <= 0.0; }

void RequestDeadline::check() {
    end();
    if (take_watch_error(*state_)) throw qm::Error{};
    if (PyErr_CheckSignals() < 0) throw qm::Error{};  // an interrupt that came while the request ended
    if (state_->foiled) {
        refuse(*state_, "the request was cut: the host's profile function kept replacing the one that bounds it");
        throw qm::Error{};
    }
    if (expired()) {
        refuse_time(*state_);
        throw qm::Error{};
    }
    if (state_->cut_head) {
        refuse(*state_, "the server's reply was cut short in its status line or headers");
        throw qm::Error{};
    }
}

}  // namespace qs
