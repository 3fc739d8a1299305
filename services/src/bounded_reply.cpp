// Server replies held within bounds (see qs/bounded_reply.h).
#include "qs/bounded_reply.h"

#include <frameobject.h>
#include <pythread.h>

#include <chrono>
#include <cstring>
#include <string>

namespace qs {

namespace {

using Clock = std::chrono::steady_clock;

const char kCapsuleName[] = "qs.RequestDeadline";

// The socket calls that may wait on the peer, by method name.
bool waits_on_socket(const char* name) {
    static const char* const kNames[] = {"recv",   "recv_into", "recvfrom", "recvfrom_into", "send",
                                         "sendall", "sendto",   "connect",  "connect_ex",    "accept"};
    for (const char* n : kNames)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// The TLS steps that may wait on the peer.
bool waits_in_tls(const char* name) {
    static const char* const kNames[] = {"do_handshake", "read", "write", "shutdown"};
    for (const char* n : kNames)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// An attribute of an interpreter module, or null (no error) when the module
// or the attribute is missing.
qm::Ref module_attr(const char* module, const char* attr) {
    qm::Ref m = qm::Ref::steal_or_null(PyImport_ImportModule(module));
    if (!m) {
        PyErr_Clear();
        return qm::Ref();
    }
    qm::Ref a = qm::Ref::steal_or_null(PyObject_GetAttrString(m, attr));
    if (!a) PyErr_Clear();
    return a;
}

}  // namespace

struct RequestDeadline::State {
    ~State() {
        if (shutdown_lock) PyThread_free_lock(shutdown_lock);
    }
    Clock::time_point end;
    qm::Ref socket_type;   // _socket.socket
    qm::Ref tls_type;      // _ssl._SSLSocket, when the interpreter has it
    qm::Ref timeout_error; // socket.timeout
    qm::Ref last_socket;   // the socket of the latest socket call, for the TLS steps
    qm::Ref counted_code;  // the client's body reading step, when bounded
    qm::Ref body_error;
    Py_ssize_t counted = 0;
    Py_ssize_t bound = 0;

    // The watchdog of the TLS steps.  Inside one step the interpreter's TLS
    // code waits once per piece the peer sends, each wait within the socket's
    // time-out, so a peer that sends a byte at a time would hold the step for
    // ever.  A thread, started at the request's first TLS step and joined when
    // the request's scope ends, shuts the socket down at the deadline while a
    // step waits on it; the step then returns at once and fails with
    // socket.timeout, as a wait that runs out does.  Everything below is read
    // and written with the interpreter lock held.
    qm::Ref watchdog;       // the threading.Thread, once started
    Clock::time_point watch_start;
    qm::Ref sleep;          // time.sleep
    qm::Ref tls_call;       // the TLS step in progress (its method object)
    qm::Ref tls_socket;     // the socket it waits on
    bool ended = false;     // the request's scope has ended
    bool fired = false;     // the deadline passed while a TLS step waited
    bool shutting = false;  // the watchdog is shutting the socket down
    // Held by the watchdog while it shuts the socket down without the
    // interpreter lock; the step's return waits for it, so that the socket is
    // not closed (and its number reused) under the shutdown.
    PyThread_type_lock shutdown_lock = nullptr;
};

namespace {

using State = RequestDeadline::State;

// Seconds left; <= 0 once the deadline has passed.
double seconds_left(const State& s) {
    return std::chrono::duration<double>(s.end - Clock::now()).count();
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
    qm::Ref done = qm::Ref::steal_or_null(PyObject_CallMethod(sock, const_cast<char*>("settimeout"),
                                                               const_cast<char*>("d"), left));
    return done ? 0 : -1;
}

// Seconds the watchdog sleeps between two looks at the clock: a quarter of
// the time it has watched, within these bounds.  The end of a request waits
// for the sleep under way, so a short request waits little and a long one at
// most kWatchdogLongestStep.
const double kWatchdogShortestStep = 0.001;
const double kWatchdogLongestStep = 0.02;

double watchdog_step(const State& s, double left) {
    double step = std::chrono::duration<double>(Clock::now() - s.watch_start).count() / 4;
    if (step < kWatchdogShortestStep) step = kWatchdogShortestStep;
    if (step > kWatchdogLongestStep) step = kWatchdogLongestStep;
    return step < left ? step : left;
}

// At the deadline, with a TLS step waiting: shuts its socket down for
// reading and writing, which makes the step's wait return at once.
void fire(State& s) {
    if (s.ended || !s.tls_socket) return;
    s.fired = true;
    qm::Ref sock = s.tls_socket;
    PyThread_acquire_lock(s.shutdown_lock, 1);  // free: only the watchdog takes it to hold it
    s.shutting = true;
    qm::Ref done = qm::Ref::steal_or_null(
        PyObject_CallMethod(sock, const_cast<char*>("shutdown"), const_cast<char*>("i"), 2 /* SHUT_RDWR */));
    if (!done) PyErr_Clear();  // a socket already closed has nothing left to wake
    s.shutting = false;
    PyThread_release_lock(s.shutdown_lock);
}

// The watchdog thread's body, given the request's capsule: looks at the clock
// every watchdog_step() seconds until the request's scope ends or the deadline
// passes.  Nothing it meets is raised: the host never sees this thread fail.
qm::Ref watch(const qm::Call& c) {
    try {
        qm::Ref capsule = qm::Ref::borrow(c[0]);
        for (;;) {
            State* s = static_cast<State*>(PyCapsule_GetPointer(capsule, kCapsuleName));
            if (!s || s->ended) break;
            double left = seconds_left(*s);
            if (left <= 0.0) {
                fire(*s);
                break;
            }
            qm::call(s->sleep, {qm::real(watchdog_step(*s, left)).get()});
        }
    } catch (...) {
        qm::set_error_from_exception();
        PyErr_Clear();
    }
    if (PyErr_Occurred()) PyErr_Clear();
    return qm::Ref::borrow(Py_None);
}

// Starts the watchdog once per request.  An error (no thread could be
// started) fails the TLS step: the request is not left without its bound.
int start_watchdog(State& s, PyObject* capsule) {
    if (s.watchdog) return 0;
    try {
        if (!s.shutdown_lock) s.shutdown_lock = PyThread_allocate_lock();
        if (!s.shutdown_lock) qm::raise(PyExc_MemoryError, "no lock for the request's watchdog");
        s.sleep = qm::getattr(qm::import_absolute("time"), "sleep");
        qm::Ref thread_class = qm::getattr(qm::import_absolute("threading"), "Thread");
        qm::Ref globals = qm::new_dict();
        qm::Ref target = qm::make_function(globals, "request_watchdog", {"request"}, watch);
        qm::Ref args = qm::tuple_of({capsule});
        qm::Ref thread = qm::call_kw(thread_class, {}, {{"target", target.get()}, {"args", args.get()}});
        qm::setattr(thread, "daemon", Py_True);
        s.watch_start = Clock::now();
        qm::call_method(thread, "start");
        s.watchdog = thread;
        return 0;
    } catch (...) {
        qm::set_error_from_exception();
        return -1;
    }
}

int on_c_call(State& s, PyObject* capsule, PyObject* fn) {
    if (!PyCFunction_Check(fn)) return 0;
    PyObject* self = PyCFunction_GET_SELF(fn);
    if (!self) return 0;
    const char* name = reinterpret_cast<PyCFunctionObject*>(fn)->m_ml->ml_name;
    bool is_socket = PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(s.socket_type.get()));
    bool is_tls = !is_socket && s.tls_type &&
                  PyObject_TypeCheck(self, reinterpret_cast<PyTypeObject*>(s.tls_type.get()));
    if (!(is_socket && waits_on_socket(name)) && !(is_tls && waits_in_tls(name))) return 0;
    double left = seconds_left(s);
    if (left <= 0.0) {
        PyErr_SetString(s.timeout_error, "timed out");
        return -1;
    }
    if (is_socket) {
        if (s.last_socket.get() != self) s.last_socket = qm::Ref::borrow(self);
        return clamp_socket(self, left);
    }
    if (!s.last_socket) return 0;
    if (start_watchdog(s, capsule) < 0 || clamp_socket(s.last_socket, left) < 0) return -1;
    // Only a step that is really made counts as waiting: its end (return or
    // error) is what clears this.
    s.tls_call = qm::Ref::borrow(fn);
    s.tls_socket = s.last_socket;
    return 0;
}

// The TLS step in progress returned (or raised): once the watchdog has shut
// its socket down, what it gives is replaced by socket.timeout.
int on_tls_end(State& s) {
    if (s.shutting) {
        // The watchdog holds the lock until its shutdown call has returned.
        Py_BEGIN_ALLOW_THREADS
        PyThread_acquire_lock(s.shutdown_lock, 1);
        PyThread_release_lock(s.shutdown_lock);
        Py_END_ALLOW_THREADS
    }
    s.tls_call.reset();
    s.tls_socket.reset();
    if (!s.fired) return 0;
    PyErr_SetString(s.timeout_error, "timed out");
    return -1;
}

int on_return(State& s, PyFrameObject* frame, PyObject* value) {
    if (!s.counted_code || !frame || reinterpret_cast<PyObject*>(frame->f_code) != s.counted_code.get()) return 0;
    if (!value || !PyString_Check(value)) return 0;
    s.counted += PyString_GET_SIZE(value);
    if (s.counted <= s.bound) return 0;
    std::string msg = "the server's reply is larger than " + std::to_string(s.bound) + " bytes";
    PyErr_SetString(s.body_error, msg.c_str());
    return -1;
}

int profile_hook(PyObject* obj, PyFrameObject* frame, int what, PyObject* arg) {
    if (what == PyTrace_CALL || what == PyTrace_EXCEPTION) return 0;
    State* s = static_cast<State*>(PyCapsule_GetPointer(obj, kCapsuleName));
    if (!s) return -1;
    switch (what) {
    case PyTrace_C_CALL:
        return on_c_call(*s, obj, arg);
    case PyTrace_RETURN:
        return on_return(*s, frame, arg);
    default:  // PyTrace_C_RETURN, PyTrace_C_EXCEPTION
        return s->tls_call.get() == arg && arg ? on_tls_end(*s) : 0;
    }
}

// The code of the step that yields the body pieces inside the client's
// iter_content (the function `generate` it defines and returns), or null.
qm::Ref body_step_code(PyObject* response_class) {
    qm::Ref method = qm::Ref::steal_or_null(PyObject_GetAttrString(response_class, "iter_content"));
    if (!method) {
        PyErr_Clear();
        return qm::Ref();
    }
    PyObject* fn = PyMethod_Check(method.get()) ? PyMethod_GET_FUNCTION(method.get()) : method.get();
    if (!PyFunction_Check(fn)) return qm::Ref();
    PyObject* code = PyFunction_GET_CODE(fn);
    PyObject* consts = reinterpret_cast<PyCodeObject*>(code)->co_consts;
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

void free_state(PyObject* capsule) {
    delete static_cast<State*>(PyCapsule_GetPointer(capsule, kCapsuleName));
}

}  // namespace

RequestDeadline::RequestDeadline(double seconds) : state_(new State), saved_func_(nullptr) {
    try {
        // A time-out beyond a few months is as good as none; the clock's
        // range is kept.
        if (!(seconds < 1e7)) seconds = 1e7;
        state_->end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        state_->socket_type = module_attr("_socket", "socket");
        state_->timeout_error = module_attr("_socket", "timeout");
        if (!state_->socket_type || !state_->timeout_error || !PyType_Check(state_->socket_type.get()))
            qm::raise(PyExc_ImportError, "the interpreter's socket module cannot be used");
        state_->tls_type = module_attr("_ssl", "_SSLSocket");
        if (state_->tls_type && !PyType_Check(state_->tls_type.get())) state_->tls_type.reset();
        // The capsule owns the state: the watchdog thread holds it too, and
        // may still be letting go of it when the request's scope ends.
        PyObject* capsule = PyCapsule_New(state_, kCapsuleName, free_state);
        if (!capsule) throw qm::Error{};
        capsule_ = qm::Ref::steal(capsule);
    } catch (...) {
        delete state_;
        throw;
    }
    PyThreadState* ts = PyThreadState_GET();
    saved_func_ = ts->c_profilefunc;
    saved_obj_ = qm::Ref::borrow(ts->c_profileobj);
    PyEval_SetProfile(profile_hook, capsule_);
}

RequestDeadline::~RequestDeadline() {
    // Putting the profile back runs no Python code; a pending error stays.
    PyEval_SetProfile(saved_func_, saved_obj_.get());
    saved_obj_.reset();
    state_->ended = true;
    if (state_->watchdog) {
        // The watchdog sees `ended` within one step and stops; joining it
        // leaves no thread of the request running.  The pending error is
        // kept; an error of the join itself is dropped.
        qm::ErrorAside pending;
        qm::Ref done = qm::Ref::steal_or_null(PyObject_CallMethod(state_->watchdog, const_cast<char*>("join"), nullptr));
        if (!done) PyErr_Clear();
        state_->watchdog.reset();
        pending.restore();
    }
    state_->tls_call.reset();
    state_->tls_socket.reset();
    state_->last_socket.reset();
    capsule_.reset();
}

void RequestDeadline::bound_client_body(PyObject* response_class, Py_ssize_t bound, PyObject* error_class) {
    qm::Ref code = body_step_code(response_class);
    if (!code) qm::raise(error_class, "the HTTP client's reading of a reply cannot be bounded");
    state_->counted_code = code;
    state_->body_error = qm::Ref::borrow(error_class);
    state_->bound = bound;
    state_->counted = 0;
}

// ---------------------------------------------------------------- lengths

namespace {

// A Content-Length value as the HTTP clients take it: decimal digits, with
// blanks around; the same value repeated, comma-separated, counts once.
// -1 when it is none of that.
long long parse_length(PyObject* value) {
    qm::Ref b = qm::Ref::borrow(value);
    if (PyUnicode_Check(value)) {
        b = qm::Ref::steal_or_null(PyUnicode_AsASCIIString(value));
        if (!b) {
            PyErr_Clear();
            return -1;
        }
    }
    if (!PyString_Check(b.get())) return -1;
    const char* p = PyString_AS_STRING(b.get());
    const char* end = p + PyString_GET_SIZE(b.get());
    long long found = -1;
    while (p <= end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        while (p < stop && (*p == ' ' || *p == '\t')) ++p;
        const char* q = stop;
        while (q > p && (q[-1] == ' ' || q[-1] == '\t')) --q;
        if (p == q || q - p > 18) return -1;
        long long v = 0;
        for (const char* d = p; d < q; ++d) {
            if (*d < '0' || *d > '9') return -1;
            v = v * 10 + (*d - '0');
        }
        if (found >= 0 && v != found) return -1;
        found = v;
        if (!comma) break;
        p = comma + 1;
    }
    return found;
}

bool holds_chunked(PyObject* value) {
    if (!value || value == Py_None) return false;
    qm::Ref lower = qm::Ref::steal_or_null(PyObject_CallMethod(value, const_cast<char*>("lower"), nullptr));
    if (!lower) {
        PyErr_Clear();
        return false;
    }
    qm::Ref word = qm::bytes("chunked");
    int r = PySequence_Contains(lower, word);
    if (r < 0) PyErr_Clear();
    return r > 0;
}

[[noreturn]] void refuse_length(PyObject* error_class) {
    qm::raise(error_class, "the server's reply declares a length that cannot be read");
}

[[noreturn]] void refuse_cut(PyObject* error_class, long long got, long long declared) {
    std::string msg = "the server's reply was cut short: " + std::to_string(got) + " of " +
                      std::to_string(declared) + " bytes";
    qm::raise(error_class, msg.c_str());
}

[[noreturn]] void refuse_size(PyObject* error_class, Py_ssize_t bound) {
    std::string msg = "the server's reply is larger than " + std::to_string(bound) + " bytes";
    qm::raise(error_class, msg.c_str());
}

// A growing byte string, made once and resized in place.
class BodyBuffer {
public:
    explicit BodyBuffer(Py_ssize_t reserve) : buf_(qm::Ref::steal(PyString_FromStringAndSize(nullptr, reserve))) {}
    void append(const char* p, Py_ssize_t n) {
        Py_ssize_t cap = PyString_GET_SIZE(buf_.get());
        if (size_ + n > cap) {
            Py_ssize_t want = cap + cap / 2;
            if (want < size_ + n) want = size_ + n;
            resize(want);
        }
        std::memcpy(PyString_AS_STRING(buf_.get()) + size_, p, static_cast<size_t>(n));
        size_ += n;
    }
    Py_ssize_t size() const { return size_; }
    qm::Ref finish() {
        resize(size_);
        return std::move(buf_);
    }

private:
    void resize(Py_ssize_t n) {
        PyObject* p = buf_.release();
        if (_PyString_Resize(&p, n) < 0) throw qm::Error{};
        buf_ = qm::Ref::steal(p);
    }
    qm::Ref buf_;
    Py_ssize_t size_ = 0;
};

const Py_ssize_t kPiece = 64 * 1024;

}  // namespace

qm::Ref read_body(PyObject* reply, Py_ssize_t bound, PyObject* error_class) {
    qm::Ref info = qm::Ref::steal_or_null(PyObject_GetAttrString(reply, "info"));
    if (!info) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw qm::Error{};
        PyErr_Clear();
        // Not an HTTP reply: what it gives is already held; only its size is
        // checked.
        qm::Ref body = qm::call_method(reply, "read");
        if (PyString_Check(body.get()) && PyString_GET_SIZE(body.get()) > bound) refuse_size(error_class, bound);
        return body;
    }
    qm::Ref headers = qm::call(info);
    qm::Ref length_text = qm::call_method(headers, "getheader", {qm::bytes("content-length").get()});
    qm::Ref coding = qm::call_method(headers, "getheader", {qm::bytes("transfer-encoding").get()});
    long long declared = -1;
    if (length_text.get() != Py_None && !holds_chunked(coding)) {
        declared = parse_length(length_text);
        if (declared < 0) refuse_length(error_class);
        if (declared > bound) refuse_size(error_class, bound);
    }
    BodyBuffer body(declared >= 0 ? static_cast<Py_ssize_t>(declared) : kPiece);
    qm::Ref amount = qm::integer_ssize(kPiece);
    for (;;) {
        qm::Ref piece = qm::call_method(reply, "read", {amount.get()});
        if (!PyString_Check(piece.get())) qm::raise(PyExc_TypeError, "the reply's read() gave no byte string");
        Py_ssize_t n = PyString_GET_SIZE(piece.get());
        if (n == 0) break;
        if (n > bound - body.size()) refuse_size(error_class, bound);
        body.append(PyString_AS_STRING(piece.get()), n);
    }
    if (declared >= 0 && body.size() < declared) refuse_cut(error_class, body.size(), declared);
    return body.finish();
}

void check_complete(PyObject* reply, PyObject* error_class) {
    qm::Ref raw = qm::Ref::steal_or_null(PyObject_GetAttrString(reply, "raw"));
    if (!raw) {
        PyErr_Clear();
        return;
    }
    if (raw.get() == Py_None) return;
    // No body follows these statuses, whatever length they declare.
    qm::Ref status = qm::getattr(reply, "status_code");
    long code = PyInt_Check(status.get()) ? PyInt_AsLong(status) : 0;
    if ((code >= 100 && code < 200) || code == 204 || code == 304) return;
    qm::Ref headers = qm::getattr(reply, "headers");
    qm::Ref get = qm::getattr(headers, "get");
    qm::Ref coding = qm::call(get, {qm::bytes("transfer-encoding").get()});
    if (holds_chunked(coding)) return;  // the client refuses a cut chunked body itself
    qm::Ref length_text = qm::call(get, {qm::bytes("content-length").get()});
    if (length_text.get() == Py_None) return;
    long long declared = parse_length(length_text);
    if (declared < 0) refuse_length(error_class);
    qm::Ref wire = qm::call_method(raw, "tell");
    long long got = PyLong_AsLongLong(wire);
    if (got == -1 && PyErr_Occurred()) throw qm::Error{};
    if (got < declared) refuse_cut(error_class, got, declared);
}

}  // namespace qs
