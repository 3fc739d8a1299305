// Test module over the measure sheets' shared helpers (number formats,
// rounding, text joining, data dictionaries, unpacking); its behaviour is
// asserted by tests/caesSheets/test_sheetHelpers.py.
#include "qm/qm.h"
#include "sheets_common.h"

namespace {

// A pattern that is not a byte string makes PyString_AsString return null with an error set, and
// the call ends there without reaching sheets::formato.
qm::Ref py_formato(const qm::Call& c) {
    const char* patron = PyString_AsString(c[1]);
    if (!patron) qm::fail();
    return sheets::formato(c[0], patron);
}

qm::Ref py_redondear(const qm::Call& c) {
    long n = qm::as_long(c[1]);
    // The decimals are bounded before the long is narrowed to int, so 401 or -401 raise ValueError
    // rather than reach redondear.
    if (n < -400 || n > 400) qm::raise(PyExc_ValueError, "decimals out of range");
    return sheets::redondear(c[0], static_cast<int>(n));
}

// unir over the items of a list of at most four parts.
qm::Ref py_unir(const qm::Call& c) {
    if (!PyList_Check(c[0])) qm::raise(PyExc_TypeError, "a list is required");
    // The slice is a new list holding its own references, so the borrowed items in p stay alive
    // while unir runs even if the caller's list changes.
    qm::Ref partes = qm::Ref::steal(PyList_GetSlice(c[0], 0, PyList_GET_SIZE(c[0])));
    PyObject* p[4] = {nullptr, nullptr, nullptr, nullptr};
    Py_ssize_t n = PyList_GET_SIZE(partes.get());
    for (Py_ssize_t i = 0; i < n && i < 4; ++i) p[i] = PyList_GET_ITEM(partes.get(), i);
    // unir takes a braced list of fixed length, hence one case per count: ["a", "b", "c"] gives n
    // = 3 and unir({a, b, c}), and five parts raise ValueError.
    switch (n) {
        case 0: return sheets::unir({});
        case 1: return sheets::unir({p[0]});
        case 2: return sheets::unir({p[0], p[1]});
        case 3: return sheets::unir({p[0], p[1], p[2]});
        case 4: return sheets::unir({p[0], p[1], p[2], p[3]});
        default: qm::raise(PyExc_ValueError, "at most four parts");
    }
}

qm::Ref py_desempaquetar(const qm::Call& c) {
    long n = qm::as_long(c[1]);
    // The count is bounded before PyTuple_New, so -1 or 101 raise ValueError instead of sizing the
    // tuple.
    if (n < 0 || n > 100) qm::raise(PyExc_ValueError, "targets out of range");
    std::vector<qm::Ref> v = sheets::desempaquetar(c[0], n);
    qm::Ref t = qm::Ref::steal(PyTuple_New(n));
    // PyTuple_SET_ITEM takes over each released reference, so the tuple owns the n values and the
    // vector keeps none.
    for (long i = 0; i < n; ++i) PyTuple_SET_ITEM(t.get(), i, v[static_cast<size_t>(i)].release());
    return t;
}

// A sheet data dictionary with the given byte keys, in order, valued by position.
qm::Ref py_diccionario(const qm::Call& c) {
    if (!PyList_Check(c[0])) qm::raise(PyExc_TypeError, "a list is required");
    qm::Ref claves = qm::Ref::steal(PyList_GetSlice(c[0], 0, PyList_GET_SIZE(c[0])));
    Py_ssize_t n = PyList_GET_SIZE(claves.get());
    qm::Ref d = sheets::diccionario(n);
    // Each key's value is its position in the list: ["x", "y"] puts x: 0 first, then y: 1.
    for (Py_ssize_t i = 0; i < n; ++i) {
        const char* k = PyString_AsString(PyList_GET_ITEM(claves.get(), i));
        if (!k) qm::fail();
        qm::Ref v = qm::integer_ssize(i);
        sheets::poner(d, k, v);
    }
    return d;
}

qm::Ref py_conjunto(const qm::Call& c) { return sheets::conjunto(c[0]); }

qm::Ref py_encabezados(const qm::Call&) {
    qm::Ref a = sheets::situacion_partida();
    qm::Ref b = sheets::tras_la_actuacion();
    // Both headings come back as one pair, situacion_partida first.
    return qm::tuple_of({a.get(), b.get()});
}

}  // namespace

QM_MODULE_INIT(_sheetsCommon) {
    QM_AT; m.def("formato", {"valor", "patron"}, py_formato);
    QM_AT; m.def("redondear", {"valor", "decimales"}, py_redondear);
    QM_AT; m.def("unir", {"partes"}, py_unir);
    QM_AT; m.def("desempaquetar", {"o", "n"}, py_desempaquetar);
    QM_AT; m.def("diccionario", {"claves"}, py_diccionario);
    QM_AT; m.def("conjunto", {"ficha"}, py_conjunto);
    QM_AT; m.def("encabezados", {}, py_encabezados);
}
