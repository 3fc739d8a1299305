// Checks of Spanish identity and tax numbers: DNI and NIE control letters, and
// the outer form of a CIF.  Each function takes its one argument by position.
#include "qm/qm.h"

#include <cstdio>

namespace {

const qm::Name n_upper("upper");
const qm::Name n_isdigit("isdigit");
const qm::Name n_comprobacionLetraDNI("comprobacionLetraDNI");

// Tables built once at load; never handed out, so nobody can change them.
qm::Keep g_letters;   // u"0".."22" -> control letter
qm::Keep g_prefixes;  // u"X"/u"Y"/u"Z" -> 0/1/2

qm::Ref make_letters() {
    static const char kLetters[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    qm::Ref d = qm::new_dict();
    for (int i = 0; i < 23; ++i) {
        char key[4];
        std::snprintf(key, sizeof key, "%d", i);
        qm::set_item(d, qm::text(key), qm::text(kLetters + i, 1));
    }
    return d;
}

qm::Ref make_prefixes() {
    qm::Ref d = qm::new_dict();
    qm::set_item(d, qm::text("X"), qm::integer(0));
    qm::set_item(d, qm::text("Y"), qm::integer(1));
    qm::set_item(d, qm::text("Z"), qm::integer(2));
    return d;
}

// True when the ninth character is the control letter of the number made of
// the first eight.  Any failure on the way (short text, not a number, not a
// text at all) answers False.
qm::Ref py_comprobacionLetraDNI(const qm::Call& c) {
    PyObject* nif = c[0];
    bool ok = false;
    try {
        qm::Ref head = qm::getslice(nif, 0, 8);
        qm::Ref numeros = qm::Ref::steal(PyNumber_Int(head));
        qm::Ref veintitres = qm::integer(23);
        qm::Ref formula = qm::Ref::steal(PyNumber_Divmod(numeros, veintitres));
        qm::Ref resto = qm::getitem(formula, 1);
        qm::Ref clave = qm::Ref::steal(PyObject_Str(resto));
        qm::Ref letra = qm::getitem(g_letters, clave);
        qm::Ref novena = qm::getitem(nif, 8);
        qm::Ref mayuscula = qm::call_method(novena, n_upper);
        ok = qm::eq(letra, mayuscula);
    } catch (...) {  // a bare except: every error, MemoryError and KeyboardInterrupt included
        PyErr_Clear();
        return qm::boolean(false);
    }
    return qm::boolean(ok);
}

// A NIE is judged as the DNI-shaped text with the prefix digit in place of
// the leading letter.
qm::Ref py_comprobacionLetraNIE(const qm::Call& c) {
    PyObject* nie = c[0];
    qm::Ref primera = qm::getitem(nie, Py_ssize_t(0));
    qm::Ref letra = qm::call_method(primera, n_upper);
    if (!qm::check(PySequence_Contains(g_prefixes, letra))) return qm::boolean(false);
    qm::Ref valor = qm::getitem(g_prefixes, letra);
    qm::Ref digito = qm::Ref::steal(PyObject_Str(valor));
    qm::Ref resto = qm::getslice(nie, 1, PY_SSIZE_T_MAX);
    qm::Ref nieModificado = qm::add(digito, resto);
    qm::Ref dni = c.global(n_comprobacionLetraDNI);
    return qm::call(dni, {nieModificado.get()});
}

// Only the outer form: nine characters, the first not a digit.
qm::Ref py_comprobacionCIF(const qm::Call& c) {
    PyObject* cif = c[0];
    qm::Ref letra = qm::getitem(cif, Py_ssize_t(0));
    qm::Ref digito = qm::call_method(letra, n_isdigit);
    if (qm::truth(digito)) return qm::boolean(false);
    return qm::boolean(qm::length(cif) == 9);
}

}  // namespace

QM_MODULE_INIT(idChecks) {
    QM_AT; g_letters = make_letters();
    QM_AT; g_prefixes = make_prefixes();
    QM_AT; m.bind("re", m.import_module("re"));
    QM_AT; m.def1("comprobacionLetraDNI", py_comprobacionLetraDNI);
    QM_AT; m.def1("comprobacionLetraNIE", py_comprobacionLetraNIE);
    QM_AT; m.def1("comprobacionCIF", py_comprobacionCIF);
}
