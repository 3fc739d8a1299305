// energyNeeds: tokWh, media and the regrouping of hourly and daily values.
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// megaJulio / 3.6
qm::Ref py_tokWh(const qm::Call& c) {
    // Exact float, int and long are divided in C and always give a float (7.2 gives 2.0, 36 gives
    // 10.0). Any other object, subclasses included, goes through the interpreter's division, so
    // its own operator runs.
    PyObject* megaJulio = c[0];
    const double kDivisor = 3.6;
    if (PyFloat_CheckExact(megaJulio)) return qm::real(PyFloat_AS_DOUBLE(megaJulio) / kDivisor);
    if (PyInt_CheckExact(megaJulio)) return qm::real(static_cast<double>(PyInt_AS_LONG(megaJulio)) / kDivisor);
    if (PyLong_CheckExact(megaJulio)) return qm::real(qm::check_double(PyLong_AsDouble(megaJulio)) / kDivisor);
    return qm::div(megaJulio, qm::real(kDivisor));
}

qm::Ref py_media(const qm::Call& c) {
    PyObject* lista = c[0];
    return media_of(lista);
}

// Cuts v into 24-value days; a 50-value input gives three means, the last over 2 values.
qm::Ref py_agrupaValoresHorariosEnDias(const qm::Call& c) {
    PyObject* v = c[0];
    const Py_ssize_t n = qm::length(v);
    qm::Ref out = qm::new_list();
    for (Py_ssize_t i = 0; i < n; i += 24) {
        // media is re-read from the module for each day, so a rebound global is called instead.
        // The in-place mean is used only while media is still the function def_media bound.
        qm::Ref f = g_media.get(c);
        if (f.get() == g_media.own_object()) {
            PyObject** items;
            Py_ssize_t len;
            double mean;
            if (fast_items(v, items, len) && mean_items(items, i, i + 24 < len ? i + 24 : len, mean)) {
                qm::append(out, qm::real(mean));
                continue;
            }
            qm::Ref block = qm::getslice(v, i, i + 24);
            qm::append(out, media_of(block));
        } else {
            qm::Ref block = qm::getslice(v, i, i + 24);
            qm::append(out, qm::call(f, {block.get()}));
        }
    }
    return out;
}

// Makes twelve slices by non-leap month lengths (0-31, 31-59, ... 334-365). Values past 365 are
// dropped, and a short input yields short or empty trailing months.
qm::Ref py_agrupaValoresDiariosEnMeses(const qm::Call& c) {
    static const Py_ssize_t kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    PyObject* v = c[0];
    qm::Ref out = qm::Ref::steal(PyList_New(0));
    qm::append(out, qm::getslice(v, 0, 31));
    Py_ssize_t pasados = 0 + 31;
    for (int k = 1; k < 12; ++k) {
        qm::append(out, qm::getslice(v, pasados, pasados + kDias[k]));
        pasados += kDias[k];
    }
    return out;
}

}  // namespace

void def_tokWh(qm::Init& m) { m.def1("tokWh", py_tokWh); }

// Recording the bound object lets agrupaValoresHorariosEnDias tell whether the module's media has
// been replaced.
void def_media(qm::Init& m) { g_media.own(m.def1("media", py_media)); }

void def_agrupaValoresHorariosEnDias(qm::Init& m) {
    m.def1("agrupaValoresHorariosEnDias", py_agrupaValoresHorariosEnDias);
}

void def_agrupaValoresDiariosEnMeses(qm::Init& m) {
    m.def1("agrupaValoresDiariosEnMeses", py_agrupaValoresDiariosEnMeses);
}

}  // namespace energyneeds
