// Texts of the host (see qs/texts.h).
#include "qs/texts.h"

namespace qs {

namespace {

// Expects a byte string, since join_text checks that first, and returns true at the first byte
// above 127.
bool bytes_beyond_ascii(PyObject* o) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PyString_AS_STRING(o));
    for (Py_ssize_t i = 0, n = PyString_GET_SIZE(o); i < n; ++i)
        if (p[i] > 127) return true;
    return false;
}

}  // namespace

// Non-bytes and all-ASCII bytes come back as the same object. Other bytes are read as UTF-8 and,
// only when that raises UnicodeDecodeError, as cp1252; any other decoding error propagates through
// fail.
qm::Ref join_text(PyObject* o) {
    if (!PyString_Check(o) || !bytes_beyond_ascii(o)) return qm::Ref::borrow(o);
    const char* p = PyString_AS_STRING(o);
    Py_ssize_t n = PyString_GET_SIZE(o);
    PyObject* u = PyUnicode_DecodeUTF8(p, n, "strict");
    if (u) return qm::Ref::steal(u);
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) qm::fail();
    qm::clear_error();
    return qm::Ref::steal(PyUnicode_Decode(p, n, "cp1252", "strict"));
}

// Only a unicode and bytes mix is changed: the byte side goes through join_text first, so
// non-ASCII bytes meet the unicode as decoded text. Every other pair is added as given.
qm::Ref add_text(PyObject* a, PyObject* b) {
    if (PyUnicode_Check(a) && PyString_Check(b)) {
        qm::Ref tb = join_text(b);
        return qm::add(a, tb);
    }
    if (PyString_Check(a) && PyUnicode_Check(b)) {
        qm::Ref ta = join_text(a);
        return qm::add(ta, b);
    }
    return qm::add(a, b);
}

// Tries each codec strictly in turn and clears each failure; a lone 0xE9 byte is not valid UTF-8,
// so cp1252 takes it.
qm::Ref decode_bytes(PyObject* s) {
    const char* p = PyString_AS_STRING(s);
    Py_ssize_t n = PyString_GET_SIZE(s);
    static const char* const kCodecs[] = {"utf-8", "cp1252", "latin-1"};
    for (const char* codec : kCodecs) {
        PyObject* u = PyUnicode_Decode(p, n, codec, "strict");
        if (u) return qm::Ref::steal(u);
        qm::clear_error();
    }
    return qm::Ref::steal(PyUnicode_Decode(p, n, "latin-1", "replace"));
}

// Falls back in order through unicode(o), str(o) and repr(o). A str or repr result that is bytes
// is decoded; when none yields bytes, the type's name is returned.
qm::Ref as_text(PyObject* o) {
    if (PyUnicode_Check(o)) return qm::Ref::borrow(o);
    if (PyString_Check(o)) return decode_bytes(o);
    PyObject* u = PyObject_Unicode(o);
    if (u) return qm::Ref::steal(u);
    qm::clear_error();
    qm::Ref s = qm::Ref::steal_or_null(PyObject_Str(o));
    if (!s) {
        qm::clear_error();
        s = qm::Ref::steal_or_null(PyObject_Repr(o));
    }
    if (s && PyString_Check(s.get())) return decode_bytes(s);
    s.reset();
    qm::clear_error();
    return qm::text(Py_TYPE(o)->tp_name);
}

}  // namespace qs
