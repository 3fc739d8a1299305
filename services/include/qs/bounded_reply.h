// Server replies held within bounds: one deadline for the whole of a request,
// a cap on what a reply body may hold, and cut replies refused.  (JSON texts
// are checked before they are parsed in qs/json_budget.h.)
//
// The deadline is kept around the sockets of the calling thread while a
// RequestDeadline is alive: before each call that may wait on a socket
// (connect, send, receive, the TLS steps) the socket's own time-out is
// lowered to what is left of the request's time, and once nothing is left
// that call fails with the interpreter's socket.timeout("timed out"), as a
// wait that runs out does.  So the HTTP client (urllib2, the host's requests)
// takes its usual road for a time-out.  The hook is the thread's profile
// function, put back as it was when the scope ends.
// Inside one TLS step (the handshake, one record read or written) the
// interpreter waits once per piece the peer sends, out of the hook's reach.
// So the request's first TLS step starts a watchdog thread that, at the
// deadline, shuts down the socket a TLS step is waiting on; the step returns
// at once and fails with socket.timeout.  The watchdog is stopped and joined
// when the scope ends: no thread of the request outlives it.
#ifndef QS_BOUNDED_REPLY_H
#define QS_BOUNDED_REPLY_H

#include "qm/qm.h"

namespace qs {

// What one reply may hold, in bytes of its body (decompressed when the client
// decompresses) and of what parsing it makes.
// Version answers are the four bytes "True" or a small JSON object; an error
// page of a web server stays well below 1 MiB.
constexpr Py_ssize_t kVersionReplyBound = 1 << 20;
// Data downloads are JSON documents of a few megabytes; parsed, their records
// take about twelve times their text (a 10 MB download still loads).
constexpr Py_ssize_t kDataReplyBound = 128 << 20;
// The CAE and OAuth2 servers answer with JSON objects of a few hundred bytes
// (a token, a profile, the result of one action).
constexpr Py_ssize_t kCaesReplyBound = 1 << 20;
// What parsing a CAE reply may make (its body is already bounded above).
constexpr Py_ssize_t kCaesParseBound = 8 << 20;

class RequestDeadline {
public:
    // The request must end within `seconds` from now.
    explicit RequestDeadline(double seconds);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // For the host's requests: the body pieces that `response_class`'s
    // content reading yields (decompressed) are counted while the scope
    // lives; past `bound` bytes the reading fails with `error_class` before
    // more is held.  A client whose reading cannot be followed is refused
    // with `error_class` at once.
    void bound_client_body(PyObject* response_class, Py_ssize_t bound, PyObject* error_class);

    struct State;

private:
    State* state_;
    Py_tracefunc saved_func_;
    qm::Ref saved_obj_;
    qm::Ref capsule_;
};

// The body of a urllib2 reply, read in pieces: refused with `error_class`
// (an exception class) when it declares or brings more than `bound` bytes,
// when it ends before the length it declares, or when its declared length
// cannot be read.  A reply object without headers (no `info`) is read whole
// and its size checked after.
qm::Ref read_body(PyObject* reply, Py_ssize_t bound, PyObject* error_class);

// After the host's requests has read a reply: refused with `error_class` when
// its body ended before the length the reply declares (the client itself
// takes a cut body as data) or when that length cannot be read.  Replies that
// did not come over a connection (no `raw`) are left alone.
void check_complete(PyObject* reply, PyObject* error_class);

}  // namespace qs

#endif  // QS_BOUNDED_REPLY_H
