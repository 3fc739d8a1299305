// energyNeeds: heat transfer by transmission and ventilation.
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// Attribute and method names looked up on the host objects; they are built once and reused by
// every call below.
const qm::Name n_cerramientosIso("cerramientosIso");
const qm::Name n_huecosIso("huecosIso");
const qm::Name n_puentesTermicosIso("puentesTermicosIso");
const qm::Name n_getTipoCerramiento("getTipoCerramiento");
const qm::Name n_superficieNeta("superficieNeta");
const qm::Name n_superficie("superficie");
const qm::Name n_uCorregida("uCorregida");
const qm::Name n_longitud("longitud");
const qm::Name n_fi("fi");

// Twelve float zeros, one per month: the result when there is nothing to sum.
qm::Ref twelve_float_zeros() { return list_repeat(Num::of_float(0.0), 12); }

// One element's monthly U series: a host object, or a series built here.
struct USeries {
    // Host sequence of monthly U values, read only when internal is false.
    qm::Ref obj;
    // Monthly values computed here, read only when internal is true.
    Nums nums;
    // Chooses whether obj or nums holds the series; every place that builds a USeries sets it
    // before hx_core reads it.
    bool internal;
};

// The summing step: acc = [0.0]*12; for each (A, U) acc = [s + A*u ...];
// return [b*s for s in acc].
qm::Ref hx_core(const Nums& areas, const std::vector<USeries>& us, const Num& b) {
    // Starts as twelve zeros and can only get shorter: each step keeps min(len(acc), len(U))
    // entries, so it ends at the length of the shortest series met.
    Nums acc(12, Num::of_float(0.0));
    Nums next;
    std::vector<Nums> cols;
    // Pairs beyond the shorter of areas and series are ignored, as zip would ignore them.
    const size_t n = areas.size() < us.size() ? areas.size() : us.size();
    for (size_t k = 0; k < n; ++k) {
        const Num& a = areas[k];
        const USeries& u = us[k];
        PyObject** items;
        Py_ssize_t len;
        next.clear();
        if (u.internal) {
            // in place: the accumulator is ours alone
            const size_t m = acc.size() < u.nums.size() ? acc.size() : u.nums.size();
            // Each month adds A*u to its running sum in place, and acc is then cut to m. A
            // ten-month series therefore leaves ten sums for every later element.
            for (size_t j = 0; j < m; ++j) acc[j] = add(acc[j], mul(a, u.nums[j]));
            acc.resize(m);
            continue;
        } else if (fast_items(u.obj, items, len)) {
            // zip first (it holds the items), then the arithmetic
            const size_t m = acc.size() < static_cast<size_t>(len) ? acc.size() : static_cast<size_t>(len);
            Nums uv;
            uv.reserve(m);
            for (size_t j = 0; j < m; ++j) uv.push_back(Num::of(items[j]));
            next.reserve(m);
            // The new sums go into next rather than acc, because acc is still being read; the swap
            // below makes them current.
            for (size_t j = 0; j < m; ++j) next.push_back(add(acc[j], mul(a, uv[j])));
        } else {
            // Any other iterable goes through zip_cols, which returns columns cut to the shorter
            // input: cols[0] is acc and cols[1] the U values.
            zip_cols({acc, u.obj}, cols);
            next.reserve(cols[0].size());
            for (size_t j = 0; j < cols[0].size(); ++j) next.push_back(add(cols[0][j], mul(a, cols[1][j])));
        }
        // Makes this element's sums current; the internal branch skips this step through continue
        // because it already wrote acc.
        acc.swap(next);
    }
    Nums hx;
    hx.reserve(acc.size());
    // The adjustment factor scales each monthly total once, after all elements are summed.
    // Example: areas 10 and 5 with U 0.5 and 2.0 every month and b 1 give 15 for each month.
    for (const Num& s : acc) hx.push_back(mul(b, s));
    return list_of(hx);
}

// getHx on exact floats: areas and U series exact lists or tuples whose
// values (as far as zip reads them) are exact floats, btrx an exact float or
// int.  The twelve sums then stay doubles, added in the same order.  A null
// reference when anything else is given.
qm::Ref hx_plain(PyObject* areas, PyObject* series, PyObject* b) {
    PyObject **a_items, **u_items;
    Py_ssize_t na, nu;
    // If any argument is not an exact list or tuple, an empty Ref is returned and getHx falls back
    // to the generic road.
    if (!fast_items(areas, a_items, na) || !fast_items(series, u_items, nu)) return qm::Ref();
    if (!PyFloat_CheckExact(b) && !PyInt_CheckExact(b)) return qm::Ref();
    const Py_ssize_t n = na < nu ? na : nu;
    double acc[12] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // m is the number of months kept. It shrinks to the shortest U series, as in hx_core, so both
    // roads return lists of the same length.
    Py_ssize_t m = 12;
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject** items;
        Py_ssize_t len;
        if (!PyFloat_CheckExact(a_items[k]) || !fast_items(u_items[k], items, len)) return qm::Ref();
        if (len < m) m = len;
        // Only the first m items are checked, since those are the ones the sums read. A non-float
        // among them abandons this road, and the partial sums are discarded.
        if (!plain_floats(items, m)) return qm::Ref();
        const double a = PyFloat_AS_DOUBLE(a_items[k]);
        // Multiplying and then adding into acc[j] matches the order of operations on the generic
        // road, so the doubles come out the same.
        for (Py_ssize_t j = 0; j < m; ++j) acc[j] = acc[j] + a * PyFloat_AS_DOUBLE(items[j]);
    }
    // An int btrx is widened to double for the final scaling.
    const double bd = PyFloat_CheckExact(b) ? PyFloat_AS_DOUBLE(b) : static_cast<double>(PyInt_AS_LONG(b));
    qm::Ref out = qm::new_list(m);
    // PyList_SET_ITEM takes over the reference released from qm::real, which fills every slot of
    // the fresh list.
    for (Py_ssize_t j = 0; j < m; ++j) PyList_SET_ITEM(out.get(), j, qm::real(bd * acc[j]).release());
    return out;
}

qm::Ref getHx(const qm::Call& c) {
    // A null Ref means some input was not a plain float; the generic road below then redoes the
    // whole sum.
    if (qm::Ref plain_hx = hx_plain(c[0], c[1], c[2])) return plain_hx;
    std::vector<Nums> cols;
    // Zipping areas with series pairs them and cuts both columns to the shorter length, so us and
    // cols[0] line up.
    zip_cols({c[0], c[1]}, cols);
    std::vector<USeries> us(cols[1].size());
    for (size_t k = 0; k < us.size(); ++k) {
        us[k].internal = false;
        // Each U series stays a host object, which hx_core reads through fast_items or zip.
        us[k].obj = cols[1][k].object();
    }
    // btrx is passed as given, so hx_core multiplies by whatever numeric type it is.
    return hx_core(cols[0], us, Num::of(c[2]));
}

// getHx(listSuperficies=..., listUCerramientos=..., btrx=1) through the module
// global, as the coefficient functions call it.
qm::Ref call_getHx(const qm::Call& c, const Nums& areas, const std::vector<USeries>& us) {
    // If the module's getHx binding is still the function registered by def_getHx, the sum runs
    // directly with btrx 1. Otherwise the replacement is called with keywords, so it receives the
    // same arguments by name.
    qm::Ref f = g_getHx.get(c);
    if (f.get() == g_getHx.own_object()) return hx_core(areas, us, Num::of_int(1));
    qm::Ref la = list_of(areas);
    qm::Ref lu = qm::Ref::steal(PyList_New(static_cast<Py_ssize_t>(us.size())));
    for (size_t k = 0; k < us.size(); ++k) {
        // Series built here become new lists; host series are passed on as the same objects.
        qm::Ref item = us[k].internal ? list_of(us[k].nums) : us[k].obj;
        PyList_SET_ITEM(lu.get(), static_cast<Py_ssize_t>(k), item.release());
    }
    qm::Ref one = qm::integer(1);
    return qm::call_kw(f, {}, {{"listSuperficies", la.get()}, {"listUCerramientos", lu.get()}, {"btrx", one.get()}});
}

// [e.uCorregida(tI, tE) for tI, tE in zip(interiores, exteriores)]
void u_series(PyObject* e, PyObject* interiores, PyObject* exteriores, USeries& out) {
    Rows rows;
    // zip truncates to the shorter of the two temperature sequences, so the U series has that many
    // months.
    zip_rows({interiores, exteriores}, rows);
    out.internal = true;
    out.nums.clear();
    out.nums.reserve(rows.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        // The method is looked up again for every month, then called with that month's interior
        // and exterior temperatures.
        qm::Ref meth = qm::getattr(e, n_uCorregida);
        out.nums.push_back(Num::steal(call_host(meth, {rows.at(j, 0), rows.at(j, 1)})));
    }
}

qm::Ref getCoeficientesTransferenciaCalorPorTransmisionCerramientos(const qm::Call& c) {
    PyObject* p = c[0];
    PyObject* tipo = c[1];
    std::vector<qm::Ref> elegidos;
    qm::Ref todos = qm::getattr(p, n_cerramientosIso);
    // Keeps every element whose getTipoCerramiento result compares equal to tipo, in the order of
    // cerramientosIso.
    for_each_item(todos, [&](PyObject* e) {
        qm::Ref t = call_host_method(e, n_getTipoCerramiento);
        if (qm::eq(t, tipo)) elegidos.push_back(qm::Ref::borrow(e));
    });
    // When no element matches, the result is twelve float zeros and getHx is never called.
    if (elegidos.empty()) return twelve_float_zeros();
    Nums areas;
    areas.reserve(elegidos.size());
    for (const qm::Ref& e : elegidos) {
        // Net surface is preferred, then gross surface. An element with neither gets area 0.0, so
        // it adds nothing to any month.
        if (qm::getattr_or_null(e, n_superficieNeta))
            areas.push_back(Num::steal(qm::getattr(e, n_superficieNeta)));
        else if (qm::getattr_or_null(e, n_superficie))
            areas.push_back(Num::steal(qm::getattr(e, n_superficie)));
        else
            areas.push_back(Num::of_float(0.0));
    }
    std::vector<USeries> us(elegidos.size());
    // Each chosen element gets its corrected U for every month, computed from the same temperature
    // series c[2] and c[3].
    for (size_t k = 0; k < elegidos.size(); ++k) u_series(elegidos[k], c[2], c[3], us[k]);
    return call_getHx(c, areas, us);
}

qm::Ref getCoeficientesTransferenciaCalorPorTransmisionHuecos(const qm::Call& c) {
    PyObject* p = c[0];
    // Without a huecosIso attribute the result is twelve float zeros. An empty collection instead
    // reaches getHx with empty lists.
    if (!qm::getattr_or_null(p, n_huecosIso)) return twelve_float_zeros();
    qm::Ref huecos = qm::getattr(p, n_huecosIso);
    Nums areas;
    // The collection is iterated twice, once for areas and once for U series. Both passes must
    // yield the same items in the same order for areas and U to pair up.
    for_each_item(huecos, [&](PyObject* h) { areas.push_back(Num::steal(qm::getattr(h, n_superficie))); });
    std::vector<USeries> us;
    for_each_item(huecos, [&](PyObject* h) {
        us.emplace_back();
        u_series(h, c[1], c[2], us.back());
    });
    return call_getHx(c, areas, us);
}

qm::Ref getCoeficientesTransferenciaCalorPorPuentesTermicos(const qm::Call& c) {
    PyObject* p = c[0];
    // A missing attribute and an empty collection both yield twelve float zeros.
    if (!qm::getattr_or_null(p, n_puentesTermicosIso)) return twelve_float_zeros();
    qm::Ref puentes = qm::getattr(p, n_puentesTermicosIso);
    if (qm::length(puentes) == 0) return twelve_float_zeros();
    Nums longitudes;
    for_each_item(puentes, [&](PyObject* b) { longitudes.push_back(Num::steal(qm::getattr(b, n_longitud))); });
    Nums fis;
    for_each_item(puentes, [&](PyObject* b) { fis.push_back(Num::steal(qm::getattr(b, n_fi))); });
    std::vector<USeries> us(fis.size());
    for (size_t k = 0; k < fis.size(); ++k) {
        us[k].internal = true;
        // A bridge's fi is constant, so it is repeated as a twelve-month series, and the bridge's
        // length takes the place of area. Example: length 4.0 and fi 0.25 give 1.0 in every month.
        us[k].nums.assign(12, fis[k]);
    }
    return call_getHx(c, longitudes, us);
}

qm::Ref getHve(const qm::Call& c) {
    std::vector<Nums> cols;
    zip_cols({c[0], c[1]}, cols);
    Nums productos;
    productos.reserve(cols[0].size());
    // Flow and factor are paired by zip, so extra entries on the longer list are dropped.
    for (size_t k = 0; k < cols[0].size(); ++k) productos.push_back(mul(cols[0][k], cols[1][k]));
    // 1211.224 is 1.204 times 1006, the air heat capacity given in the docstring. Example: flows
    // 0.1 and 0.2 with factors 1.0 and 0.5 sum to 0.2 and give 242.2448.
    return mul(Num::of_float(1211.224), sum_nums(productos)).object();
}

qm::Ref transmision_core(const qm::Call& c, PyObject* htr, PyObject* tInt, PyObject* tExt) {
    // period_t supplies the per-month multiplier; on either road only its first twelve entries are
    // used.
    qm::Ref t = period_t(c);
    // plain lists and tuples of numbers: read in place (slicing "t" to its
    // first twelve entries and zipping them would run no foreign code)
    {
        Py_ssize_t n = fast_len(t);
        if (n > 12) n = 12;
        const Py_ssize_t a = fast_len(htr), b = fast_len(tInt), d = fast_len(tExt);
        // A negative length from fast_len marks an argument that is not an exact list or tuple,
        // which sends the call to the generic road below.
        if (n >= 0 && a >= 0 && b >= 0 && d >= 0) {
            if (a < n) n = a;
            if (b < n) n = b;
            if (d < n) n = d;
            if (plain_numbers(t, n) && plain_numbers(htr, n) && plain_numbers(tInt, n) && plain_numbers(tExt, n)) {
                qm::Ref out = qm::Ref::steal(PyList_New(n));
                for (Py_ssize_t k = 0; k < n; ++k) {
                    // Each month is htr*(tInt-tExt)*t, multiplied in that order. Example: htr 100,
                    // interior 20, exterior 5 and t 2.0 give 3000.
                    const Num v = mul(mul(Num::of(fast_item(htr, k)),
                                          sub(Num::of(fast_item(tInt, k)), Num::of(fast_item(tExt, k)))),
                                      Num::of(fast_item(t, k)));
                    PyList_SET_ITEM(out.get(), k, v.object().release());
                }
                return out;
            }
        }
    }
    // On the generic road, slicing and zip may run host code. The result has the length of the
    // shortest of the four inputs, at most twelve.
    qm::Ref tiempos = qm::getslice(t, 0, 12);
    std::vector<Nums> cols;
    zip_cols({htr, tInt, tExt, tiempos}, cols);
    const size_t n = cols[0].size();
    Nums q;
    q.reserve(n);
    for (size_t k = 0; k < n; ++k) q.push_back(mul(mul(cols[0][k], sub(cols[1][k], cols[2][k])), cols[3][k]));
    return list_of(q);
}

qm::Ref getTransferenciaTotalDeCalorPorTransmision(const qm::Call& c) {
    // The three positional arguments are, in order, htr and the interior and exterior
    // temperatures.
    return transmision_core(c, c[0], c[1], c[2]);
}

qm::Ref getTransferenciaTotalDeCalorPorVentilacion(const qm::Call& c) {
    qm::Ref f = g_transmision.get(c);
    // Ventilation uses the same formula, with hVe in htr's place. If the transmission function has
    // been rebound in the module, the replacement is called instead, using its keyword names.
    if (f.get() == g_transmision.own_object()) return transmision_core(c, c[0], c[1], c[2]);
    return qm::call_kw(f, {}, {{"htr", c[0]}, {"thetaIntSet", c[1]}, {"thetaExt", c[2]}});
}

// These docstrings are attached to the Python functions registered below.
const char* const doc_getHx =
    " Cerramientos opacos \n"
    "    Suma, mes a mes, superficie por transmitancia de cada elemento (W/K)\n"
    "    y la multiplica por el factor de ajuste btrx.\n"
    "    ";
const char* const doc_cerramientos =
    " Apartado 8.3.1: Coeficientes de transferencia de calor por transmision \n"
    "    tipoCerramiento: Fachada, Cubierta, Suelo, Partici\xc3\xb3n Interior o Medianera\n"
    "    Devuelve los coeficientes mensuales en W/K.\n"
    "    ";
const char* const doc_huecos =
    " Apartado 8.3.2.1: Transmision de calor a traves de ventanas y puertas o muros cortina\n"
    "    Devuelve los coeficientes mensuales en W/K.\n"
    "    ";
const char* const doc_puentes =
    " Apartado G2.1.1: No se emplea la tabla, se cogen PT que haya en proyecto\n"
    "    Longitud (m) por transmitancia lineal (W/mK); coeficientes mensuales en W/K.\n"
    "    ";
const char* const doc_hve =
    " 9.3 Coeficientes de transferencia por ventilaci\xc3\xb3n\n"
    "    Capacidad calor\xc3\xad" "fica del aire: densidad 1.204 kg/m3 por calor espec\xc3\xad" "fico 1006 J/kgK.\n"
    "    Caudales en m3/s; devuelve W/K.\n"
    "    ";
const char* const doc_transmision =
    " Apartado 8.2:\n"
    "    Transferencia de calor total por transmisi\xc3\xb3n en cada mes, en MJ.\n"
    "    ";
const char* const doc_ventilacion =
    " 9.2 Transferencia de calor total por ventilaci\xc3\xb3n\n"
    "    Transferencia de calor total por ventilaci\xc3\xb3n en cada mes, en MJ.\n"
    "    ";

}  // namespace

void def_getCoeficientesTransferenciaCalorPorTransmisionCerramientos(qm::Init& m) {
    qm::Ref d2 = qm::new_list(), d3 = qm::new_list();
    // Each default list is created once, here at registration, and is then shared by every call
    // that omits that argument.
    m.def("getCoeficientesTransferenciaCalorPorTransmisionCerramientos", {qm::arg("p") = qm::none(),
          qm::arg("tipoCerramiento") = qm::bytes(""), qm::arg("temperaturasInteriores") = d2,
          qm::arg("temperaturasExteriores") = d3}, getCoeficientesTransferenciaCalorPorTransmisionCerramientos,
          doc_cerramientos);
}

void def_getCoeficientesTransferenciaCalorPorPuentesTermicos(qm::Init& m) {
    m.def("getCoeficientesTransferenciaCalorPorPuentesTermicos", {qm::arg("p") = qm::none()},
          getCoeficientesTransferenciaCalorPorPuentesTermicos, doc_puentes);
}

void def_getHx(qm::Init& m) {
    qm::Ref d0 = qm::new_list(), d1 = qm::new_list();
    // Registering through g_getHx.own records the function object, which call_getHx compares
    // against the current module binding.
    g_getHx.own(m.def("getHx", {qm::arg("listSuperficies") = d0, qm::arg("listUCerramientos") = d1,
                      qm::arg("btrx") = qm::real(1.0)}, getHx, doc_getHx));
}

void def_getCoeficientesTransferenciaCalorPorTransmisionHuecos(qm::Init& m) {
    qm::Ref d1 = qm::new_list(), d2 = qm::new_list();
    m.def("getCoeficientesTransferenciaCalorPorTransmisionHuecos", {qm::arg("p") = qm::none(),
          qm::arg("temperaturasInteriores") = d1, qm::arg("temperaturasExteriores") = d2},
          getCoeficientesTransferenciaCalorPorTransmisionHuecos, doc_huecos);
}

void def_getTransferenciaTotalDeCalorPorTransmision(qm::Init& m) {
    qm::Ref d0 = qm::new_list(), d1 = qm::new_list(), d2 = qm::new_list();
    // The same record is kept for the transmission function and checked by
    // getTransferenciaTotalDeCalorPorVentilacion.
    g_transmision.own(m.def("getTransferenciaTotalDeCalorPorTransmision", {qm::arg("htr") = d0,
                            qm::arg("thetaIntSet") = d1, qm::arg("thetaExt") = d2},
                            getTransferenciaTotalDeCalorPorTransmision, doc_transmision));
}

void def_getHve(qm::Init& m) {
    qm::Ref d0 = qm::new_list(), d1 = qm::new_list();
    m.def("getHve", {qm::arg("listadoCaudalesVentilacion") = d0, qm::arg("listadoFactoresAjuste") = d1}, getHve,
          doc_hve);
}

void def_getTransferenciaTotalDeCalorPorVentilacion(qm::Init& m) {
    qm::Ref d0 = qm::new_list(), d1 = qm::new_list(), d2 = qm::new_list();
    // The ventilation function takes hVe under its own keyword but passes it on as htr.
    m.def("getTransferenciaTotalDeCalorPorVentilacion", {qm::arg("hVe") = d0, qm::arg("thetaIntSet") = d1,
          qm::arg("thetaExt") = d2}, getTransferenciaTotalDeCalorPorVentilacion, doc_ventilacion);
}

}  // namespace energyneeds
