/*
 * Implements the shared sheet helpers on top of the qm wrappers and the host's text functions. It
 * provides the heading texts, rounding through the interpreter's own round builtin, and rendering
 * with format(). It also joins texts from left to right, reads a sheet's measure set, builds
 * presized dictionaries with unicode keys and unpacks a fixed number of values. unir_textos builds
 * on the heading helpers, and errors raised by the interpreter pass out of every helper.
 */
#include "sheets_common.h"

#include "sheets.h"

namespace sheets {

qm::Ref situacion_partida() { return qm::text(kSituacionPartida); }
qm::Ref tras_la_actuacion() { return qm::text(kTrasLaActuacion); }

qm::Ref redondear(PyObject* valor, int decimales) {
    // The builtin itself: its half-away-from-zero correction of the
    // correctly rounded decimal string is what the host's values follow.
    static qm::Keep round;
    // The builtin is looked up on first use and kept for every later call.
    if (!round) {
        qm::Ref builtins = qm::import_absolute("__builtin__");
        round = qm::getattr(builtins, "round");
    }
    qm::Ref n = qm::integer(decimales);
    return qm::call(round, {valor, n.get()});
}

qm::Ref formato(PyObject* valor, const char* patron) {
    qm::Ref s = qm::text(patron);
    qm::Ref v = qs::join_text(valor);
    qm::Ref r = qm::Ref::steal(PyObject_Format(v, s));
    // When format() returns a byte text, it is converted here so that callers always receive
    // unicode.
    if (!PyUnicode_Check(r.get())) r = qm::Ref::steal(PyObject_Unicode(r));
    return r;
}

qm::Ref unir(std::initializer_list<PyObject*> partes) {
    qm::Ref total;
    // The first part is taken as it is, and each later part is added with the host's text
    // addition, so {a, b, c} gives (a + b) + c.
    for (PyObject* p : partes) total = total ? qs::add_text(total, p) : qm::Ref::borrow(p);
    // With no parts at all, the result is an empty unicode text.
    return total ? total : qm::text("");
}

qm::Ref unir_textos(PyObject* ficha, const qm::Name& antes, const qm::Name& despues) {
    qm::Ref texto = situacion_partida();
    {
        qm::Ref t = qm::getattr(ficha, antes);
        texto = qs::add_text(texto, t);
    }
    {
        qm::Ref h = tras_la_actuacion();
        texto = qs::add_text(texto, h);
    }
    qm::Ref t = qm::getattr(ficha, despues);
    return qs::add_text(texto, t);
}

qm::Ref conjunto(PyObject* ficha) {
    qm::Ref a = qm::getattr(ficha, n_actuacion);
    return qm::getattr(a, n_conjunto);
}

qm::Ref diccionario(Py_ssize_t n) {
    // A literal presizes its table (BUILD_MAP n), which decides the order in
    // which a dictionary of more than five keys lists them.
    return qm::Ref::steal(_PyDict_NewPresized(n));
}

void poner(PyObject* d, const char* clave, PyObject* valor) {
    qm::Ref k = qm::text(clave);
    qm::set_item(d, k, valor);
}

std::vector<qm::Ref> desempaquetar(PyObject* o, Py_ssize_t n) {
    std::vector<qm::Ref> out;
    out.reserve(static_cast<size_t>(n));
    qm::Ref it = qm::iter(o);
    for (Py_ssize_t i = 0; i < n; ++i) {
        qm::Ref v = qm::next(it);
        // Running out after i items reports i: a one-item sequence unpacked into two targets gives
        // "need more than 1 value to unpack".
        if (!v) qm::raise_format(PyExc_ValueError, "need more than %zd value%s to unpack", i, i == 1 ? "" : "s");
        out.push_back(v);
    }
    // One further read checks that the iterator is exhausted, so any item beyond the n-th is an
    // error.
    qm::Ref extra = qm::next(it);
    if (extra) qm::raise(PyExc_ValueError, "too many values to unpack");
    return out;
}

}  // namespace sheets
