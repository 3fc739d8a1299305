// Server replies held within bounds (see qs/bounded_reply.h).
#include "qs/bounded_reply.h"

#include <cstring>
#include <string>

namespace qs {

// ---------------------------------------------------------------- lengths

namespace {

// A Content-Length value as the HTTP clients take it: decimal digits, with
// blanks around; the same value repeated, comma-separated, counts once.
// -1 when it is none of that.
long long parse_length(PyObject* value) {
    // The reference is only borrowed; a unicode value is first made ASCII bytes, and any non-ASCII
    // character gives -1 with the encoding error cleared.
    qm::Ref b = qm::Ref::borrow(value);
    if (PyUnicode_Check(value)) {
        b = qm::Ref::steal_or_null(PyUnicode_AsASCIIString(value));
        if (!b) {
            qm::clear_error();
            return -1;
        }
    }
    if (!PyString_Check(b.get())) return -1;
    const char* p = PyString_AS_STRING(b.get());
    const char* end = p + PyString_GET_SIZE(b.get());
    long long found = -1;
    // The loop runs at least once, even on an empty text, whose single empty item then gives -1;
    // each pass takes one comma-separated item and trims its blanks. Example: " 42 ,42" gives 42
    // twice and returns 42.
    while (p <= end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        while (p < stop && (*p == ' ' || *p == '\t')) ++p;
        const char* q = stop;
        while (q > p && (q[-1] == ' ' || q[-1] == '\t')) --q;
        // An empty item ("12," ends with one) is refused, and so is one of more than 18 digits,
        // which keeps v*10 + digit within a long long.
        if (p == q || q - p > 18) return -1;
        long long v = 0;
        for (const char* d = p; d < q; ++d) {
            if (*d < '0' || *d > '9') return -1;
            v = v * 10 + (*d - '0');
        }
        // Repeated values must agree: "12,13" gives -1.
        if (found >= 0 && v != found) return -1;
        found = v;
        if (!comma) break;
        p = comma + 1;
    }
    return found;
}

// The value of a Transfer-Encoding header as text, lower-cased; null (no
// error) when there is none or it is not text.
qm::Ref lowered(PyObject* value) {
    // Only byte or unicode texts are lowered; a failing lower() is cleared, so callers just see a
    // null Ref.
    if (!value || value == Py_None || !(PyString_Check(value) || PyUnicode_Check(value))) return qm::Ref();
    qm::Ref lower = qm::Ref::steal_or_null(PyObject_CallMethod(value, const_cast<char*>("lower"), nullptr));
    if (!lower) qm::clear_error();
    return lower;
}

// What the interpreter's HTTP connection (urllib2's) de-chunks: the value
// "chunked" alone, compared as it compares it (lower-cased, as the header
// reader stored it: a folded line keeps its line break).
bool dechunked_by_urllib2(PyObject* value) {
    qm::Ref lower = lowered(value);
    if (!lower) return false;
    qm::Ref word = qm::bytes("chunked");
    // Whole-value equality: "gzip, chunked" is not de-chunked here, so its Content-Length still
    // counts in read_body.
    int r = PyObject_RichCompareBool(lower, word, Py_EQ);
    if (r < 0) qm::clear_error();
    return r > 0;
}

// What the host's requests de-chunks: "chunked" as one item of the
// comma-separated list.
bool dechunked_by_requests(PyObject* value) {
    qm::Ref lower = lowered(value);
    if (!lower) return false;
    // Example: "gzip, Chunked" lowers to "gzip, chunked", splits into "gzip" and " chunked", and
    // the stripped second item matches.
    qm::Ref items = qm::Ref::steal_or_null(PyObject_CallMethod(lower, const_cast<char*>("split"), const_cast<char*>("s"), ","));
    if (!items || !PyList_Check(items.get())) {
        qm::clear_error();
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
        qm::Ref item = qm::Ref::steal_or_null(
            PyObject_CallMethod(PyList_GET_ITEM(items.get(), i), const_cast<char*>("strip"), nullptr));
        if (!item) {
            qm::clear_error();
            return false;
        }
        qm::Ref word = qm::bytes("chunked");
        int r = PyObject_RichCompareBool(item, word, Py_EQ);
        if (r < 0) qm::clear_error();
        if (r > 0) return true;
    }
    return false;
}

[[noreturn]] void refuse_length(PyObject* error_class) {
    qm::raise(error_class, "the server's reply declares a length that cannot be read");
}

// Example message: "the server's reply was cut short: 60 of 100 bytes".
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
    // The string's own size is the capacity; size_ counts the bytes written so far.
    explicit BodyBuffer(Py_ssize_t reserve) : buf_(qm::Ref::steal(PyString_FromStringAndSize(nullptr, reserve))) {}
    void append(const char* p, Py_ssize_t n) {
        Py_ssize_t cap = PyString_GET_SIZE(buf_.get());
        if (size_ + n > cap) {
            // Growth by half again, or to exactly what is needed. Example: capacity 65536 and
            // 65536 used, appending 65536 makes it 98304.
            Py_ssize_t want = cap + cap / 2;
            if (want < size_ + n) want = size_ + n;
            resize(want);
        }
        std::memcpy(PyString_AS_STRING(buf_.get()) + size_, p, static_cast<size_t>(n));
        size_ += n;
    }
    Py_ssize_t size() const { return size_; }
    qm::Ref finish() {
        // Trims the string to the bytes written and hands it over; the buffer holds nothing
        // afterwards.
        resize(size_);
        return std::move(buf_);
    }

private:
    void resize(Py_ssize_t n) {
        // Released first because _PyString_Resize may move the object or, on failure, free it,
        // which would leave buf_ pointing at nothing.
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
    qm::Ref headers = qm::call_method(reply, "info");
    qm::Ref length_text = qm::call_method(headers, "getheader", {qm::bytes("content-length").get()});
    qm::Ref coding = qm::call_method(headers, "getheader", {qm::bytes("transfer-encoding").get()});
    long long declared = -1;
    // A declared length is taken only when urllib2 will not de-chunk the body; then a length above
    // the bound is refused before any body is read.
    if (length_text.get() != Py_None && !dechunked_by_urllib2(coding)) {
        declared = parse_length(length_text);
        if (declared < 0) refuse_length(error_class);
        if (declared > bound) refuse_size(error_class, bound);
    }
    // A declared length sizes the buffer at once; otherwise it starts at one piece.
    BodyBuffer body(declared >= 0 ? static_cast<Py_ssize_t>(declared) : kPiece);
    qm::Ref amount = qm::integer_ssize(kPiece);
    for (;;) {
        qm::Ref piece = qm::call_method(reply, "read", {amount.get()});
        if (!PyString_Check(piece.get())) qm::raise(PyExc_TypeError, "the reply's read() gave no byte string");
        Py_ssize_t n = PyString_GET_SIZE(piece.get());
        if (n == 0) break;
        // Written as a subtraction so that size plus n cannot overflow. Example: bound 1000,
        // pieces of 600 and then 500: 500 > 400, so the reply is refused.
        if (n > bound - body.size()) refuse_size(error_class, bound);
        body.append(PyString_AS_STRING(piece.get()), n);
    }
    // An empty read ends the body; fewer bytes than declared means the connection ended early.
    if (declared >= 0 && body.size() < declared) refuse_cut(error_class, body.size(), declared);
    return body.finish();
}

void check_complete(PyObject* reply, PyObject* error_class) {
    // A reply without a raw attribute, or with raw None, is not checked.
    qm::Ref raw = qm::Ref::steal_or_null(PyObject_GetAttrString(reply, "raw"));
    if (!raw) {
        qm::clear_error();
        return;
    }
    if (raw.get() == Py_None) return;
    // No body follows these statuses, whatever length they declare.
    qm::Ref status = qm::getattr(reply, "status_code");
    // A status that is not an int counts as 0, which none of the bodiless statuses matches, so the
    // length is still checked.
    long code = PyInt_Check(status.get()) ? PyInt_AsLong(status) : 0;
    if ((code >= 100 && code < 200) || code == 204 || code == 304) return;
    qm::Ref headers = qm::getattr(reply, "headers");
    qm::Ref get = qm::getattr(headers, "get");
    qm::Ref coding = qm::call(get, {qm::bytes("transfer-encoding").get()});
    if (dechunked_by_requests(coding)) return;  // the client refuses a cut chunked body itself
    qm::Ref length_text = qm::call(get, {qm::bytes("content-length").get()});
    if (length_text.get() == Py_None) return;
    long long declared = parse_length(length_text);
    if (declared < 0) refuse_length(error_class);
    // raw.tell() gives the bytes taken off the connection, compared with the declared length.
    // Example: declared 100, tell 60, refused as cut.
    qm::Ref wire = qm::call_method(raw, "tell");
    long long got = PyLong_AsLongLong(wire);
    // -1 alone is a number; only with a pending error is it a failed conversion.
    if (got == -1 && PyErr_Occurred()) throw qm::Error{};
    if (got < declared) refuse_cut(error_class, got, declared);
}

}  // namespace qs
