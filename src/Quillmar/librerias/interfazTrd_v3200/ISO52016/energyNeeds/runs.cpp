// energyNeeds: runs of hourly set-point values and their filters
// (devuelveRachas, serializaListaRachas, filtroModoB, filtroModoA,
// filtroModoCalefaccion, filtroModoRefrigeracion).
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
//    interpreter would do it.  Runs still hold the input objects.
//
// No error is discarded here.
#include "defs.h"
#include "runs.h"
#include "series.h"

#include <cmath>
#include <vector>

namespace energyneeds {

// ------------------------------------------------------------ own functions

qm::Global g_devuelveRachas("devuelveRachas"), g_serializaListaRachas("serializaListaRachas"),
    g_filtroModoB("filtroModoB"), g_filtroModoA("filtroModoA"), g_filtroModoCalefaccion("filtroModoCalefaccion"),
    g_filtroModoRefrigeracion("filtroModoRefrigeracion");

namespace {

qm::Keep s_three_f, s_five_f, s_three_i, s_thirty_i;

void constants() {
    if (s_thirty_i) return;
    s_three_f = qm::real(3.0);
    s_five_f = qm::real(5.0);
    s_three_i = qm::integer(3);
    s_thirty_i = qm::integer(30);
}

// ------------------------------------------------------------ C values

// A list's items may change when the interpreter runs foreign code (a
// collection during an allocation can run finalizers): where a C road
// allocates while it reads items, it reads them from its own copy.
qm::Ref own_copy(PyObject* list) {
    const Py_ssize_t n = PyList_GET_SIZE(list);
    qm::Ref copy = qm::new_list(n);
    // the allocation itself may have changed the list: then no copy, and the
    // caller takes the object road
    if (PyList_GET_SIZE(list) != n) return qm::Ref();
    for (Py_ssize_t i = 0; i < n; ++i)
        PyList_SET_ITEM(copy.get(), i, qm::Ref::borrow_nonnull(PyList_GET_ITEM(list, i)).release());
    return copy;
}

// media(run) of a run that is an exact list or tuple of plain numbers (not
// empty).  False when the run needs the object road.
bool plain_mean(PyObject* run, double& out) {
    PyObject** items;
    Py_ssize_t n;
    return fast_items(run, items, n) && mean_items(items, 0, n, out);
}

// Runs of an exact list, each an exact list or tuple: their items, read
// without running foreign code.  False when a run needs the object road.
struct RunView {
    PyObject** items;
    Py_ssize_t n;
};
bool view_runs(PyObject* runs, std::vector<RunView>& out) {
    if (!PyList_CheckExact(runs)) return false;
    const Py_ssize_t nr = PyList_GET_SIZE(runs);
    out.resize(static_cast<size_t>(nr));
    for (Py_ssize_t k = 0; k < nr; ++k)
        if (!fast_items(PyList_GET_ITEM(runs, k), out[static_cast<size_t>(k)].items, out[static_cast<size_t>(k)].n))
            return false;
    return true;
}

// media of a run view on the C road (false: empty, or not plain numbers).
bool view_mean(const RunView& r, double& out) { return mean_items(r.items, 0, r.n, out); }

// One flag per run, on the stack for a month's worth of runs.
class Flags {
public:
    explicit Flags(size_t n) : n_(n), p_(buf_) {
        if (n > sizeof(buf_)) {
            big_.resize(n);
            p_ = big_.data();
        }
    }
    char& operator[](size_t k) noexcept { return p_[k]; }
    char operator[](size_t k) const noexcept { return p_[k]; }
    size_t size() const noexcept { return n_; }

private:
    size_t n_;
    char buf_[1024];
    std::vector<char> big_;
    char* p_;
};

// Objects held by a plain road between its Load and its Build (the Build
// hands each one on, in order, to a list it makes).
using Held = qm::RefArray<64>;

// Build: new runs over the held values, run k covering [starts[k],
// starts[k + 1]); each value's reference handed to its run.
qm::Ref build_runs(const std::vector<Py_ssize_t>& starts, Held& vals) {
    const Py_ssize_t nruns = static_cast<Py_ssize_t>(starts.size()) - 1;
    qm::Ref out = qm::new_list(nruns);
    for (Py_ssize_t k = 0; k < nruns; ++k) {
        const Py_ssize_t len = starts[static_cast<size_t>(k) + 1] - starts[static_cast<size_t>(k)];
        qm::Ref run = qm::new_list(len);
        for (Py_ssize_t i = 0; i < len; ++i) PyList_SET_ITEM(run.get(), i, vals.take().release());
        qm::list_set(out, k, run);
    }
    return out;
}

// A new list of the runs whose flag is set, in order.
// The runs are read after the allocation, as the list then stands; a null
// reference when the allocation changed its length (the caller then takes
// the object road).
qm::Ref kept_runs(PyObject* runs, const Flags& keep) {
    Py_ssize_t n = 0;
    for (size_t k = 0; k < keep.size(); ++k) n += keep[k] ? 1 : 0;
    qm::Ref out = qm::new_list(n);
    if (PyList_GET_SIZE(runs) != static_cast<Py_ssize_t>(keep.size())) return qm::Ref();
    Py_ssize_t at = 0;
    for (size_t k = 0; k < keep.size(); ++k) {
        if (!keep[k]) continue;
        PyObject* run = PyList_GET_ITEM(runs, static_cast<Py_ssize_t>(k));
        PyList_SET_ITEM(out.get(), at++, qm::Ref::borrow_nonnull(run).release());
    }
    return out;
}

// ------------------------------------------------------------ runs

// Run boundaries read straight from the items of an exact list or tuple of
// plain numbers; false when an item needs the object road.  Reads only.
bool cut_items(PyObject** items, Py_ssize_t n, double ref, std::vector<Py_ssize_t>& starts) {
    if (n == 0) return false;
    starts.clear();
    starts.push_back(0);
    double prev;
    if (!plain(items[0], prev)) return false;
    for (Py_ssize_t i = 1; i < n; ++i) {
        PyObject* o = items[i];
        double cur;
        if (PyFloat_CheckExact(o))
            cur = PyFloat_AS_DOUBLE(o);
        else if (!plain(o, cur))
            return false;
        if (cut_between(prev, cur, ref)) starts.push_back(i);
        prev = cur;
    }
    starts.push_back(n);
    return true;
}

// filtroModoB on plain runs while serializaListaRachas and devuelveRachas are
// the module's own, in one pass: Load the rewritten values (runs shorter than
// `lim` become S, each value held with its object), cut them at S, Build the
// new runs.  A null reference sends the call to the road by steps.
qm::Ref filtro_b_plain(PyObject* runs, PyObject* S, double s, double lim) {
    const Py_ssize_t nr = PyList_GET_SIZE(runs);
    Py_ssize_t total = 0;
    for (Py_ssize_t k = 0; k < nr; ++k) {
        const Py_ssize_t n = fast_len(PyList_GET_ITEM(runs, k));
        if (n < 0) return qm::Ref();
        total += n;
    }
    if (total == 0) return qm::Ref();  // devuelveRachas raises on no value
    Held vals;
    vals.reserve(static_cast<size_t>(total));
    // the cut at S runs with the Load: a run starts where the values enter
    // or leave S
    std::vector<Py_ssize_t> starts;
    starts.push_back(0);
    double prev = 0.0;
    Py_ssize_t at = 0;
    for (Py_ssize_t k = 0; k < nr; ++k) {
        PyObject** items = nullptr;
        Py_ssize_t n = 0;
        fast_items(PyList_GET_ITEM(runs, k), items, n);
        const bool shorter = static_cast<double>(n) < lim;
        for (Py_ssize_t i = 0; i < n; ++i, ++at) {
            double d = s;
            if (!shorter && !plain(items[i], d)) return qm::Ref();
            vals.push(qm::Ref::borrow_nonnull(shorter ? S : items[i]));
            if (at > 0 && cut_between(prev, d, s)) starts.push_back(at);
            prev = d;
        }
    }
    starts.push_back(total);
    return build_runs(starts, vals);
}

// media(run) through the module global, as a double when it can stay one.
// Returns false with `obj` set when the mean is an object.
bool run_mean(const qm::Call& c, PyObject* run, double& d, qm::Ref& obj) {
    qm::Ref f = g_media.get(c);
    const bool own = f.get() == g_media.own_object();
    if (own && plain_mean(run, d)) return true;
    obj = own ? media_of(run) : qm::call(f, {run});
    if (PyFloat_CheckExact(obj.get())) {
        d = PyFloat_AS_DOUBLE(obj.get());
        return true;
    }
    return false;
}

// The heating filter keeps the runs whose mean is above the exterior
// temperature `te`; the cooling filter those whose mean is below te + 30
// (the sum taken again for every run, as the interpreter evaluates it).
qm::Ref filtro_por_media(const qm::Call& c, PyObject* runs, PyObject* te, bool heating) {
    constants();
    qm::Ref out = qm::new_list();
    double t = 0.0;
    const bool t_plain = plain(te, t);
    auto keeps = [&](double m) { return heating ? m > t : m < t + 30.0; };
    if (t_plain && PyList_CheckExact(runs) && g_media.is_own(c)) {
        const size_t nr = static_cast<size_t>(PyList_GET_SIZE(runs));
        Flags keep(nr);
        bool plain_road = true;
        for (size_t k = 0; k < nr && plain_road; ++k) {
            RunView r;
            double m;
            if (!fast_items(PyList_GET_ITEM(runs, k), r.items, r.n) || !view_mean(r, m))
                plain_road = false;
            else
                keep[k] = keeps(m);
        }
        if (plain_road) {
            qm::Ref kept = kept_runs(runs, keep);
            if (kept) return kept;
        }
    }
    for_each_item(runs, [&](PyObject* run) {
        double m;
        qm::Ref mo;
        bool keep;
        if (run_mean(c, run, m, mo) && t_plain) {
            keep = keeps(m);
        } else {
            if (!mo) mo = qm::real(m);
            if (heating) {
                keep = qm::gt(mo, te);
            } else {
                qm::Ref lim = qm::add(te, s_thirty_i);
                keep = qm::lt(mo, lim);
            }
        }
        if (keep) qm::append(out, run);
    });
    return out;
}

}  // namespace

// ------------------------------------------------------------ the run functions' bodies

qm::Ref devuelve_rachas(PyObject* L, PyObject* R) {
    {
        double r;
        PyObject** items;
        Py_ssize_t n;
        std::vector<Py_ssize_t> starts;
        if (plain(R, r) && fast_items(L, items, n) && n <= kIntBound && cut_items(items, n, r, starts)) {
            // Every list is made first; the allocations may run foreign code,
            // so the items are read only afterwards, from the list as it then
            // stands (the object road when its length changed).
            const Py_ssize_t nruns = static_cast<Py_ssize_t>(starts.size()) - 1;
            qm::Ref out = qm::new_list(nruns);
            for (Py_ssize_t k = 0; k < nruns; ++k)
                qm::list_set(out, k, qm::new_list(starts[static_cast<size_t>(k) + 1] - starts[static_cast<size_t>(k)]));
            if (!PyList_CheckExact(L) || PyList_GET_SIZE(L) == n) {
                fast_items(L, items, n);
                for (Py_ssize_t k = 0; k < nruns; ++k) {
                    PyObject* run = PyList_GET_ITEM(out.get(), k);
                    const Py_ssize_t a = starts[static_cast<size_t>(k)];
                    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(run); ++i)
                        PyList_SET_ITEM(run, i, qm::Ref::borrow_nonnull(items[a + i]).release());
                }
                return out;
            }
        }
    }
    qm::Ref lista = qm::new_list();
    qm::Ref first = qm::getitem(L, static_cast<Py_ssize_t>(0));
    qm::Ref racha = qm::list_of({first.get()});
    const Py_ssize_t n = qm::length(L);
    for (Py_ssize_t pos = 1; pos < n; ++pos) {
        qm::Ref prev = qm::getitem(L, pos - 1);
        qm::Ref cur = qm::getitem(L, pos);
        if (qm::eq(cur, prev)) {
            qm::append(racha, cur);
        } else if (qm::eq(cur, R) || qm::eq(prev, R)) {
            qm::append(lista, racha);
            racha = qm::list_of({cur.get()});
        } else {
            qm::append(racha, cur);
        }
    }
    qm::append(lista, racha);
    return lista;
}

qm::Ref serializa(PyObject* runs) {
    if (PyList_CheckExact(runs)) {
        const Py_ssize_t nr = PyList_GET_SIZE(runs);
        Py_ssize_t total = 0;
        bool lists = true;
        for (Py_ssize_t k = 0; k < nr && lists; ++k) {
            PyObject* r = PyList_GET_ITEM(runs, k);
            if (!PyList_CheckExact(r))
                lists = false;
            else
                total += PyList_GET_SIZE(r);
        }
        if (lists) {
            qm::Ref out = qm::new_list(total);
            // the allocation may have run foreign code: the runs must still be
            // the lists that were measured
            bool same_sizes = PyList_GET_SIZE(runs) == nr;
            Py_ssize_t again = 0;
            for (Py_ssize_t k = 0; k < nr && same_sizes; ++k) {
                PyObject* r = PyList_GET_ITEM(runs, k);
                if (!PyList_CheckExact(r))
                    same_sizes = false;
                else
                    again += PyList_GET_SIZE(r);
            }
            if (same_sizes && again == total) {
                Py_ssize_t at = 0;
                for (Py_ssize_t k = 0; k < nr; ++k) {
                    PyObject* r = PyList_GET_ITEM(runs, k);
                    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(r); ++i)
                        PyList_SET_ITEM(out.get(), at++, qm::Ref::borrow_nonnull(PyList_GET_ITEM(r, i)).release());
                }
                return out;
            }
        }
    }
    qm::Ref out = qm::new_list();
    for_each_item(runs, [&](PyObject* run) { for_each_item(run, [&](PyObject* v) { qm::append(out, v); }); });
    return out;
}

qm::Ref filtro_b(const qm::Call& c, PyObject* runs, PyObject* S, PyObject* tau) {
    constants();
    qm::Ref limit = qm::div(tau, s_three_f);
    const bool limit_plain = PyFloat_CheckExact(limit.get());
    const double lim = limit_plain ? PyFloat_AS_DOUBLE(limit.get()) : 0.0;
    double s;
    if (limit_plain && plain(S, s) && PyList_CheckExact(runs) && g_serializaListaRachas.is_own(c) &&
        g_devuelveRachas.is_own(c)) {
        qm::Ref fused = filtro_b_plain(runs, S, s, lim);
        if (fused) return fused;
    }
    std::vector<RunView> view;
    qm::Ref copy;
    if (limit_plain && PyList_CheckExact(runs)) copy = own_copy(runs);
    if (copy && view_runs(copy, view)) {
        // Lengths of lists and tuples run no foreign code: build the rewritten
        // list at its size (from the copy of the runs, since it allocates).
        qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(view.size()));
        for (size_t k = 0; k < view.size(); ++k) {
            const Py_ssize_t len = view[k].n;
            if (static_cast<double>(len) < lim) {
                qm::Ref nueva = qm::new_list(len);
                for (Py_ssize_t i = 0; i < len; ++i) PyList_SET_ITEM(nueva.get(), i, qm::Ref::borrow_nonnull(S).release());
                qm::list_set(out, static_cast<Py_ssize_t>(k), nueva);
            } else {
                qm::list_set(out, static_cast<Py_ssize_t>(k),
                             qm::Ref::borrow(PyList_GET_ITEM(copy.get(), static_cast<Py_ssize_t>(k))));
            }
        }
        qm::Ref values =
            g_serializaListaRachas.call_or(c, {out.get()}, [&] { return serializa(out); });
        return g_devuelveRachas.call_or(c, {values.get(), S},
                       [&] { return devuelve_rachas(values, S); });
    }
    qm::Ref out = qm::new_list();
    for_each_item(runs, [&](PyObject* run) {
        const Py_ssize_t len = qm::length(run);
        bool shorter;
        if (limit_plain) {
            shorter = static_cast<double>(len) < lim;
        } else {
            qm::Ref l = qm::integer_ssize(len);
            shorter = qm::lt(l, limit);
        }
        if (shorter) {
            qm::Ref nueva = qm::new_list(len);
            for (Py_ssize_t i = 0; i < len; ++i) PyList_SET_ITEM(nueva.get(), i, qm::Ref::borrow_nonnull(S).release());
            qm::append(out, nueva);
        } else {
            qm::append(out, run);
        }
    });
    qm::Ref values =
        g_serializaListaRachas.call_or(c, {out.get()}, [&] { return serializa(out); });
    return g_devuelveRachas.call_or(c, {values.get(), S},
                   [&] { return devuelve_rachas(values, S); });
}

qm::Ref filtro_a(const qm::Call& c, PyObject* runs, PyObject* S, PyObject* tau) {
    constants();
    qm::Ref out = qm::new_list();
    qm::Ref limit = qm::mul(tau, s_five_f);
    const bool limit_plain = PyFloat_CheckExact(limit.get());
    const double lim = limit_plain ? PyFloat_AS_DOUBLE(limit.get()) : 0.0;
    double s = 0.0;
    const bool s_plain = plain(S, s);
    if (limit_plain && s_plain && PyList_CheckExact(runs) && g_media.is_own(c)) {
        const size_t nr = static_cast<size_t>(PyList_GET_SIZE(runs));
        Flags keep(nr);
        bool plain_road = true;
        for (size_t k = 0; k < nr && plain_road; ++k) {
            RunView r;
            keep[k] = 1;
            if (!fast_items(PyList_GET_ITEM(runs, k), r.items, r.n)) {
                plain_road = false;
            } else if (static_cast<double>(r.n) > lim) {
                double m;
                if (!view_mean(r, m))
                    plain_road = false;
                else
                    keep[k] = std::fabs(s - m) <= 3.0;
            }
        }
        if (plain_road) {
            qm::Ref kept = kept_runs(runs, keep);
            if (kept) return kept;
        }
    }
    for_each_item(runs, [&](PyObject* run) {
        const Py_ssize_t len = qm::length(run);
        bool longer;
        if (limit_plain) {
            longer = static_cast<double>(len) > lim;
        } else {
            qm::Ref l = qm::integer_ssize(len);
            longer = qm::gt(l, limit);
        }
        if (longer) {
            double m;
            qm::Ref mo;
            bool keep;
            if (run_mean(c, run, m, mo) && s_plain) {
                keep = std::fabs(s - m) <= 3.0;
            } else {
                if (!mo) mo = qm::real(m);
                qm::Ref diff = qm::sub(S, mo);
                qm::Ref a = qm::absolute(diff);
                keep = qm::le(a, s_three_i);
            }
            if (keep) qm::append(out, run);
        } else {
            qm::append(out, run);
        }
    });
    return out;
}

qm::Ref filtro_calefaccion(const qm::Call& c, PyObject* runs, PyObject* te) {
    return filtro_por_media(c, runs, te, true);
}

qm::Ref filtro_refrigeracion(const qm::Call& c, PyObject* runs, PyObject* te) {
    return filtro_por_media(c, runs, te, false);
}

namespace {

// ------------------------------------------------------------ bindings

qm::Ref py_devuelveRachas(const qm::Call& c) {
    PyObject* listaValoresMensuales = c[0];
    PyObject* temperaturaConsignaCalefaccion = c[1];
    return devuelve_rachas(listaValoresMensuales, temperaturaConsignaCalefaccion);
}

qm::Ref py_serializaListaRachas(const qm::Call& c) {
    PyObject* listaEnRachas = c[0];
    return serializa(listaEnRachas);
}

qm::Ref py_filtroModoB(const qm::Call& c) {
    PyObject* listaEnRachas = c[0];
    PyObject* temperaturaConsigna = c[1];
    PyObject* constanteTiempoEdificio = c[2];
    return filtro_b(c, listaEnRachas, temperaturaConsigna, constanteTiempoEdificio);
}

qm::Ref py_filtroModoA(const qm::Call& c) {
    PyObject* listaEnRachas = c[0];
    PyObject* temperaturaConsigna = c[1];
    PyObject* constanteTiempoEdificio = c[2];
    return filtro_a(c, listaEnRachas, temperaturaConsigna, constanteTiempoEdificio);
}

qm::Ref py_filtroModoCalefaccion(const qm::Call& c) {
    PyObject* listaEnRachas = c[0];
    PyObject* temperaturaExteriorMedia = c[1];
    return filtro_calefaccion(c, listaEnRachas, temperaturaExteriorMedia);
}

qm::Ref py_filtroModoRefrigeracion(const qm::Call& c) {
    PyObject* listaEnRachas = c[0];
    PyObject* temperaturaExteriorMedia = c[1];
    return filtro_refrigeracion(c, listaEnRachas, temperaturaExteriorMedia);
}

const char* const kDocModoB =
    " El 13.2.1.2 distingue entre consigna reducidad e intermitencia. La consigna reducida se \n"
    "        puede verficar por dos situaciones definidas como Modo A \xc3\xb3 Modo B. Esta funci\xc3\xb3n implementa "
    "el "
    "modo B.\n"
    "        B\xc3\xa1sicamente dice, que si la racha es corta, la tempertura de consigna se mantiene durante el "
    "breve\n"
    "        periodo de temperatura reducida. \n"
    "        \n"
    "        La funci\xc3\xb3n reescribe la racha una vez realizado el filtrado\n"
    "    ";
const char* const kDocModoA =
    " El 13.2.1.2 distingue entre consigna reducidad e intermitencia. La consigna reducida se \n"
    "        puede verficar por dos situaciones definidas como Modo A \xc3\xb3 Modo B. Esta funci\xc3\xb3n implementa "
    "el "
    "modo A.\n"
    "        Basicamente esta funci\xc3\xb3n distingue entre si la temperatura de cada momento es una tempertura de "
    "consigna\n"
    "        (normal o reducida) o si por el contrario es realmente un periodo de intermitencia (mayor salta "
    "t\xc3\xa9rmico de 3K \n"
    "        y duracion de la racha mayor de 5 veces la constante de tiempo\n"
    "        \n"
    "        Las horas del periodo de intermitencia desparecen del array, para poder posteriormente, calcular la "
    "media y la fracci\xc3\xb3n \n"
    "        de horas con consigna\n"
    "    ";
const char* const kDocFiltroCalefaccion =
    " Si despu\xc3\xa9s de aplicar los filtros A y B nos quedan periodos cuya temperatura es \n"
    "        menor que la temperatura media exterior, suponemos que durante ese periodo\n"
    "        la calefacci\xc3\xb3n est\xc3\xa1 apagada.\n"
    "    ";
const char* const kDocFiltroRefrigeracion =
    " Si despu\xc3\xa9s de aplicar los filtros A y B nos quedan periodos cuya temperatura es \n"
    "        mayor que la temperatura media exterior (mas 30 grados -> margen seguridad), suponemos que durante ese "
    "periodo\n"
    "        la refrigeracion est\xc3\xa1 apagada.\n"
    "    ";

}  // namespace

void def_devuelveRachas(qm::Init& m) {
    g_devuelveRachas.own(
        m.def("devuelveRachas", {"listaValoresMensuales", "temperaturaConsignaCalefaccion"}, py_devuelveRachas));
}

void def_serializaListaRachas(qm::Init& m) {
    g_serializaListaRachas.own(m.def1("serializaListaRachas", py_serializaListaRachas));
}

void def_filtroModoB(qm::Init& m) {
    g_filtroModoB.own(m.def("filtroModoB", {"listaEnRachas", "temperaturaConsigna", "constanteTiempoEdificio"},
                            py_filtroModoB, kDocModoB));
}

void def_filtroModoA(qm::Init& m) {
    g_filtroModoA.own(m.def("filtroModoA", {"listaEnRachas", "temperaturaConsigna", "constanteTiempoEdificio"},
                            py_filtroModoA, kDocModoA));
}

void def_filtroModoCalefaccion(qm::Init& m) {
    g_filtroModoCalefaccion.own(m.def("filtroModoCalefaccion", {"listaEnRachas", "temperaturaExteriorMedia"},
                                      py_filtroModoCalefaccion, kDocFiltroCalefaccion));
}

void def_filtroModoRefrigeracion(qm::Init& m) {
    g_filtroModoRefrigeracion.own(m.def("filtroModoRefrigeracion", {"listaEnRachas", "temperaturaExteriorMedia"},
                                        py_filtroModoRefrigeracion, kDocFiltroRefrigeracion));
}

}  // namespace energyneeds
