// Server replies held within bounds: a cap on what a reply body may hold, and
// cut replies refused.  The deadline and the bounds of everything a request
// takes off its connections are qs/request_deadline.h's; JSON texts are
// checked before they are parsed in qs/json_budget.h.
#ifndef QS_BOUNDED_REPLY_H
#define QS_BOUNDED_REPLY_H

#include "qm/qm.h"
#include "qs/request_deadline.h"

namespace qs {

// What one reply may hold, in bytes of its body (decompressed when the client
// decompresses) and of what parsing it makes.
// Version answers are the four bytes "True" or a small JSON object; an error
// page of a web server stays well below 1 MiB.
constexpr Py_ssize_t kVersionReplyBound = 1 << 20;
// Data downloads are JSON documents of a few megabytes; parsed, their records
// take about ten times their text on 64 bits (a 10 MB download still loads).
constexpr Py_ssize_t kDataReplyBound = 128 << 20;
// The CAE and OAuth2 servers answer with JSON objects of a few hundred bytes
// (a token, a profile, the result of one action).  The reply's diagnostics
// (its text and parsed value printed, masked) hold several copies of it
// after the request: 64 KiB keeps them all within a few megabytes.
constexpr Py_ssize_t kCaesReplyBound = 64 << 10;
// What parsing a CAE reply may make (its body is already bounded above).
constexpr Py_ssize_t kCaesParseBound = 8 << 20;

// The body of a urllib2 reply, read in pieces: refused with `error_class`
// (an exception class) when it declares or brings more than `bound` bytes,
// when it ends before the length it declares, or when its declared length
// cannot be read.
qm::Ref read_body(PyObject* reply, Py_ssize_t bound, PyObject* error_class);

// After the host's requests has read a reply: refused with `error_class` when
// its body ended before the length the reply declares (the client itself
// takes a cut body as data) or when that length cannot be read.  Replies that
// did not come over a connection (no `raw`) are left alone.
void check_complete(PyObject* reply, PyObject* error_class);

}  // namespace qs

#endif  // QS_BOUNDED_REPLY_H
