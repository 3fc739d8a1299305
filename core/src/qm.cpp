// Implementation of the qm layer (see qm/qm.h).  Compiled into every module
// with hidden visibility, so each module has its own copy of this state.
#include "qm/qm.h"

#include <frameobject.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qm {

// ---------------------------------------------------------------- errors

void fail() {
    // Sets a SystemError only when nothing is pending, so a thrown Error always carries a Python
    // exception for the boundary that catches it to report.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    throw Error{};
}

// Must run inside a catch handler, because the bare rethrow needs an active exception. Error keeps
// the pending exception (or supplies a SystemError), bad_alloc becomes MemoryError, other
// std::exception types become SystemError with their what() text, and anything else becomes a
// generic SystemError.
void set_error_from_exception() noexcept {
    try {
        throw;
    } catch (const Error&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

// Calls file.close() without losing an earlier error. When an error was already pending on entry,
// close()'s result and any error it raised are dropped, and the first error is put back. Otherwise
// a failing close() propagates as a throw.
void close_keeping_error(PyObject* file) {
    static const Name n_close("close");
    ErrorAside pending;
    PyObject* r = nullptr;
    try {
        // Name::get may throw while interning "close"; the catch below then leaves r null, as a
        // failed call would.
        r = PyObject_CallMethodObjArgs(file, n_close.get(), nullptr);
    } catch (const Error&) {
        // The name could not be made: close() fails as if called.
    }
    // pending tests true only when an error was set aside on entry; that error takes precedence
    // over anything close() produced.
    if (pending) {
        Py_XDECREF(r);
        PyErr_Clear();
        pending.restore();
        return;
    }
    Ref::steal(r);  // throws when close() failed
}

void raise(PyObject* type, const char* msg) {
    PyErr_SetString(type, msg);
    throw Error{};
}

// When formatting the message fails, s is null and the formatting error stays set instead, so
// Error is still thrown with some exception pending.
void raise_format(PyObject* type, const char* fmt, ...) {
    va_list va;
    va_start(va, fmt);
    PyObject* s = PyString_FromFormatV(fmt, va);
    va_end(va);
    if (s) {
        PyErr_SetObject(type, s);
        Py_DECREF(s);
    }
    throw Error{};
}

void raise_obj(PyObject* type, PyObject* value) {
    PyErr_SetObject(type, value);
    throw Error{};
}

// Interns the text on first use and caches it in p_, so later calls return the same object.
// Because check throws on failure, p_ stays null and the next call tries again.
PyObject* Name::get() const {
    if (!p_) p_ = check(PyString_InternFromString(s_));
    return p_;
}

// ---------------------------------------------------------------- values

Ref none() { return Ref::borrow(Py_None); }
// Borrows the True/False singletons, so this overload cannot fail.
Ref boolean(bool b) { return Ref::borrow(b ? Py_True : Py_False); }
// The value builders below hand each new reference to Ref::steal, which receives null when
// creation fails.
Ref integer(long v) { return Ref::steal(PyInt_FromLong(v)); }
Ref integer_ssize(Py_ssize_t v) { return Ref::steal(PyInt_FromSsize_t(v)); }
Ref real(double v) { return Ref::steal(PyFloat_FromDouble(v)); }
Ref bytes(const char* s) { return Ref::steal(PyString_FromString(s)); }
Ref bytes(const char* s, Py_ssize_t n) { return Ref::steal(PyString_FromStringAndSize(s, n)); }
// Passes the explicit size, so embedded NULs in the std::string are kept rather than cutting the
// text short.
Ref bytes(const std::string& s) { return bytes(s.data(), static_cast<Py_ssize_t>(s.size())); }
Ref text(const char* utf8) {
    // Measures with strlen, so the text ends at the first NUL; invalid UTF-8 makes the decode
    // return null.
    return Ref::steal(PyUnicode_DecodeUTF8(utf8, static_cast<Py_ssize_t>(std::strlen(utf8)), nullptr));
}
Ref text(const char* utf8, Py_ssize_t n) { return Ref::steal(PyUnicode_DecodeUTF8(utf8, n, nullptr)); }
Ref new_list(Py_ssize_t n) { return Ref::steal(PyList_New(n)); }
Ref new_dict() { return Ref::steal(PyDict_New()); }

// PyTuple_SET_ITEM steals a reference, so each item is increfed first and the caller keeps its
// own. Items must be non-null.
Ref tuple_of(std::initializer_list<PyObject*> items) {
    Ref t = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* o : items) {
        Py_INCREF(o);
        PyTuple_SET_ITEM(t.get(), i++, o);
    }
    return t;
}

// Same ownership scheme as tuple_of: new_list gives n empty slots, and each is filled with a new
// reference.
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
// release() moves the Ref's reference into the slot. PyList_SET_ITEM does not drop an old
// occupant, so this suits the empty slots of a list fresh from new_list.
void list_set(PyObject* list, Py_ssize_t i, Ref item) { PyList_SET_ITEM(list, i, item.release()); }
// Only an exact dict takes the direct path; dict subclasses and other mappings go through
// PyObject_SetItem, so an overridden __setitem__ still runs.
void set_item(PyObject* o, PyObject* key, PyObject* value) {
    if (PyDict_CheckExact(o))
        check(PyDict_SetItem(o, key, value));
    else
        check(PyObject_SetItem(o, key, value));
}
void set_item(PyObject* o, const char* key, PyObject* value) {
    // The key is a byte string built from the C text; the temporary Ref keeps it alive across the
    // store.
    Ref k = bytes(key);
    set_item(o, k, value);
}

// ---------------------------------------------------------------- operations

Ref getattr(PyObject* o, PyObject* name) { return Ref::steal(PyObject_GetAttr(o, name)); }
Ref getattr(PyObject* o, const char* name) { return Ref::steal(PyObject_GetAttrString(o, name)); }
Ref getattr(PyObject* o, const Name& name) { return Ref::steal(PyObject_GetAttr(o, name.get())); }
// Clears whatever error the lookup raised, not only AttributeError, and reports every failure as
// an empty Ref.
Ref getattr_or_null(PyObject* o, const Name& name) {
    PyObject* r = PyObject_GetAttr(o, name.get());
    if (!r) PyErr_Clear();
    return Ref::steal_or_null(r);
}
void setattr(PyObject* o, PyObject* name, PyObject* v) { check(PyObject_SetAttr(o, name, v)); }
void setattr(PyObject* o, const char* name, PyObject* v) { check(PyObject_SetAttrString(o, name, v)); }
void setattr(PyObject* o, const Name& name, PyObject* v) { check(PyObject_SetAttr(o, name.get(), v)); }

Ref getitem(PyObject* o, PyObject* key) { return Ref::steal(PyObject_GetItem(o, key)); }
Ref getitem(PyObject* o, Py_ssize_t i) {
    // Fast path for in-range indexes into exact lists and tuples: the item is borrowed with no key
    // object built. For a 3-item list, i=1 is taken here, while i=-1 or i=5 go through the generic
    // path below, where the type handles negative indexes or raises IndexError.
    if (PyList_CheckExact(o) && i >= 0 && i < PyList_GET_SIZE(o)) return Ref::borrow(PyList_GET_ITEM(o, i));
    if (PyTuple_CheckExact(o) && i >= 0 && i < PyTuple_GET_SIZE(o)) return Ref::borrow(PyTuple_GET_ITEM(o, i));
    Ref k = integer_ssize(i);
    return Ref::steal(PyObject_GetItem(o, k));
}
Ref getitem(PyObject* o, const char* key) {
    Ref k = bytes(key);
    return Ref::steal(PyObject_GetItem(o, k));
}

// Uses the sequence slice slot when the type has one. Otherwise it builds slice(a, b) and calls
// the mapping subscript. A type with neither gets TypeError; raise_format does not return.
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

Py_ssize_t length(PyObject* o) {
    Py_ssize_t n = PyObject_Size(o);
    // PyObject_Size reports failure as a negative size with an error set.
    if (n < 0) fail();
    return n;
}

// PyObject_IsTrue gives -1 on error, 0 or 1 otherwise; the result goes through check before being
// tested.
bool truth(PyObject* o) { return check(PyObject_IsTrue(o)) != 0; }
Ref iter(PyObject* o) { return Ref::steal(PyObject_GetIter(o)); }
// Separates exhaustion (null with no error: an empty Ref the caller's loop stops on) from failure
// (null with an error set: a throw).
Ref next(PyObject* it) {
    PyObject* r = PyIter_Next(it);
    if (!r && PyErr_Occurred()) fail();
    return Ref::steal_or_null(r);
}

// Calls with an empty argument tuple and no keywords.
Ref call(PyObject* f) { return Ref::steal(PyObject_Call(f, Ref::steal(PyTuple_New(0)), nullptr)); }
Ref call(PyObject* f, std::initializer_list<PyObject*> args) {
    Ref t = tuple_of(args);
    return Ref::steal(PyObject_Call(f, t, nullptr));
}
// Keywords go into a fresh dict keyed by byte strings, so the callee may keep or change it without
// touching the caller's data.
Ref call_kw(PyObject* f, std::initializer_list<PyObject*> args,
            std::initializer_list<std::pair<const char*, PyObject*>> kwargs) {
    Ref t = tuple_of(args);
    Ref kw = new_dict();
    for (const auto& kv : kwargs) check(PyDict_SetItemString(kw, kv.first, kv.second));
    return Ref::steal(PyObject_Call(f, t, kw));
}
// Looks the attribute up first, so the call goes through the bound method the instance's class
// gives.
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
// Passing Py_None as the modulus makes this the two-argument pow(a, b).
Ref power(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Power(a, b, Py_None)); }
Ref neg(PyObject* a) { return Ref::steal(PyNumber_Negative(a)); }
Ref absolute(PyObject* a) { return Ref::steal(PyNumber_Absolute(a)); }
Ref inplace_add(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_InPlaceAdd(a, b)); }

Ref compare(PyObject* a, PyObject* b, int op) { return Ref::steal(PyObject_RichCompare(a, b, op)); }
// Checks by identity for the True/False singletons, which most comparisons return, and skips the
// truth test. Any other result, such as NotImplemented-free custom objects, is tested with
// truth(), which may throw.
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

Ref to_float(PyObject* o) {
    // Only an exact float is returned unchanged; float subclasses and other numbers are converted
    // through PyNumber_Float.
    if (PyFloat_CheckExact(o)) return Ref::borrow(o);
    return Ref::steal(PyNumber_Float(o));
}
// PyFloat_AsDouble returns -1.0 with an error set on failure; check_double receives that result.
double as_double(PyObject* o) { return check_double(PyFloat_AsDouble(o)); }
long as_long(PyObject* o) { return check_long(PyInt_AsLong(o)); }

// ---------------------------------------------------------------- texts

bool is_text(PyObject* o) { return PyString_Check(o) || PyUnicode_Check(o); }

static bool is_ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// Compares a unicode object with a UTF-8 literal, code point by code point.
static bool unicode_eq_utf8(PyObject* u, const char* lit) {
    // Decodes the literal to unicode (text() throws on invalid UTF-8), then compares lengths and
    // raw code units. Both sides use this build's Py_UNICODE width, so equal units mean equal
    // text.
    Ref lu = text(lit);
    return PyUnicode_GET_SIZE(u) == PyUnicode_GET_SIZE(lu.get()) &&
           std::memcmp(PyUnicode_AS_UNICODE(u), PyUnicode_AS_UNICODE(lu.get()),
                       static_cast<size_t>(PyUnicode_GET_SIZE(u)) * sizeof(Py_UNICODE)) == 0;
}

// Gives the answer a Python == between o and a unicode literal would give, without decoding o
// where it can avoid it.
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
        // ASCII literal: each byte, widened to a code unit, is compared with the matching unit of
        // o. For "ab" against u"ab", lengths 2 == 2 and both units match, so the result is true.
        if (ascii) {
            if (static_cast<size_t>(PyUnicode_GET_SIZE(o)) != n) return false;
            const Py_UNICODE* u = PyUnicode_AS_UNICODE(o);
            for (size_t i = 0; i < n; ++i)
                if (u[i] != static_cast<Py_UNICODE>(static_cast<unsigned char>(lit[i]))) return false;
            return true;
        }
        // A non-ASCII literal is decoded and compared in full.
        return unicode_eq_utf8(o, lit);
    }
    return false;
}

// A byte text matches on exact bytes. A unicode object can only match an ASCII literal, which is
// then compared as text.
bool bytes_eq(PyObject* o, const char* lit) {
    size_t n = std::strlen(lit);
    if (PyString_Check(o))
        return static_cast<size_t>(PyString_GET_SIZE(o)) == n && std::memcmp(PyString_AS_STRING(o), lit, n) == 0;
    if (PyUnicode_Check(o)) return is_ascii(lit, n) && text_eq(o, lit);
    return false;
}

// A byte text is decoded with the default encoding in strict mode, so undecodable bytes throw
// rather than compare unequal. Objects that are neither kind fall back to eq(), which may run
// their __eq__.
bool text_eq_strict(PyObject* o, const char* lit) {
    if (PyString_Check(o)) {
        Ref u = Ref::steal(PyUnicode_FromEncodedObject(o, nullptr, "strict"));
        return unicode_eq_utf8(u, lit);
    }
    if (PyUnicode_Check(o)) return unicode_eq_utf8(o, lit);
    return eq(o, text(lit));
}

static void write_raw(PyObject* out, PyObject* s) {
    // Write errors are cleared, so output is best effort and never leaves an error behind.
    if (PyFile_WriteObject(s, out, Py_PRINT_RAW) < 0) PyErr_Clear();
}

// The unicode line handed to write() itself; false (no error left) when the
// console refused it.
static bool write_unicode(PyObject* out, PyObject* u) {
    // PyFile_WriteObject returns 0 on success; on failure the error is cleared before false is
    // returned.
    if (PyFile_WriteObject(u, out, Py_PRINT_RAW) == 0) return true;
    PyErr_Clear();
    return false;
}

static void write_newline(PyObject* out) {
    PyObject* nl = PyString_FromString("\n");
    if (nl) {
        write_raw(out, nl);
        Py_DECREF(nl);
    } else {
        PyErr_Clear();
    }
}

// Writes o and a newline to sys.stdout, and does nothing when stdout is missing or None. A byte
// text is written as it is. Anything else is turned into unicode (falling back to repr), then
// encoded with the stream's encoding, or ASCII, using backslashreplace. For example, an é sent to
// an ASCII stream arrives as \xe9. All errors are cleared along the way.
void print_line(PyObject* o) {
    ErrorAside pending;  // a diagnostic never disturbs a pending error
    // Held for the whole line: its own attributes and write may rebind sys.stdout.
    Ref out = Ref::borrow(PySys_GetObject(const_cast<char*>("stdout")));
    if (out && out.get() != Py_None) {
        PyObject* s = nullptr;
        if (PyString_Check(o)) {
            s = o;
            Py_INCREF(s);
        } else {
            // The expression increfs o when it is already unicode, so u always owns a reference
            // and the Py_DECREF below is balanced either way.
            PyObject* u = PyUnicode_Check(o) ? (Py_INCREF(o), o) : PyObject_Unicode(o);
            if (!u) {
                PyErr_Clear();
                u = PyObject_Repr(o);
                if (!u) PyErr_Clear();
            }
            if (u && PyUnicode_Check(u)) {
                const char* enc = "ascii";
                PyObject* e = PyObject_GetAttrString(out, "encoding");
                // The encoding name is borrowed from e, which stays referenced until the
                // Py_XDECREF below, after the last use of enc.
                if (e && PyString_Check(e)) enc = PyString_AS_STRING(e);
                if (!e) PyErr_Clear();
                // A console that is no file and names no encoding gets the
                // unicode text itself, as the print statement hands it over;
                // only when its write refuses it is the line escaped.
                bool handed = !PyFile_Check(out.get()) && (!e || e == Py_None) && write_unicode(out, u);
                if (!handed) {
                    // When the stream's encoding is unknown to the codec registry, the retry below
                    // uses ASCII, which backslashreplace can always produce.
                    s = PyUnicode_AsEncodedString(u, enc, "backslashreplace");
                    if (!s) {
                        PyErr_Clear();
                        s = PyUnicode_AsEncodedString(u, "ascii", "backslashreplace");
                        if (!s) PyErr_Clear();
                    }
                }
                Py_XDECREF(e);
                Py_DECREF(u);
            } else {
                // Here u is either null or the repr result, a byte string, which is written as it
                // is.
                s = u;
            }
        }
        if (s) {
            write_raw(out, s);
            Py_DECREF(s);
        }
        write_newline(out);
    }
    // The stream reference is dropped before the pending error is restored, so any code run by
    // freeing it does not see that error.
    out.reset();
    pending.restore();
}

void print_line(const char* s) {
    // A NUL-terminated C text becomes a byte string; failure to build it prints nothing and leaves
    // no error.
    PyObject* o = PyString_FromString(s);
    if (!o) {
        PyErr_Clear();
        return;
    }
    print_line(o);
    Py_DECREF(o);
}

// ---------------------------------------------------------------- imports

static Ref builtin_import(PyObject* globals, const char* name, PyObject* fromlist) {
    static const Name n_import("__import__");
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    // Held for the call: an import may rebind __builtin__.__import__.
    Ref imp = Ref::borrow(builtins ? PyDict_GetItem(builtins, n_import.get()) : nullptr);
    if (!imp) raise(PyExc_ImportError, "__import__ not found");
    Ref n = bytes(name);
    Ref level = integer(-1);
    // Calls __import__(name, globals, None, fromlist, -1). Level -1 lets Python 2 try a
    // package-relative import before an absolute one, and globals decides which package counts as
    // current.
    return call(imp, {n.get(), globals, Py_None, fromlist ? fromlist : Py_None, level.get()});
}

Ref import_module(PyObject* globals, const char* name) { return builtin_import(globals, name, nullptr); }

Ref import_dotted(PyObject* globals, const char* name) {
    // For "a.b.c", __import__ returns the top package a. The loop then reads rest="b.c" and gets
    // a.b, then rest="c" with dot=npos (substr keeps the whole "c") and gets b.c, and returns
    // module c.
    Ref top = builtin_import(globals, name, nullptr);
    // Walk from the package the statement binds down to the module itself.
    std::string rest(name);
    size_t dot = rest.find('.');
    Ref cur = top;
    while (dot != std::string::npos) {
        rest = rest.substr(dot + 1);
        dot = rest.find('.');
        cur = getattr(cur, rest.substr(0, dot).c_str());
    }
    return cur;
}

// A missing attribute becomes ImportError "cannot import name ..." as a from-import reports it;
// any other lookup error propagates unchanged.
Ref import_attr(PyObject* module, const char* attr) {
    PyObject* r = PyObject_GetAttrString(module, attr);
    if (!r) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            raise_format(PyExc_ImportError, "cannot import name %.230s", attr);
        }
        fail();
    }
    return Ref::steal(r);
}

// A non-empty fromlist makes __import__ return the named module itself rather than its top
// package; the attribute is then read from it.
Ref import_from(PyObject* globals, const char* name, const char* attr) {
    Ref a = bytes(attr);
    Ref fromlist = tuple_of({a.get()});
    Ref mod = builtin_import(globals, name, fromlist);
    return import_attr(mod, attr);
}

Ref import_for(PyObject* globals, const char* name, std::initializer_list<const char*> attrs) {
    Ref fromlist = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(attrs.size())));
    Py_ssize_t i = 0;
    // Each byte string's reference goes straight into its tuple slot. The tuple is returned
    // module-wise: this gives the module, and callers read the attributes themselves.
    for (const char* a : attrs) PyTuple_SET_ITEM(fromlist.get(), i++, bytes(a).release());
    return builtin_import(globals, name, fromlist);
}

// ---------------------------------------------------------------- functions

struct FunctionData {
    // The PyCFunction keeps a pointer to def and its texts, so FunctionData lives on the heap with
    // a fixed address for as long as its Holder.
    PyMethodDef def;
    // def.ml_name and def.ml_doc point into these strings, so they must not change after
    // new_function sets them.
    std::string name;
    std::string doc;
    std::vector<std::string> params;
    // Interned once per parameter, in parameter order; call_varargs looks keyword values up with
    // them.
    std::vector<PyObject*> pnames;   // interned, immortal
    // Empty when no parameter has a default; otherwise one entry per parameter, with null for the
    // leading ones that have none.
    std::vector<Ref> defaults;
    Impl impl;
    Ref globals;
    bool star = false;  // def f(params..., *args, **kwargs)
};

PyObject* Call::globals() const noexcept { return f_->globals.get(); }
const char* Call::name() const noexcept { return f_->name.c_str(); }

// Reads the module globals, then the builtins, and returns a borrowed value; a name in neither
// raises NameError.
Ref lookup_global(PyObject* globals, PyObject* name) {
    PyObject* v = PyDict_GetItem(globals, name);
    if (!v) {
        PyObject* builtins = PyEval_GetBuiltins();
        if (builtins) v = PyDict_GetItem(builtins, name);
    }
    if (!v) raise_format(PyExc_NameError, "name '%.200s' is not defined", PyString_AsString(name));
    return Ref::borrow(v);
}

Ref Call::global(const Name& name) const { return lookup_global(f_->globals, name.get()); }
Ref Call::global(const char* name) const {
    // Interns the name on each call; the Name overload above reuses its cached object instead.
    Ref n = Ref::steal(PyString_InternFromString(name));
    return lookup_global(f_->globals, n);
}

Ref global_attr(const Call& c, const Name& global, const Name& attr) {
    Ref g = c.global(global);
    return getattr(g, attr);
}

// ---------------------------------------------------------------- Global

bool Global::is_own(const Call& c) const {
    // True only when the name still resolves, through the same globals-then-builtins order as
    // lookup_global, to the very object stored in own_. A rebinding in either dict, or a missing
    // name, gives false without raising.
    if (!own_) return false;
    PyObject* v = PyDict_GetItem(c.globals(), name_.get());
    if (!v) {
        PyObject* builtins = PyEval_GetBuiltins();
        if (builtins) v = PyDict_GetItem(builtins, name_.get());
    }
    return v == own_.get();
}

Ref Global::get(const Call& c) const { return lookup_global(c.globals(), name_.get()); }

// A tiny object holding the FunctionData of one function; it is the
// function's m_self, and frees the data with the function.
struct Holder {
    PyObject_HEAD FunctionData* f;
};

// Deleting the FunctionData drops its Refs (defaults, globals) along with the function that owned
// the holder.
static void holder_dealloc(PyObject* o) {
    delete reinterpret_cast<Holder*>(o)->f;
    PyObject_Del(o);
}

// Only name, size and dealloc are set here; flags and getset are filled in by ready_types before
// PyType_Ready.
static PyTypeObject HolderType = {
    PyVarObject_HEAD_INIT(nullptr, 0) "qm.functiondata", sizeof(Holder), 0, holder_dealloc,
};

// ---- read-only view of a function's defaults (for the leak check, which
// watches their reference counts): the tuple of the defaults given, in
// parameter order.
static PyObject* holder_defaults(PyObject* o, void*) {
    // Null entries, which stand for parameters with no default, are skipped. For (a, b=1, c=2) the
    // tuple is (1, 2). The body runs inside guard with nullptr as its error result.
    return guard<PyObject*>(nullptr, [&] {
        Ref items = new_list();
        for (const Ref& d : reinterpret_cast<Holder*>(o)->f->defaults)
            if (d) append(items, d);
        return PyList_AsTuple(items);
    });
}

static PyGetSetDef holder_getset[] = {
    {const_cast<char*>("defaults"), holder_defaults, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// ---- end of the defaults view

static bool ready_types();

// self is the Holder installed as the function's m_self in new_function.
static FunctionData* data_of(PyObject* self) { return reinterpret_cast<Holder*>(self)->f; }

// Unicode keys are converted to ASCII bytes first; a key with non-ASCII characters cannot name a
// parameter and gives -1 without leaving an error. The search is linear over the parameter names.
static int find_param(FunctionData* f, PyObject* key) {
    Ref ascii;
    PyObject* b = key;
    if (!PyString_Check(key)) {
        ascii = Ref::steal_or_null(PyUnicode_AsASCIIString(key));
        if (!ascii) {
            PyErr_Clear();
            return -1;
        }
        b = ascii.get();
    }
    // Compared with its length: a name holding a NUL is no parameter's name.
    const std::string k(PyString_AS_STRING(b), static_cast<size_t>(PyString_GET_SIZE(b)));
    for (size_t i = 0; i < f->params.size(); ++i)
        if (f->params[i] == k) return static_cast<int>(i);
    return -1;
}

// The parameter a keyword names, or -1; TypeError when the key is no text.
static int keyword_param(FunctionData* f, PyObject* key) {
    // Keys that are neither byte nor unicode text raise TypeError, as the interpreter does for
    // **kwargs with non-string keys.
    if (!PyString_Check(key) && !PyUnicode_Check(key))
        raise_format(PyExc_TypeError, "%.200s() keywords must be strings", f->name.c_str());
    return find_param(f, key);
}

// keep owns the encoded bytes, so the returned pointer stays valid while the error message is
// formatted; "?" stands in when encoding fails.
static const char* key_text(PyObject* key, Ref& keep) {
    if (PyString_Check(key)) return PyString_AS_STRING(key);
    keep = Ref::steal_or_null(PyUnicode_AsUTF8String(key));
    if (!keep) {
        PyErr_Clear();
        return "?";
    }
    return PyString_AS_STRING(keep.get());
}

// Binds positional arguments first, then each remaining parameter from a keyword (looked up by its
// interned name) or its default. Only when some keywords were not used does it scan them to report
// an unknown or duplicate one. For f(a, b=1) called with 3 arguments, the message is "f() takes at
// most 2 positional arguments (3 given)".
static PyObject* call_varargs(PyObject* self, PyObject* args, PyObject* kw) {
    FunctionData* f = data_of(self);
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const Py_ssize_t np = static_cast<Py_ssize_t>(f->params.size());
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        const bool has_defaults = !f->defaults.empty();
        if (n > np)
            raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                         f->name.c_str(), has_defaults ? "at most" : "exactly", np, np == 1 ? "" : "s", n);
        // Up to 16 parameters are bound in a stack array; more use the heap vector.
        PyObject* small[16];
        std::vector<PyObject*> big;
        PyObject** vals = small;
        if (np > 16) {
            big.resize(static_cast<size_t>(np));
            vals = big.data();
        }
        // Positional values are borrowed from args, which the caller holds for the whole call.
        for (Py_ssize_t i = 0; i < n; ++i) vals[i] = PyTuple_GET_ITEM(args, i);
        Py_ssize_t used = 0;
        const Py_ssize_t nkw = kw ? PyDict_Size(kw) : 0;
        // Keyword values are borrowed from the caller's dict, which may change
        // while later names are looked up (a key's own __eq__ runs then) and
        // while the call runs (`apply(f, (), d)` hands over `d` itself): with
        // keywords, every value from the first keyword parameter on is held
        // as soon as it is bound, until the call returns.
        struct KeywordHold {
            // from starts at n and to advances as values are increfed below; the destructor
            // releases exactly [from, to), on normal return and on a throw alike.
            PyObject** v;
            Py_ssize_t from, to;
            ~KeywordHold() {
                for (Py_ssize_t i = from; i < to; ++i) Py_DECREF(v[i]);
            }
        } hold{vals, n, n};
        for (Py_ssize_t i = n; i < np; ++i) {
            // Only parameters not filled by position are looked up; PyDict_GetItem reports no
            // error, only absence.
            PyObject* v = nkw ? PyDict_GetItem(kw, f->pnames[static_cast<size_t>(i)]) : nullptr;
            if (v) {
                vals[i] = v;
                ++used;
            } else if (has_defaults && f->defaults[static_cast<size_t>(i)]) {
                vals[i] = f->defaults[static_cast<size_t>(i)].get();
            } else if (has_defaults) {
                // Leading parameters without a default, in a function whose
                // later parameters have one: "at least", with the number of
                // positional arguments given.
                Py_ssize_t nreq = 0;
                while (nreq < np && !f->defaults[static_cast<size_t>(nreq)]) ++nreq;
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "at least", nreq, nreq == 1 ? "" : "s", n);
            } else {
                // Without defaults the count given is i, the number bound so far. For def f(a, b,
                // c) called as f(1, b=2), the message reads "exactly 3 ... (2 given)".
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "exactly", np, np == 1 ? "" : "s", i);
            }
            if (nkw) {
                // Defaults are held too, so the destructor can release every slot in the range
                // without tracking where each value came from.
                Py_INCREF(vals[i]);
                hold.to = i + 1;
            }
        }
        // used counts keywords matched to unbound parameters; any surplus must be unknown or
        // repeat a positional argument, and the first such key found raises.
        if (nkw > used) {
            PyObject *key, *value;
            Py_ssize_t pos = 0;
            while (PyDict_Next(kw, &pos, &key, &value)) {
                int j = keyword_param(f, key);
                Ref keep;
                if (j < 0)
                    raise_format(PyExc_TypeError, "%.200s() got an unexpected keyword argument '%.200s'",
                                 f->name.c_str(), key_text(key, keep));
                // j < n means the parameter was already filled by position, e.g. f(1, a=2) for def
                // f(a).
                if (j < n)
                    raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%s'",
                                 f->name.c_str(), key_text(key, keep));
            }
        }
        // impl sees np values in parameter order; release() hands the result's reference to the
        // interpreter.
        Call c(f, vals, np);
        return f->impl(c).release();
    });
}

static PyObject* call_o(PyObject* self, PyObject* arg) {
    FunctionData* f = data_of(self);
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        // METH_O passes the single argument directly, so no tuple or keyword handling is needed.
        PyObject* vals[1] = {arg};
        Call c(f, vals, 1);
        return f->impl(c).release();
    });
}

// def f(params..., *args, **kwargs): the fixed parameters bound by position
// or keyword, the surplus positional arguments collected in a tuple and the
// surplus keywords in a new dictionary, with the interpreter's texts.
static PyObject* call_star(PyObject* self, PyObject* args, PyObject* kw) {
    // The impl gets np+2 values: the fixed parameters, then the surplus tuple, then the surplus
    // dict. For def f(a, *args, **kw) called as f(1, 2, 3, x=4), fixed is 1, vals[0] is 1, rest is
    // (2, 3) and extra is {'x': 4}.
    FunctionData* f = data_of(self);
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        const Py_ssize_t np = static_cast<Py_ssize_t>(f->params.size());
        const Py_ssize_t n = PyTuple_GET_SIZE(args);
        const Py_ssize_t fixed = n < np ? n : np;
        // A null slot marks a parameter not yet bound; the later loop relies on that.
        std::vector<PyObject*> vals(static_cast<size_t>(np + 2), nullptr);
        for (Py_ssize_t i = 0; i < fixed; ++i) vals[static_cast<size_t>(i)] = PyTuple_GET_ITEM(args, i);
        Ref rest = Ref::steal(PyTuple_GetSlice(args, fixed, n));
        Ref extra = new_dict();
        // Fixed parameters given by keyword are held for the whole call, since
        // the caller's dict may be emptied while it runs.
        std::vector<Ref> held;
        if (kw) {
            PyObject *key, *value;
            Py_ssize_t pos = 0;
            while (PyDict_Next(kw, &pos, &key, &value)) {
                int j = keyword_param(f, key);
                if (j < 0) {
                    // Held while stored: the key's own __hash__ and __eq__ run
                    // then, and may change the caller's dict.
                    Ref k = Ref::borrow(key);
                    Ref v = Ref::borrow(value);
                    check(PyDict_SetItem(extra, k, v));
                    continue;
                }
                // The slot is already filled, either by position or by an earlier key naming the
                // same parameter.
                if (vals[static_cast<size_t>(j)]) {
                    Ref keep;
                    raise_format(PyExc_TypeError, "%s() got multiple values for keyword argument '%s'",
                                 f->name.c_str(), key_text(key, keep));
                }
                held.push_back(Ref::borrow(value));
                vals[static_cast<size_t>(j)] = value;
            }
        }
        // Star functions are built with no defaults, so every fixed parameter must be bound, and a
        // missing one reports "at least np".
        for (Py_ssize_t i = 0; i < np; ++i)
            if (!vals[static_cast<size_t>(i)])
                raise_format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                             f->name.c_str(), "at least", np, np == 1 ? "" : "s", n);
        vals[static_cast<size_t>(np)] = rest.get();
        vals[static_cast<size_t>(np + 1)] = extra.get();
        Call c(f, vals.data(), np + 2);
        return f->impl(c).release();
    });
}

// Parameter names and defaults as the binding reads them: `defaults` empty
// when no parameter has one, else one per parameter with a null Ref for each
// leading parameter without default.
static void split_params(std::vector<Param>& params, std::vector<std::string>& names, std::vector<Ref>& defaults) {
    // Validates and then moves the names and values out of params. For (a, b=1, c=2) it gives
    // names [a, b, c] and defaults [null, 1, 2]; for (a, b) the defaults stay empty. A defaulted
    // parameter with no value, or a plain parameter after a defaulted one, raises SystemError.
    bool any = false;
    for (const Param& p : params) {
        if (p.has_default && !p.value) raise(PyExc_SystemError, "qm: a default is missing its value");
        any = any || p.has_default;
    }
    for (size_t i = 1; i < params.size(); ++i)
        if (params[i - 1].has_default && !params[i].has_default)
            raise(PyExc_SystemError, "qm: a parameter without default follows one with a default");
    for (Param& p : params) {
        names.push_back(std::move(p.name));
        if (any) defaults.push_back(std::move(p.value));
    }
}

// Once the Holder owns f, any later throw frees f through the holder's dealloc when the holder Ref
// drops. Before that, the allocation failure path deletes f by hand.
static Ref new_function(PyObject* globals, const char* name, std::vector<std::string> params,
                        std::vector<Ref> defaults, Impl impl, const char* doc, bool one_arg,
                        bool star = false) {
    if (!ready_types()) fail();
    auto* f = new FunctionData();
    f->name = name;
    if (doc) f->doc = doc;
    f->params = std::move(params);
    f->defaults = std::move(defaults);
    f->impl = impl;
    f->globals = Ref::borrow(globals);
    Holder* h = PyObject_New(Holder, &HolderType);
    if (!h) {
        delete f;
        fail();
    }
    h->f = f;
    Ref holder = Ref::steal(reinterpret_cast<PyObject*>(h));
    for (const auto& p : f->params) f->pnames.push_back(check(PyString_InternFromString(p.c_str())));
    f->def.ml_name = f->name.c_str();
    f->def.ml_doc = doc ? f->doc.c_str() : nullptr;
    f->star = star;
    if (star) {
        // call_star takes three arguments while PyCFunction takes two, so the pointer is cast
        // through a plain function type; METH_KEYWORDS makes the interpreter pass the keyword
        // dict.
        f->def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(call_star));
        f->def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    } else if (one_arg) {
        f->def.ml_meth = call_o;
        f->def.ml_flags = METH_O;
    } else {
        f->def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(call_varargs));
        f->def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    }
    // Borrowed and possibly null; it becomes the function's __module__.
    PyObject* modname = PyDict_GetItemString(globals, "__name__");  // borrowed
    // PyCFunction_NewEx takes its own reference to holder, so the function keeps the data alive
    // after the local Ref drops.
    return Ref::steal(PyCFunction_NewEx(&f->def, holder, modname));
}

Ref make_function(PyObject* globals, const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    std::vector<std::string> names;
    std::vector<Ref> defaults;
    split_params(params, names, defaults);
    return new_function(globals, name, std::move(names), std::move(defaults), impl, doc, false);
}

Ref make_function1(PyObject* globals, const char* name, Impl impl, const char* doc) {
    // A single parameter named "arg" with no defaults; METH_O bypasses the binding logic entirely.
    return new_function(globals, name, {"arg"}, {}, impl, doc, true);
}

Ref make_function_star(PyObject* globals, const char* name, std::vector<std::string> params, Impl impl,
                       const char* doc) {
    return new_function(globals, name, std::move(params), {}, impl, doc, false, true);
}

// ---------------------------------------------------------------- methods

// Wraps a builtin function so that, found in a class, it binds like a def
// function: instance.method gives a bound method, Class.method an unbound one.
struct MethodDescr {
    PyObject_HEAD PyObject* func;
};

static void descr_dealloc(PyObject* o) {
    Py_XDECREF(reinterpret_cast<MethodDescr*>(o)->func);
    PyObject_Del(o);
}

// Access through an instance gives a bound method. Access through the class passes None or null as
// obj, and PyMethod_New then makes an unbound method of type.
static PyObject* descr_get(PyObject* self, PyObject* obj, PyObject* type) {
    if (obj == Py_None) obj = nullptr;
    return PyMethod_New(reinterpret_cast<MethodDescr*>(self)->func, obj, type);
}

static PyObject* descr_call(PyObject* self, PyObject* args, PyObject* kw) {
    return PyObject_Call(reinterpret_cast<MethodDescr*>(self)->func, args, kw);
}

static PyObject* descr_getattr(PyObject* self, PyObject* name) {
    // __name__, __doc__ and the rest come from the wrapped function.
    return PyObject_GetAttr(reinterpret_cast<MethodDescr*>(self)->func, name);
}

static PyTypeObject MethodDescrType = {
    PyVarObject_HEAD_INIT(nullptr, 0) "qm.method", sizeof(MethodDescr), 0, descr_dealloc,
};

// Fills the type slots once per module copy, before PyType_Ready. done stays false on failure, so
// a later call retries.
static bool ready_types() {
    static bool done = false;
    if (done) return true;
    HolderType.tp_flags = Py_TPFLAGS_DEFAULT;
    HolderType.tp_getset = holder_getset;
    MethodDescrType.tp_flags = Py_TPFLAGS_DEFAULT;
    MethodDescrType.tp_descr_get = descr_get;
    MethodDescrType.tp_call = descr_call;
    MethodDescrType.tp_getattro = descr_getattr;
    if (PyType_Ready(&HolderType) < 0 || PyType_Ready(&MethodDescrType) < 0) return false;
    done = true;
    return true;
}

// ---------------------------------------------------------------- classes

ClassBuilder::ClassBuilder(PyObject* globals, const char* name, std::initializer_list<PyObject*> bases,
                           const char* doc)
    : globals_(globals), name_(name), bases_(tuple_of(bases)), ns_(new_dict()) {
    // Sets __module__ from the globals' __name__, as a class statement does; a module with no
    // __name__ gets none.
    PyObject* modname = PyDict_GetItemString(globals, "__name__");
    if (modname) check(PyDict_SetItemString(ns_, "__module__", modname));
    // The temporary Ref from bytes(doc) lives until the end of the full expression, so the dict
    // store sees a live object.
    if (doc) check(PyDict_SetItemString(ns_, "__doc__", bytes(doc)));
}

ClassBuilder& ClassBuilder::attr(const char* name, Ref value) {
    check(PyDict_SetItemString(ns_, name, value));
    return *this;
}

// The function is wrapped in a MethodDescr so it binds to instances; the descriptor takes over the
// function's reference.
ClassBuilder& ClassBuilder::method(const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    Ref f = make_function(globals_, name, std::move(params), impl, doc);
    MethodDescr* d = PyObject_New(MethodDescr, &MethodDescrType);
    if (!d) fail();
    d->func = f.release();
    return attr(name, Ref::steal(reinterpret_cast<PyObject*>(d)));
}

ClassBuilder& ClassBuilder::method_star(const char* name, std::vector<std::string> params, Impl impl,
                                        const char* doc) {
    Ref f = make_function_star(globals_, name, std::move(params), impl, doc);
    MethodDescr* d = PyObject_New(MethodDescr, &MethodDescrType);
    if (!d) fail();
    d->func = f.release();
    return attr(name, Ref::steal(reinterpret_cast<PyObject*>(d)));
}

ClassBuilder& ClassBuilder::property(const char* name, Impl getter, const char* doc) {
    // The getter is a one-argument METH_O function receiving self; property(getter) gives a
    // read-only attribute.
    Ref f = new_function(globals_, name, {"self"}, {}, getter, doc, true);
    Ref prop = call(reinterpret_cast<PyObject*>(&PyProperty_Type), {f.get()});
    return attr(name, prop);
}

Ref ClassBuilder::build() {
    // The metaclass as the class statement picks it.
    Ref meta = Ref::borrow(PyDict_GetItemString(ns_, "__metaclass__"));
    if (!meta && PyTuple_GET_SIZE(bases_.get()) > 0) {
        PyObject* base = PyTuple_GET_ITEM(bases_.get(), 0);
        meta = Ref::steal_or_null(PyObject_GetAttrString(base, "__class__"));
        if (!meta) {
            PyErr_Clear();
            meta = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(base)));
        }
    }
    if (!meta) meta = Ref::borrow(PyDict_GetItemString(globals_, "__metaclass__"));
    if (!meta) meta = Ref::borrow(reinterpret_cast<PyObject*>(&PyClass_Type));
    Ref n = bytes(name_);
    return call(meta, {n.get(), bases_.get(), ns_.get()});
}

Ref super_init(const Call& c, const Name& cls, PyObject* self, std::initializer_list<PyObject*> args) {
    // Resolves the class by name from the module globals at call time, then runs super(Cls,
    // self).__init__(*args).
    Ref k = c.global(cls);
    Ref sup = call(reinterpret_cast<PyObject*>(&PySuper_Type), {k.get(), self});
    static const Name n_init("__init__");
    return call_method(sup, n_init, args);
}

// ---------------------------------------------------------------- init frame

Init::Init(const char* dotted_name, const char* doc) : dotted_(dotted_name), module_(nullptr), dict_(nullptr), line_(0) {
    // Py_InitModule4 registers the module in sys.modules and returns it; no methods table is
    // given, and functions are bound later through bind and def.
    module_ = check(Py_InitModule4(const_cast<char*>(dotted_name), nullptr, const_cast<char*>(doc), nullptr,
                                   PYTHON_API_VERSION));
    dict_ = PyModule_GetDict(module_);
}

void Init::bind(const char* name, Ref value) { check(PyDict_SetItemString(dict_, name, value)); }

Ref Init::global(const char* name) const {
    Ref n = Ref::steal(PyString_InternFromString(name));
    return lookup_global(dict_, n);
}

// Consults only the builtins, skipping the module's own globals.
Ref Init::builtin(const char* name) const {
    PyObject* b = PyEval_GetBuiltins();
    PyObject* v = b ? PyDict_GetItemString(b, name) : nullptr;
    if (!v) raise_format(PyExc_NameError, "name '%.200s' is not defined", name);
    return Ref::borrow(v);
}

// Binds the function in the module dict and also returns a reference for further use.
Ref Init::def(const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    Ref f = make_function(dict_, name, std::move(params), impl, doc);
    bind(name, f);
    return f;
}

Ref Init::def1(const char* name, Impl impl, const char* doc) {
    Ref f = make_function1(dict_, name, impl, doc);
    bind(name, f);
    return f;
}

void add_traceback(const char* funcname, const char* file, int line) {
    // Builds an empty code object and a frame for funcname, file and line, so the pending
    // exception gains a traceback entry. Errors from building them are cleared, and the pending
    // error is restored before PyTraceBack_Here, which attaches to it.
    ErrorAside pending;
    PyCodeObject* code = PyCode_NewEmpty(file, funcname, line);
    PyObject* globals = PyDict_New();
    PyFrameObject* frame = nullptr;
    if (code && globals) frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
    if (PyErr_Occurred()) PyErr_Clear();
    pending.restore();
    if (frame) {
        frame->f_lineno = line;
        PyTraceBack_Here(frame);
    }
    Py_XDECREF(frame);
    Py_XDECREF(globals);
    Py_XDECREF(code);
}

void run_init(const char* dotted_name, const char* source_file, const char* doc, void (*body)(Init&)) {
    const char* v = Py_GetVersion();
    // Accepts a runtime whose version text starts with "2.7" followed by a non-digit; anything
    // else only warns. When warnings are turned into errors, init stops with that error set.
    if (!(v[0] == '2' && v[1] == '.' && v[2] == '7' && !(v[3] >= '0' && v[3] <= '9'))) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "compiletime version 2.7 of module '%.100s' does not match runtime version %.20s",
                      dotted_name, v);
        if (PyErr_WarnEx(PyExc_RuntimeWarning, msg, 1) < 0) return;
    }
    int line = 0;
    bool ok = false;
    try {
        Init m(dotted_name, doc);
        try {
            body(m);
        } catch (...) {
            // The line is read while m still exists; m is destroyed as the exception leaves the
            // outer try.
            line = m.line();
            throw;
        }
        ok = true;
    } catch (const Error&) {
        // The error set, or ImportError below when none is.
    } catch (...) {
        set_error_from_exception();
    }
    if (ok) return;
    // The failure path: ImportError "init <name>" if no error is set, a traceback entry naming the
    // source file and line, then removal of the module from sys.modules.
    std::string where = std::string("init ") + dotted_name;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, where.c_str());
    add_traceback(where.c_str(), source_file, line);
    // A half-built module must not stay importable: drop it from sys.modules
    // so that a later import runs the init again.
    ErrorAside pending;
    PyObject* modules = PyImport_GetModuleDict();
    // Checked first, since deleting a missing key would raise KeyError.
    if (PyDict_GetItemString(modules, dotted_name)) {
        if (PyDict_DelItemString(modules, dotted_name) < 0) PyErr_Clear();
    }
    pending.restore();
}

// ---------------------------------------------------------------- host byte texts in joins

static bool bytes_beyond_ascii(PyObject* o) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PyString_AS_STRING(o));
    for (Py_ssize_t i = 0, n = PyString_GET_SIZE(o); i < n; ++i)
        if (p[i] > 127) return true;
    return false;
}

// Returns o unchanged unless it is a byte string containing a byte above 127. Such a string is
// decoded as UTF-8 and, only when that fails with UnicodeDecodeError, as cp1252. A lone byte 0xE9
// is not valid UTF-8, so it takes the cp1252 path.
Ref join_text(PyObject* o) {
    if (!PyString_Check(o) || !bytes_beyond_ascii(o)) return Ref::borrow(o);
    const char* p = PyString_AS_STRING(o);
    Py_ssize_t n = PyString_GET_SIZE(o);
    PyObject* u = PyUnicode_DecodeUTF8(p, n, "strict");
    if (u) return Ref::steal(u);
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) fail();
    PyErr_Clear();
    return Ref::steal(PyUnicode_Decode(p, n, "cp1252", "strict"));
}

Ref add_text(PyObject* a, PyObject* b) {
    // Mixing unicode and bytes would make the interpreter decode the bytes as ASCII and fail on
    // high bytes, so the byte side is decoded through join_text first.
    if (PyUnicode_Check(a) && PyString_Check(b)) {
        Ref tb = join_text(b);
        return add(a, tb);
    }
    if (PyString_Check(a) && PyUnicode_Check(b)) {
        Ref ta = join_text(a);
        return add(ta, b);
    }
    return add(a, b);
}

}  // namespace qm
