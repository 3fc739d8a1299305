// energyNeeds: tokWh, media and the regrouping of hourly and daily values.
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// megaJulio / 3.6
qm::Ref tokWh(const qm::Call& c) {
    // Exact numbers are divided here and return a float (3.6 becomes 1.0); other objects use the
    // interpreter's division, which keeps their own behaviour.
    static const double divisor = 3.6;
    PyObject* x = c[0];
    if (PyFloat_CheckExact(x)) return qm::real(PyFloat_AS_DOUBLE(x) / divisor);
    if (PyInt_CheckExact(x)) return qm::real(static_cast<double>(PyInt_AS_LONG(x)) / divisor);
    if (PyLong_CheckExact(x)) return qm::real(qm::check_double(PyLong_AsDouble(x)) / divisor);
    return qm::div(x, qm::real(divisor));
}

qm::Ref media(const qm::Call& c) { return media_of(c[0]); }

// Walks v in steps of 24 and gives one mean per day, so 48 values give two.
qm::Ref agrupaValoresHorariosEnDias(const qm::Call& c) {
    PyObject* v = c[0];
    const Py_ssize_t n = qm::length(v);
    qm::Ref out = qm::new_list();
    for (Py_ssize_t i = 0; i < n; i += 24) {
        qm::Ref f = g_media.get(c);
        // The mean over items i to min(i+24, len) is taken in place only when the module's media
        // is still its own function and fast_items succeeds. Otherwise a slice goes to media_of or
        // to the replacement.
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

// February always takes 28 days, so the slices end at 31, 59, 90 ... 365, and a leap year's last
// day is left out.
qm::Ref agrupaValoresDiariosEnMeses(const qm::Call& c) {
    static const Py_ssize_t dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    PyObject* v = c[0];
    qm::Ref out = qm::Ref::steal(PyList_New(0));
    qm::append(out, qm::getslice(v, 0, 31));
    Py_ssize_t pasados = 0 + 31;
    for (int k = 1; k < 12; ++k) {
        qm::append(out, qm::getslice(v, pasados, pasados + dias[k]));
        pasados += dias[k];
    }
    return out;
}

}  // namespace

void def_tokWh(qm::Init& m) { m.def1("tokWh", tokWh); }

// g_media.own keeps the bound function for the identity check in the daily grouping.
void def_media(qm::Init& m) { g_media.own(m.def1("media", media)); }

void def_agrupaValoresHorariosEnDias(qm::Init& m) { m.def1("agrupaValoresHorariosEnDias", agrupaValoresHorariosEnDias); }

void def_agrupaValoresDiariosEnMeses(qm::Init& m) { m.def1("agrupaValoresDiariosEnMeses", agrupaValoresDiariosEnMeses); }

}  // namespace energyneeds
