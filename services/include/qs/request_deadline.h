// One request to a server held within its bounds on every path: one deadline
// for the whole of it, a cap on what it takes off its connections, touching
// only the sockets it opened or took from a pool for itself.
//
// While a RequestDeadline is alive the calling thread runs under a profile
// function of ours that passes every event on to the profile function the
// host had set (so a profiler of the host still sees everything), and that:
//   * learns the request's sockets: a socket connected by a
//     `create_connection` that an HTTP connection's method calls, and the
//     socket of every HTTP connection
//     (httplib.HTTPConnection, which the clients' connections derive from)
//     that sends a request: a connection taken from a pool is the request's
//     from then on.  Sockets of the host (a heartbeat of a signal handler, a
//     logging handler) are never among them;
//   * lowers the time-out of a request socket, before each wait on it, to
//     what is left of the request's time, and past the deadline fails the
//     wait with the interpreter's socket.timeout("timed out"), as a wait that
//     runs out does, so the client takes its usual road for a time-out;
//   * counts every byte the client takes off a request socket through the
//     socket's file object (status and header lines, chunk-size lines,
//     trailers, the bodies of every hop, redirects included, before any
//     decoding), the data a read still gathers included, and fails with the
//     refusal class past the bound;
//   * takes a status line or header line that ends without its line break
//     (the connection closed inside the reply's head) for a cut reply;
//   * optionally counts the decoded body pieces of the host's requests and
//     refuses a reply whose Content-Encoding stacks codings or names one
//     other than gzip or deflate (one decoding step of a stack can inflate a
//     few bytes into gigabytes), and refuses a second request line (a
//     redirect) before it is sent;
//   * refuses urllib2's opening of an FTP address once the request has sent
//     an HTTP request line (a redirect to ftp://, whose connection the scope
//     could not bound); an FTP address the host itself opens is left alone.
// A frame of the host's own code between an event and the request makes it
// the host's: one of its signal handlers, a logging call (a handler of any
// kind sending the client's own log records), a finalizer (__del__), its
// profile or trace function.  What it connects, sends and reads is neither
// counted, bounded nor refused, and its sockets keep their time-outs.
// An interrupt (any error that is not an Exception) that the profile
// function meets in the host's code it runs (an import hook, an attribute)
// is raised where the request stands; one the watchdog meets, when the
// request ends.
// A watchdog thread (a native one, not the host's threading module) starts
// with the scope and shuts the request's sockets down at the deadline:
// whatever a wait does (one TLS step waits once per piece the peer sends, out
// of the profile function's reach), the waits end at the deadline; check()
// then turns what the client made of a cut connection into the refusal.
// Should the host set a profile function of its own during the request, the
// watchdog puts ours back in front of it within one step (at most 20 ms; it
// then passes every event on to the host's) and catches up with what the
// request did meanwhile from the thread's frames; should the host replace
// ours a second time (a profiler or tracer that keeps putting itself in
// front), nothing can be counted any longer and the request is cut.
// When the scope ends, the profile function the host set before is put back,
// unless the host set another during the request (that one stays), each
// request socket gets back the time-out it had when the request learned it,
// and the watchdog is waited for without running any Python code, so a
// pending KeyboardInterrupt is never lost.
#ifndef QS_REQUEST_DEADLINE_H
#define QS_REQUEST_DEADLINE_H

#include "qm/qm.h"

namespace qs {

class RequestDeadline {
public:
    // The request must end within `seconds` from now, and take off its
    // connections at most `bound` bytes of bodies (all its hops together)
    // and 1 MiB of status, header, chunk-size and trailer lines; a refusal
    // raises `refused` (an exception class: the client's failure for a
    // failed connection), also at once when the HTTP client's reading cannot
    // be followed.
    RequestDeadline(double seconds, PyObject* refused, Py_ssize_t bound);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    // For the host's requests: the decoded body pieces that
    // `response_class`'s content reading yields are counted against the same
    // bound, and a reply whose Content-Encoding holds more than one coding is
    // refused before any of it is decoded.  A client whose reading cannot be
    // followed is refused at once.
    void bound_client_body(PyObject* response_class);

    // A second request line of this request (the client following a
    // redirect) is refused before it is sent: for requests that carry
    // credentials.
    void single_request();

    // While alive, Python code run on this thread past the deadline fails
    // with the refusal (the decoding of a reply's text, which can take long).
    class Clocked {
    public:
        explicit Clocked(RequestDeadline& d);
        ~Clocked();
        Clocked(const Clocked&) = delete;
        Clocked& operator=(const Clocked&) = delete;

    private:
        RequestDeadline& d_;
    };

    // Ends the request's scope (call it once the reply is read and
    // decoded), then raises an interrupt that came meanwhile, or the refusal
    // when the deadline has passed, the watchdog cut the request's
    // connections (what the client took for the end of a reply may be a
    // connection shut at the deadline) or a reply was cut in its head.
    void check();
    // Whether the deadline has passed.
    bool expired() const;

    struct State;

private:
    void end();
    State* state_;
    qm::Ref capsule_;
};

}  // namespace qs

#endif  // QS_REQUEST_DEADLINE_H
