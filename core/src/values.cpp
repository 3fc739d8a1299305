// Values, operations on objects, text comparisons and diagnostic lines of
// the layer (see qm/qm.h).
// The layer is compiled into every module with hidden visibility, so each
// module has its own copy of its state.
#include "qm/qm.h"

#include <cstring>

namespace qm {

// ---------------------------------------------------------------- values

PyObject* Name::get() const {
    // The interned text is made on the first call and kept in p_, so later calls give the same
    // object without interning again; if check does not return, the assignment never happens, p_
    // stays null and the next call tries again.
    if (!p_) p_ = check(PyString_InternFromString(s_));
    return p_;
}

// none and boolean add a reference to the shared singletons; the other makers take over the new
// reference their constructor returns.
Ref none() { return Ref::borrow(Py_None); }
Ref boolean(bool b) { return Ref::borrow(b ? Py_True : Py_False); }
Ref integer(long v) { return Ref::steal(PyInt_FromLong(v)); }
Ref integer_ssize(Py_ssize_t v) { return Ref::steal(PyInt_FromSsize_t(v)); }
Ref real(double v) { return Ref::steal(PyFloat_FromDouble(v)); }
Ref bytes(const char* s) { return Ref::steal(PyString_FromString(s)); }
Ref bytes(const char* s, Py_ssize_t n) { return Ref::steal(PyString_FromStringAndSize(s, n)); }
Ref bytes(const std::string& s) { return bytes(s.data(), static_cast<Py_ssize_t>(s.size())); }
// The length comes from strlen, so an embedded NUL ends the text; a null errors argument means
// strict decoding.
Ref text(const char* utf8) {
    return Ref::steal(PyUnicode_DecodeUTF8(utf8, static_cast<Py_ssize_t>(std::strlen(utf8)), nullptr));
}
Ref text(const char* utf8, Py_ssize_t n) { return Ref::steal(PyUnicode_DecodeUTF8(utf8, n, nullptr)); }
Ref new_list(Py_ssize_t n) { return Ref::steal(PyList_New(n)); }
Ref new_dict() { return Ref::steal(PyDict_New()); }

// PyTuple_SET_ITEM takes over a reference, so each item is given one of its own first; the caller
// keeps its references and every item must be non-null.
Ref tuple_of(std::initializer_list<PyObject*> items) {
    Ref t = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* o : items) {
        Py_INCREF(o);
        PyTuple_SET_ITEM(t.get(), i++, o);
    }
    return t;
}

// Same as tuple_of: each item gets its own reference before PyList_SET_ITEM takes it over.
Ref list_of(std::initializer_list<PyObject*> items) {
    Ref l = new_list(static_cast<Py_ssize_t>(items.size()));
    Py_ssize_t i = 0;
    for (PyObject* o : items) {
        Py_INCREF(o);
        PyList_SET_ITEM(l.get(), i++, o);
    }
    return l;
}

void append(PyObject* list, PyObject* item) { check(PyList_Append(list, item)); }
// The item's reference moves into the slot. The slot must be one that new_list left null, because
// an item already there is overwritten without being released.
void list_set(PyObject* list, Py_ssize_t i, Ref item) { PyList_SET_ITEM(list, i, item.release()); }
// Only an exact dict takes the fast path, so a dict subclass still runs its own __setitem__.
void set_item(PyObject* o, PyObject* key, PyObject* value) {
    if (PyDict_CheckExact(o))
        check(PyDict_SetItem(o, key, value));
    else
        check(PyObject_SetItem(o, key, value));
}
// The key is a byte text, as the string-keyed dict functions use.
void set_item(PyObject* o, const char* key, PyObject* value) {
    Ref k = bytes(key);
    set_item(o, k, value);
}

// ---------------------------------------------------------------- operations

Ref getattr(PyObject* o, PyObject* name) { return Ref::steal(PyObject_GetAttr(o, name)); }
Ref getattr(PyObject* o, const char* name) { return Ref::steal(PyObject_GetAttrString(o, name)); }
Ref getattr(PyObject* o, const Name& name) { return Ref::steal(PyObject_GetAttr(o, name.get())); }
// Every error from the lookup is cleared through clear_error, not only AttributeError, and an
// empty Ref stands for "no such attribute".
Ref getattr_or_null(PyObject* o, const Name& name) {
    PyObject* r = PyObject_GetAttr(o, name.get());
    if (!r) clear_error();
    return Ref::steal_or_null(r);
}
void setattr(PyObject* o, PyObject* name, PyObject* v) { check(PyObject_SetAttr(o, name, v)); }
void setattr(PyObject* o, const char* name, PyObject* v) { check(PyObject_SetAttrString(o, name, v)); }
void setattr(PyObject* o, const Name& name, PyObject* v) { check(PyObject_SetAttr(o, name.get(), v)); }

Ref getitem(PyObject* o, PyObject* key) { return Ref::steal(PyObject_GetItem(o, key)); }
// The fast path returns the stored item with a new reference, for exact lists and tuples with an
// index in range. Any other case indexes with an int key, so negative indices count from the end.
// For a three-item list, i = -1 goes through PyObject_GetItem and gives the last item, and i = 3
// raises IndexError.
Ref getitem(PyObject* o, Py_ssize_t i) {
    if (PyList_CheckExact(o) && i >= 0 && i < PyList_GET_SIZE(o)) return Ref::borrow(PyList_GET_ITEM(o, i));
    if (PyTuple_CheckExact(o) && i >= 0 && i < PyTuple_GET_SIZE(o)) return Ref::borrow(PyTuple_GET_ITEM(o, i));
    Ref k = integer_ssize(i);
    return Ref::steal(PyObject_GetItem(o, k));
}
Ref getitem(PyObject* o, const char* key) {
    Ref k = bytes(key);
    return Ref::steal(PyObject_GetItem(o, k));
}

// Types with sq_slice get Python 2's sequence slicing, which adds the length to negative bounds.
// Other types that have mp_subscript get slice(a, b) itself. For example, getslice(o, 1, 3) calls
// mp_subscript(o, slice(1, 3, None)).
Ref getslice(PyObject* o, Py_ssize_t a, Py_ssize_t b) {
    PySequenceMethods* sq = Py_TYPE(o)->tp_as_sequence;
    if (sq && sq->sq_slice) return Ref::steal(PySequence_GetSlice(o, a, b));
    PyMappingMethods* mp = Py_TYPE(o)->tp_as_mapping;
    if (mp && mp->mp_subscript) {
        Ref lo = integer_ssize(a);
        Ref hi = integer_ssize(b);
        Ref sl = Ref::steal(PySlice_New(lo, hi, nullptr));
        return Ref::steal(mp->mp_subscript(o, sl));
    }
    raise_format(PyExc_TypeError, "'%.200s' object is unsliceable", Py_TYPE(o)->tp_name);
}

// PyObject_Size reports an error as a negative length.
Py_ssize_t length(PyObject* o) {
    Py_ssize_t n = PyObject_Size(o);
    if (n < 0) fail();
    return n;
}

// PyObject_IsTrue gives -1 on error, 0 or 1 otherwise, and may run the object's __nonzero__ or
// __len__.
bool truth(PyObject* o) { return check(PyObject_IsTrue(o)) != 0; }
Ref iter(PyObject* o) { return Ref::steal(PyObject_GetIter(o)); }
// PyIter_Next returns null both at the end and on error; only a pending error tells them apart. An
// empty Ref means the iterator is exhausted.
Ref next(PyObject* it) {
    PyObject* r = PyIter_Next(it);
    if (!r && PyErr_Occurred()) fail();
    return Ref::steal_or_null(r);
}

// The empty argument tuple lives until the end of the full expression, so it outlives the call.
Ref call(PyObject* f) { return Ref::steal(PyObject_Call(f, Ref::steal(PyTuple_New(0)), nullptr)); }
Ref call(PyObject* f, std::initializer_list<PyObject*> args) {
    Ref t = tuple_of(args);
    return Ref::steal(PyObject_Call(f, t, nullptr));
}
// The keyword names go into a fresh dict in order, so a name given twice keeps its last value.
Ref call_kw(PyObject* f, std::initializer_list<PyObject*> args,
            std::initializer_list<std::pair<const char*, PyObject*>> kwargs) {
    Ref t = tuple_of(args);
    Ref kw = new_dict();
    for (const auto& kv : kwargs) check(PyDict_SetItemString(kw, kv.first, kv.second));
    return Ref::steal(PyObject_Call(f, t, kw));
}
Ref call_method(PyObject* o, const Name& name, std::initializer_list<PyObject*> args) {
    Ref m = getattr(o, name);
    return call(m, args);
}
Ref call_method(PyObject* o, const char* name, std::initializer_list<PyObject*> args) {
    Ref m = getattr(o, name);
    return call(m, args);
}

Ref add(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Add(a, b)); }
Ref sub(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Subtract(a, b)); }
Ref mul(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Multiply(a, b)); }
Ref div(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Divide(a, b)); }
Ref truediv(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_TrueDivide(a, b)); }
Ref floordiv(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_FloorDivide(a, b)); }
Ref mod(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Remainder(a, b)); }
// Passing None as the third argument makes this two-argument pow, with no modulus.
Ref power(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Power(a, b, Py_None)); }
Ref neg(PyObject* a) { return Ref::steal(PyNumber_Negative(a)); }
Ref absolute(PyObject* a) { return Ref::steal(PyNumber_Absolute(a)); }
Ref inplace_add(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_InPlaceAdd(a, b)); }

Ref compare(PyObject* a, PyObject* b, int op) { return Ref::steal(PyObject_RichCompare(a, b, op)); }
// The two bool singletons are answered by identity. Any other result, such as an object that
// overloads comparison, is judged by truth(), which may run code and raise.
static bool compare_truth(PyObject* a, PyObject* b, int op) {
    Ref r = compare(a, b, op);
    if (r.get() == Py_True) return true;
    if (r.get() == Py_False) return false;
    return truth(r);
}
bool eq(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_EQ); }
bool ne(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_NE); }
bool lt(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_LT); }
bool le(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_LE); }
bool gt(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_GT); }
bool ge(PyObject* a, PyObject* b) { return compare_truth(a, b, Py_GE); }

// Only an exact float is returned as itself; a float subclass is converted like any other number.
Ref to_float(PyObject* o) {
    if (PyFloat_CheckExact(o)) return Ref::borrow(o);
    return Ref::steal(PyNumber_Float(o));
}
// -1.0 and -1 are valid results as well as the error signal of these conversions, so check_double
// and check_long decide between them.
double as_double(PyObject* o) { return check_double(PyFloat_AsDouble(o)); }
long as_long(PyObject* o) { return check_long(PyInt_AsLong(o)); }

// ---------------------------------------------------------------- texts

bool is_text(PyObject* o) { return PyString_Check(o) || PyUnicode_Check(o); }

// The cast keeps bytes above 0x7F from turning negative where char is signed.
static bool is_ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// Compares a unicode object with a UTF-8 literal, code point by code point.
static bool unicode_eq_utf8(PyObject* u, const char* lit) {
    // Both sides are Py_UNICODE arrays of the same build, so one memcmp over the code units
    // compares them exactly once the lengths match.
    Ref lu = text(lit);
    return PyUnicode_GET_SIZE(u) == PyUnicode_GET_SIZE(lu.get()) &&
           std::memcmp(PyUnicode_AS_UNICODE(u), PyUnicode_AS_UNICODE(lu.get()),
                       static_cast<size_t>(PyUnicode_GET_SIZE(u)) * sizeof(Py_UNICODE)) == 0;
}

bool text_eq(PyObject* o, const char* lit) {
    size_t n = std::strlen(lit);
    const bool ascii = is_ascii(lit, n);
    if (PyString_Check(o)) {
        // The interpreter decodes the byte text as ASCII to meet the unicode
        // literal: a non-ASCII byte text (or literal) never compares equal.
        return ascii && static_cast<size_t>(PyString_GET_SIZE(o)) == n &&
               std::memcmp(PyString_AS_STRING(o), lit, n) == 0;
    }
    if (PyUnicode_Check(o)) {
        // An ASCII literal needs no decoding: each byte is compared with the code unit at its
        // position. For "ab" against u"ab", both lengths are 2, then 0x61 and 0x62 match unit by
        // unit.
        if (ascii) {
            if (static_cast<size_t>(PyUnicode_GET_SIZE(o)) != n) return false;
            const Py_UNICODE* u = PyUnicode_AS_UNICODE(o);
            for (size_t i = 0; i < n; ++i)
                if (u[i] != static_cast<Py_UNICODE>(static_cast<unsigned char>(lit[i]))) return false;
            return true;
        }
        return unicode_eq_utf8(o, lit);
    }
    return false;
}

// A byte text compares byte for byte, non-ASCII bytes included. A unicode text compares only with
// an ASCII literal, because text_eq would accept unicode against any UTF-8 literal.
bool bytes_eq(PyObject* o, const char* lit) {
    size_t n = std::strlen(lit);
    if (PyString_Check(o))
        return static_cast<size_t>(PyString_GET_SIZE(o)) == n && std::memcmp(PyString_AS_STRING(o), lit, n) == 0;
    if (PyUnicode_Check(o)) return is_ascii(lit, n) && text_eq(o, lit);
    return false;
}

// A byte text is first decoded strictly with the interpreter's default encoding. Objects that are
// neither kind fall back to == against the unicode literal.
bool text_eq_strict(PyObject* o, const char* lit) {
    if (PyString_Check(o)) {
        Ref u = Ref::steal(PyUnicode_FromEncodedObject(o, nullptr, "strict"));
        return unicode_eq_utf8(u, lit);
    }
    if (PyUnicode_Check(o)) return unicode_eq_utf8(o, lit);
    return eq(o, text(lit));
}

// Each step of a diagnostic line goes on without what failed, but for an
// error that is not an Exception (clear_error).
static void write_raw(PyObject* out, PyObject* s) {
    if (PyFile_WriteObject(s, out, Py_PRINT_RAW) < 0) clear_error();
}

// The unicode line handed to write() itself; false (no error left) when the
// console refused it.
static bool write_unicode(PyObject* out, PyObject* u) {
    if (PyFile_WriteObject(u, out, Py_PRINT_RAW) == 0) return true;
    clear_error();
    return false;
}

// A failed step becomes an empty Ref with its error cleared, so the line goes on without it.
static Ref or_cleared(PyObject* r) {
    if (!r) clear_error();
    return Ref::steal_or_null(r);
}

// The line as the byte text written to `out`, or unicode handed over as it
// is (null when nothing can be written).
static Ref line_for(PyObject* out, PyObject* o) {
    // Byte texts are written as they are. Other objects try unicode() and then repr(); a repr that
    // gives a byte text is returned unchanged by the next check.
    if (PyString_Check(o)) return Ref::borrow(o);
    Ref u = PyUnicode_Check(o) ? Ref::borrow(o) : or_cleared(PyObject_Unicode(o));
    if (!u) u = or_cleared(PyObject_Repr(o));
    if (!u || !PyUnicode_Check(u.get())) return u;
    Ref e = or_cleared(PyObject_GetAttrString(out, "encoding"));
    // An encoding attribute that is missing, None or not a byte text counts as ASCII.
    const char* enc = e && PyString_Check(e.get()) ? PyString_AS_STRING(e.get()) : "ascii";
    // A console that is no file and names no encoding gets the unicode text
    // itself, as the print statement hands it over; only when its write
    // refuses it is the line escaped.
    if (!PyFile_Check(out) && (!e || e.get() == Py_None) && write_unicode(out, u)) return Ref();
    // backslashreplace turns characters the encoding lacks into escapes; an unknown encoding name
    // falls back to ASCII.
    Ref s = or_cleared(PyUnicode_AsEncodedString(u, enc, "backslashreplace"));
    if (!s) s = or_cleared(PyUnicode_AsEncodedString(u, "ascii", "backslashreplace"));
    return s;
}

// The saved error is put back at the end, so the caller sees the same pending error it had before
// the line.
void print_line(PyObject* o) {
    ErrorAside pending;  // a diagnostic never disturbs a pending error, but for an interrupt of its own
    // Held for the whole line: its own attributes and write may rebind sys.stdout.
    Ref out = Ref::borrow(PySys_GetObject(const_cast<char*>("stdout")));
    // PySys_GetObject gives null without raising when sys has no stdout; a stdout set to None also
    // prints nothing.
    if (out && out.get() != Py_None) {
        Ref s = line_for(out, o);
        if (s) write_raw(out, s);
        // The newline is written even when the line itself could not be made.
        Ref nl = or_cleared(PyString_FromString("\n"));
        if (nl) write_raw(out, nl);
    }
    // Releasing stdout before the restore means whatever dropping that reference runs happens
    // before the saved error returns.
    out.reset();
    pending.restore();
}

// The C string becomes a byte text; if that fails, the error is cleared and nothing is printed.
void print_line(const char* s) {
    Ref o = Ref::steal_or_null(PyString_FromString(s));
    if (!o) {
        clear_error();
        return;
    }
    print_line(o);
}

}  // namespace qm
