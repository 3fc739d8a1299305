// energyNeeds: the continuous and calculation set-points and the set-point
// fractions of a month, over the runs and filters of runs.cpp.
//
// Every function has two roads that give the same answer:
//  * the object road, which does what the interpreter does, operation by
//    operation, on whatever objects it is given, and calls the module
//    functions through the module globals looked up at the moment of the call
//    (a function the host has rebound is called as rebound);
//  * the C road, taken when the values are plain floats and small plain ints
//    (exact comparisons and sums as C doubles and a 64-bit integer) and the
//    module globals are still this module's own functions: nothing foreign
//    can run then, so the work is done on C arrays, bit for bit as the
//    interpreter would do it.
//
// Only three places discard errors: the final mean of each calculation
// set-point (fallback 0 or 100.0) and the test of each 24-hour block of the
// fraction of days.
#include "defs.h"
#include "runs.h"
#include "series.h"

#include <cmath>
#include <vector>

namespace energyneeds {

namespace {

// ------------------------------------------------------------ own functions

qm::Global g_determinacionConsignaCalefaccionContinua("determinacionConsignaCalefaccionContinua"),
    g_determinacionConsignaRefrigeracionContinua("determinacionConsignaRefrigeracionContinua");
const qm::Name n_count("count");

// ------------------------------------------------------------ C values

// The values of an exact list or tuple of plain numbers (read only: the
// caller allocates nothing of the interpreter's while it uses `items`).
struct Values {
    PyObject** items = nullptr;
    Py_ssize_t n = 0;
    std::vector<double> v;
    std::vector<char> is_int;
};

bool load(PyObject* seq, Values& out) {
    if (!fast_items(seq, out.items, out.n)) return false;
    if (out.n == 0 || out.n > kIntBound) return false;
    out.v.resize(static_cast<size_t>(out.n));
    out.is_int.resize(static_cast<size_t>(out.n));
    for (Py_ssize_t i = 0; i < out.n; ++i)
        if (!plain(out.items[i], out.v[static_cast<size_t>(i)], out.is_int[static_cast<size_t>(i)])) return false;
    return true;
}

// ------------------------------------------------------------ set-points

// Position of the first highest (heating) or lowest (cooling) value, as the
// builtins max and min choose it.
Py_ssize_t extreme(const Values& vals, bool highest) {
    const double* v = vals.v.data();
    auto get = [v](Py_ssize_t i, double& d) {
        d = v[i];
        return true;
    };
    Py_ssize_t at = 0;
    if (highest)
        extreme_scan<true>(vals.n, get, at);
    else
        extreme_scan<false>(vals.n, get, at);
    return at;
}

// The first highest or lowest item of an exact list or tuple of plain
// numbers, read once, with a tally of the values equal to it; false when an
// item needs the object road.
template <class Tally = NoTally>
bool plain_extreme(PyObject* L, bool highest, PyObject**& items, Py_ssize_t& n, Py_ssize_t& at,
                   Tally&& tally = Tally()) {
    if (!fast_items(L, items, n)) return false;
    PyObject** const it = items;
    auto get = [it](Py_ssize_t i, double& d) {
        PyObject* o = it[i];
        if (PyFloat_CheckExact(o)) {
            d = PyFloat_AS_DOUBLE(o);
            return true;
        }
        return plain(o, d);
    };
    return highest ? extreme_scan<true>(n, get, at, tally) : extreme_scan<false>(n, get, at, tally);
}

// Tallies of the set-point fractions: the values equal to the set-point
// (list.count), and the 24-hour blocks holding one (`in` on each block).
// Both compare by identity or ==, the same on plain values unless the
// set-point is NaN (the callers check it).
struct CountSame {
    static constexpr bool kSame = true;
    Py_ssize_t count = 0;
    void best(Py_ssize_t) noexcept { count = 1; }
    void same(Py_ssize_t, bool eq) noexcept { count += eq ? 1 : 0; }
};
// The values come in rising order, so a match opens a new block exactly when
// it lies at or beyond the start of the block after the last one counted: one
// division per counted block, none per matching value.
struct DaysWithSame {
    static constexpr bool kSame = true;
    Py_ssize_t days = 0, next = 0;  // next: first index past the last counted block
    void best(Py_ssize_t i) noexcept {
        days = 1;
        next = (i / 24 + 1) * 24;
    }
    void same(Py_ssize_t i, bool eq) noexcept {
        if (eq && i >= next) {
            ++days;
            next = (i / 24 + 1) * 24;
        }
    }
};

qm::Ref continua(PyObject* L, bool highest) {
    PyObject** items;
    Py_ssize_t n, at;
    if (plain_extreme(L, highest, items, n, at)) return qm::Ref::borrow(items[at]);
    return qm::call((highest ? b_max : b_min).get(), {L});
}

qm::Ref py_determinacionConsignaCalefaccionContinua(const qm::Call& c) {
    PyObject* L = c[0];
    return continua(L, true);
}

qm::Ref py_determinacionConsignaRefrigeracionContinua(const qm::Call& c) {
    PyObject* L = c[0];
    return continua(L, false);
}

// The continuous set-point through the module global.
qm::Ref setpoint_of(const qm::Call& c, PyObject* L, bool heating) {
    const qm::Global& g_continua =
        heating ? g_determinacionConsignaCalefaccionContinua : g_determinacionConsignaRefrigeracionContinua;
    return g_continua.call_or(c, {L}, [&] { return continua(L, heating); });
}

// The whole calculation on C values: cut at S, rewrite short runs at S and cut
// again, drop long runs far from S, drop the runs the heating or cooling filter
// drops, average what is left.  Returns false when nothing is left.
bool calculo_plain(const Values& vals, double tau, double te, bool heating, double& result) {
    const Py_ssize_t n = vals.n;
    const Py_ssize_t si = extreme(vals, heating);
    const double s = vals.v[static_cast<size_t>(si)];
    const char s_int = vals.is_int[static_cast<size_t>(si)];

    std::vector<Py_ssize_t> starts;
    cut(vals.v.data(), n, s, starts);

    // mode B: runs shorter than tau / 3.0 hours take the set-point
    std::vector<double> w(vals.v);
    std::vector<char> w_int(vals.is_int);
    const double short_limit = tau / 3.0;
    bool rewritten = false;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const Py_ssize_t a = starts[k], b = starts[k + 1];
        if (static_cast<double>(b - a) < short_limit) {
            for (Py_ssize_t i = a; i < b; ++i) {
                w[static_cast<size_t>(i)] = s;
                w_int[static_cast<size_t>(i)] = s_int;
            }
            rewritten = true;
        }
    }
    if (rewritten) cut(w.data(), n, s, starts);

    auto run_mean_c = [&](Py_ssize_t a, Py_ssize_t b) {
        Mean m;
        for (Py_ssize_t i = a; i < b; ++i) m.add(w[static_cast<size_t>(i)], w_int[static_cast<size_t>(i)]);
        return m.value();
    };

    // mode A, then the heating or cooling filter, then the mean of the rest
    const double long_limit = tau * 5.0;
    const double cool_limit = te + 30.0;
    Mean total;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        const Py_ssize_t a = starts[k], b = starts[k + 1];
        if (static_cast<double>(b - a) > long_limit && !(std::fabs(s - run_mean_c(a, b)) <= 3.0)) continue;
        const double m = run_mean_c(a, b);
        if (heating ? !(m > te) : !(m < cool_limit)) continue;
        for (Py_ssize_t i = a; i < b; ++i) total.add(w[static_cast<size_t>(i)], w_int[static_cast<size_t>(i)]);
    }
    if (total.count() == 0) return false;
    result = total.value();
    return true;
}

// The calculation set-point of (listaValoresMensualesConsigna,
// constanteTiempoEdificio, temperaturaExteriorMedia), for heating or cooling.
qm::Ref calculo(const qm::Call& c, bool heating) {
    PyObject* L = c[0];
    PyObject* tau = c[1];
    PyObject* te = c[2];
    const qm::Global& g_filter = heating ? g_filtroModoCalefaccion : g_filtroModoRefrigeracion;

    // The C road: every function the calculation calls is still this
    // module's own, and every value is a plain number.
    {
        double tau_d, te_d;
        Values vals;
        if ((heating ? g_determinacionConsignaCalefaccionContinua : g_determinacionConsignaRefrigeracionContinua)
                .is_own(c) &&
            g_devuelveRachas.is_own(c) && g_filtroModoB.is_own(c) &&
            g_filtroModoA.is_own(c) && g_filter.is_own(c) && g_serializaListaRachas.is_own(c) && g_media.is_own(c) &&
            plain(tau, tau_d) && plain(te, te_d) && load(L, vals)) {
            double r;
            if (calculo_plain(vals, tau_d, te_d, heating, r)) return qm::real(r);
            return heating ? qm::integer(0) : qm::real(100.0);
        }
    }

    qm::Ref S = setpoint_of(c, L, heating);
    qm::Ref runs =
        g_devuelveRachas.call_or(c, {L, S.get()}, [&] { return devuelve_rachas(L, S); });
    runs = g_filtroModoB.call_or(c, {runs.get(), S.get(), tau},
                   [&] { return filtro_b(c, runs, S, tau); });
    runs = g_filtroModoA.call_or(c, {runs.get(), S.get(), tau},
                   [&] { return filtro_a(c, runs, S, tau); });
    runs = g_filter.call_or(c, {runs.get(), te},
                   [&] { return heating ? filtro_calefaccion(c, runs, te) : filtro_refrigeracion(c, runs, te); });
    qm::Ref values =
        g_serializaListaRachas.call_or(c, {runs.get()}, [&] { return serializa(runs); });
    // The final mean is the one guarded step: whatever it raises gives the
    // fallback.  The usual cause, no hour left, is answered without raising
    // when `media` is still this module's own (it would fail on the empty list).
    if (PyList_CheckExact(values.get()) && PyList_GET_SIZE(values.get()) == 0 && g_media.is_own(c))
        return heating ? qm::integer(0) : qm::real(100.0);
    try {
        return call_media(c, values);
    } catch (const qm::Error&) {  // a bare except: every error, KeyboardInterrupt included
        PyErr_Clear();
        return heating ? qm::integer(0) : qm::real(100.0);
    }
}

qm::Ref py_determinacionConsignaCalefaccionCalculo(const qm::Call& c) { return calculo(c, true); }

qm::Ref py_determinacionConsignaRefrigeracionCalculo(const qm::Call& c) { return calculo(c, false); }

// ------------------------------------------------------------ fractions

qm::Ref py_determinacionFraccionHorasEnConsignaCalefaccion(const qm::Call& c) {
    PyObject* L = c[0];
    {
        // while the continuous set-point is the module's own: the set-point
        // and the count of the values equal to it in one scan (list.count
        // counts by identity or ==, the same here unless the set-point is NaN)
        PyObject** items;
        Py_ssize_t n, at;
        CountSame tally;
        if (g_determinacionConsignaCalefaccionContinua.is_own(c) && plain_extreme(L, true, items, n, at, tally)) {
            double s = 0.0;
            plain(items[at], s);
            if (s == s) return qm::real(static_cast<double>(tally.count) / static_cast<double>(n));
        }
    }
    qm::Ref S = setpoint_of(c, L, true);
    double count = 0.0;
    double s;
    PyObject** items;
    Py_ssize_t n0;
    bool counted = false;
    if (plain(S, s) && fast_items(L, items, n0)) {
        // list.count / tuple.count: the same object, or an equal value
        Py_ssize_t k = 0;
        counted = true;
        for (Py_ssize_t i = 0; i < n0; ++i) {
            PyObject* o = items[i];
            double d;
            if (o == S.get()) {
                ++k;
            } else if (PyFloat_CheckExact(o)) {
                if (PyFloat_AS_DOUBLE(o) == s) ++k;
            } else if (plain(o, d)) {
                if (d == s) ++k;
            } else {
                counted = false;
                break;
            }
        }
        count = static_cast<double>(k);
    }
    if (!counted) {
        qm::Ref nHoras = qm::call_method(L, n_count, {S.get()});
        qm::Ref f = qm::to_float(nHoras);
        count = qm::as_double(f);
    }
    const Py_ssize_t n = qm::length(L);
    if (n == 0) qm::raise(PyExc_ZeroDivisionError, "float division by zero");
    return qm::real(count / static_cast<double>(n));
}

qm::Ref py_determinacionFraccionDiasEnConsignaRefrigeracion(const qm::Call& c) {
    PyObject* L = c[0];
    {
        // while the continuous set-point is the module's own: the set-point
        // and the days holding it in one scan
        PyObject** items;
        Py_ssize_t n, at;
        DaysWithSame tally;
        if (g_determinacionConsignaRefrigeracionContinua.is_own(c) && plain_extreme(L, false, items, n, at, tally)) {
            double s = 0.0;
            plain(items[at], s);
            if (s == s) return qm::real(static_cast<double>(tally.days) / (static_cast<double>(n) / 24.0));
        }
    }
    qm::Ref S = setpoint_of(c, L, false);
    const Py_ssize_t total = qm::length(L);
    double days = 0.0;
    double s;
    PyObject** items;
    Py_ssize_t n0;
    bool counted = false;
    if (plain(S, s) && fast_items(L, items, n0)) {
        // every item must be a plain number before anything is counted: the
        // test of a block stops at its first match
        counted = true;
        for (Py_ssize_t i = 0; i < n0 && counted; ++i) {
            double d;
            if (!PyFloat_CheckExact(items[i]) && !plain(items[i], d)) counted = false;
        }
        for (Py_ssize_t i = 0; i < n0 && counted; i += 24) {
            const Py_ssize_t end = i + 24 < n0 ? i + 24 : n0;
            for (Py_ssize_t j = i; j < end; ++j) {
                PyObject* o = items[j];
                double d;
                if (o == S.get() || (PyFloat_CheckExact(o) ? PyFloat_AS_DOUBLE(o) == s : (plain(o, d) && d == s))) {
                    days += 1.0;
                    break;
                }
            }
        }
    }
    if (!counted) {
        days = 0.0;
        // range(0, len(L), 24) is built first, as the builtin builds it: a
        // length whose blocks cannot be held in a list fails here at once
        // (MemoryError), before any block is read.
        qm::Ref n_obj = qm::integer_ssize(qm::length(L));
        qm::Ref zero = qm::integer(0), step = qm::integer(24);
        qm::Ref starts = qm::call(b_range.get(), {zero.get(), n_obj.get(), step.get()});
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(starts.get()); ++k) {
            const Py_ssize_t i = PyNumber_AsSsize_t(PyList_GET_ITEM(starts.get(), k), nullptr);
            const Py_ssize_t end = i > PY_SSIZE_T_MAX - 24 ? PY_SSIZE_T_MAX : i + 24;
            // A block whose test fails is not counted; the loop goes on.
            try {
                qm::Ref block = qm::getslice(L, i, end);
                if (qm::check(PySequence_Contains(block, S))) days += 1.0;
            } catch (const qm::Error&) {  // a bare except: every error, KeyboardInterrupt included
                PyErr_Clear();
            }
        }
    }
    const double day_count = static_cast<double>(total) / 24.0;
    if (day_count == 0.0) qm::raise(PyExc_ZeroDivisionError, "float division by zero");
    return qm::real(days / day_count);
}

const char* const kDocCalculo =
    " Suponemos que el valor m\xc3\xa1ximo es el valor de la consigna de calefacci\xc3\xb3n\n"
    "        13.2.1.2 -> la temperatura con la que se calcula tiene en cuenta\n"
    "        las posibles variaciones que haya\n"
    "    ";

}  // namespace

void def_determinacionConsignaCalefaccionContinua(qm::Init& m) {
    g_determinacionConsignaCalefaccionContinua.own(
        m.def1("determinacionConsignaCalefaccionContinua", py_determinacionConsignaCalefaccionContinua));
}

void def_determinacionConsignaRefrigeracionContinua(qm::Init& m) {
    g_determinacionConsignaRefrigeracionContinua.own(
        m.def1("determinacionConsignaRefrigeracionContinua", py_determinacionConsignaRefrigeracionContinua));
}

void def_determinacionFraccionHorasEnConsignaCalefaccion(qm::Init& m) {
    m.def1("determinacionFraccionHorasEnConsignaCalefaccion", py_determinacionFraccionHorasEnConsignaCalefaccion);
}

void def_determinacionFraccionDiasEnConsignaRefrigeracion(qm::Init& m) {
    m.def1("determinacionFraccionDiasEnConsignaRefrigeracion", py_determinacionFraccionDiasEnConsignaRefrigeracion);
}

void def_determinacionConsignaCalefaccionCalculo(qm::Init& m) {
    qm::Ref d0 = qm::new_list();
    m.def("determinacionConsignaCalefaccionCalculo",
          {qm::arg("listaValoresMensualesConsigna") = d0, qm::arg("constanteTiempoEdificio") = qm::integer(15),
           qm::arg("temperaturaExteriorMedia") = qm::real(0.0)},
          py_determinacionConsignaCalefaccionCalculo, kDocCalculo);
}

void def_determinacionConsignaRefrigeracionCalculo(qm::Init& m) {
    qm::Ref d0 = qm::new_list();
    m.def("determinacionConsignaRefrigeracionCalculo",
          {qm::arg("listaValoresMensualesConsigna") = d0, qm::arg("constanteTiempoEdificio") = qm::integer(15),
           qm::arg("temperaturaExteriorMedia") = qm::real(0.0)},
          py_determinacionConsignaRefrigeracionCalculo, kDocCalculo);
}

}  // namespace energyneeds
