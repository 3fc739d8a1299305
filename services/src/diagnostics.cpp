// Diagnostics that never show a credential (see qs/diagnostics.h).
#include "qs/diagnostics.h"

#include <algorithm>

#include "qs/texts.h"

namespace qs {

namespace {

// The inside of a quoted form of `o` as unicode: repr(o) or json.dumps(o)
// without its quotes (and the u prefix of a unicode repr); null when it
// cannot be made.
qm::Ref quoted_inside(PyObject* o, bool json, bool ensure_ascii) {
    qm::Ref r;
    try {
        if (json) {
            static qm::Keep dumps;  // the interpreter's own, never the host's binding
            if (!dumps) {
                qm::Ref mod = qm::import_absolute("json");
                dumps = qm::getattr(mod, "dumps");
            }
            qm::Ref args = qm::tuple_of({o});
            qm::Ref kw = qm::new_dict();
            qm::set_item(kw, "ensure_ascii", ensure_ascii ? Py_True : Py_False);
            r = qm::Ref::steal(PyObject_Call(dumps, args, kw));
        } else {
            r = qm::Ref::steal(PyObject_Repr(o));
        }
    } catch (const qm::Error&) {
        PyErr_Clear();
        return qm::Ref();
    }
    qm::Ref t = as_text(r);
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    Py_ssize_t start = (n > 0 && u[0] == 'u') ? 2 : 1;
    if (n < start + 1) return qm::Ref();
    return qm::Ref::steal(PyUnicode_FromUnicode(u + start, n - start - 1));
}

}  // namespace

void Secrets::push(const qm::Ref& t) {
    if (!t || PyUnicode_GET_SIZE(t.get()) < kMinSecret) return;
    for (const qm::Ref& v : values_)
        if (PyUnicode_GET_SIZE(v.get()) == PyUnicode_GET_SIZE(t.get()) &&
            PyUnicode_Compare(v.get(), t.get()) == 0)
            return;
    values_.push_back(t);
}

// The text and the escaped forms a printed value gives it: repr of the
// unicode text and of its bytes (UTF-8, Windows-1252, Latin-1), JSON with
// and without ASCII escapes; and those forms escaped once more (a reply
// that quotes a printed value, printed in its turn).
void Secrets::push_forms(const qm::Ref& t, int depth) {
    push(t);
    if (depth == 0) return;
    std::vector<qm::Ref> variants = {quoted_inside(t, false, false), quoted_inside(t, true, true),
                                     quoted_inside(t, true, false)};
    for (const char* codec : {"utf-8", "cp1252", "latin-1"}) {
        PyObject* b = PyUnicode_AsEncodedString(t.get(), codec, "strict");
        if (!b) {
            PyErr_Clear();
            continue;
        }
        qm::Ref bytes = qm::Ref::steal(b);
        variants.push_back(quoted_inside(bytes, false, false));
    }
    for (const qm::Ref& v : variants)
        if (v && PyUnicode_Compare(v.get(), t.get()) != 0) push_forms(v, depth - 1);
}

void Secrets::add(PyObject* v) {
    if (!v || v == Py_None) return;
    if (!PyString_Check(v) && !PyUnicode_Check(v)) return;
    qm::Ref t = as_text(v);
    push_forms(t);
    // A byte secret may also appear decoded the other way round.
    if (PyString_Check(v)) {
        push(quoted_inside(v, false, false));
        PyObject* l = PyUnicode_Decode(PyString_AS_STRING(v), PyString_GET_SIZE(v), "latin-1", "strict");
        if (l) {
            qm::Ref lt = qm::Ref::steal(l);
            push_forms(lt);
        } else {
            PyErr_Clear();
        }
    }
}

void Secrets::add_globals(const qm::Call& c, std::initializer_list<const qm::Name*> names) {
    PyObject* g = c.globals();
    for (const qm::Name* n : names) {
        // held: converting a text subclass may run code that rebinds the global
        qm::Ref v = qm::Ref::borrow(PyDict_GetItem(g, n->get()));
        add(v);
    }
}

void Secrets::add_headers(PyObject* headers) {
    if (!headers || !PyDict_Check(headers)) return;
    qm::Ref items = qm::Ref::steal(PyDict_Items(headers));
    for (Py_ssize_t h = 0; h < PyList_GET_SIZE(items.get()); ++h) {
        qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(items.get(), h));
        PyObject* k = PyTuple_GET_ITEM(item.get(), 0);
        PyObject* v = PyTuple_GET_ITEM(item.get(), 1);
        if (!PyString_Check(k) && !PyUnicode_Check(k)) continue;
        qm::Ref kt = as_text(k);
        qm::Ref lower = qm::Ref::steal_or_null(PyObject_CallMethod(kt.get(), const_cast<char*>("lower"), nullptr));
        if (!lower) {
            PyErr_Clear();
            continue;
        }
        if (!qm::text_eq(lower, "authorization")) continue;
        qm::Ref vt = as_text(v);
        const Py_UNICODE* u = PyUnicode_AS_UNICODE(vt.get());
        Py_ssize_t n = PyUnicode_GET_SIZE(vt.get());
        Py_ssize_t i = 0;
        while (i < n && u[i] != ' ') ++i;
        while (i < n && u[i] == ' ') ++i;
        if (i > 0 && n - i >= kMinSecret) {
            qm::Ref rest = qm::Ref::steal(PyUnicode_FromUnicode(u + i, n - i));
            push_forms(rest);
        }
        add(vt);
    }
}

qm::Ref Secrets::mask(qm::Ref t) const {
    std::vector<qm::Ref> sorted(values_);
    std::stable_sort(sorted.begin(), sorted.end(), [](const qm::Ref& a, const qm::Ref& b) {
        return PyUnicode_GET_SIZE(a.get()) > PyUnicode_GET_SIZE(b.get());
    });
    qm::Ref stars = qm::text("***");
    for (const qm::Ref& s : sorted) t = qm::Ref::steal(PyUnicode_Replace(t, s, stars, -1));
    return t;
}

void diag(PyObject* o, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = secrets.mask(as_text(o));
        qm::print_line(line);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}

qm::Ref one_line(qm::Ref t) {
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(t.get());
    Py_ssize_t n = PyUnicode_GET_SIZE(t.get());
    std::vector<Py_UNICODE> out;
    out.reserve(static_cast<size_t>(n));
    bool changed = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UNICODE ch = u[i];
        if (Py_UNICODE_ISLINEBREAK(ch)) {
            if (ch == '\r' && i + 1 < n && u[i + 1] == '\n') ++i;
            out.push_back(' ');
            changed = true;
        } else {
            out.push_back(ch);
        }
    }
    if (!changed) return t;
    return qm::Ref::steal(PyUnicode_FromUnicode(out.data(), static_cast<Py_ssize_t>(out.size())));
}

void diag_one_line(PyObject* o, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = one_line(as_text(o));
        diag(line, secrets);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}

void diag_error(PyObject* description, const Secrets& secrets) {
    qm::ErrorAside pending;
    try {
        qm::Ref line = qm::Ref::steal(PyUnicode_Concat(qm::text("Error: "), as_text(description)));
        diag_one_line(line, secrets);
    } catch (...) {  // a diagnostic never raises, whatever failed
        PyErr_Clear();
    }
    pending.restore();
}


qm::Ref exception_text(PyObject* e) {
    PyObject* u = PyObject_Unicode(e);
    if (u) return qm::Ref::steal(u);
    PyErr_Clear();
    PyObject* s = PyObject_Str(e);
    if (s) {
        qm::Ref keep = qm::Ref::steal(s);
        if (PyString_Check(s)) return decode_bytes(s);
        return as_text(s);
    }
    PyErr_Clear();
    qm::Ref args = qm::Ref::steal_or_null(PyObject_GetAttrString(e, "args"));
    if (args && PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) >= 1) {
        qm::Ref out = as_text(PyTuple_GET_ITEM(args.get(), 0));
        for (Py_ssize_t i = 1; i < PyTuple_GET_SIZE(args.get()); ++i) {
            out = qm::Ref::steal(PyUnicode_Concat(out, qm::text(" ")));
            out = qm::Ref::steal(PyUnicode_Concat(out, as_text(PyTuple_GET_ITEM(args.get(), i))));
        }
        return out;
    }
    args.reset();
    PyErr_Clear();
    return as_text(e);
}

qm::Ref pending_error_text() {
    qm::ErrorAside handled;  // taken for good: the handler ends it
    handled.normalize();
    if (PyErr_Occurred()) PyErr_Clear();
    if (handled.value()) return exception_text(handled.value());
    if (handled.type()) return as_text(handled.type());
    return qm::text("");
}

}  // namespace qs
