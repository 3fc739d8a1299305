// energyNeeds: solar gains of windows and opaque elements, radiation to the
// sky and internal gains.
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// These are the attribute and method names read from the building, its elements and the climate.
const qm::Name n_huecosIso("huecosIso");
const qm::Name n_cerramientosIso("cerramientosIso");
const qm::Name n_orientacion("orientacion");
const qm::Name n_area("areaCaptadoraSolarEfectiva");
const qm::Name n_radiacion("radiacionPorOrientacion");

// a[i] through the object protocol
inline qm::Ref item(PyObject* a, Py_ssize_t i) { return qm::getitem(a, i); }

// Set once by load_texts, which each def_ of a function that compares types or orientations calls
// before binding.
qm::Keep u_fachada, u_cubierta, u_suelo, u_particion, u_medianera, b_hueco, u_hueco;
// The keys of the by-type result mapped to their slot (0..4), as a dict built
// the way the function builds its own, and the order in which it yields them.
qm::Keep tipo_slots;
// tipo_order[i] is the slot of the i-th key that PyDict_Next yields from tipo_slots, so the
// by-type result gets its keys in the order the interpreter's own dict would give them.
int tipo_order[5];

// ((((FSky * Rse) * Uc) * Ac) * hlr) * deltaTSky
Num potencia_core(const Num& fsky, const Num& uc, const Num& ac) {
    // Multiplied left to right as the interpreter would: with the defaults FSky 1.0, Uc 0.9 and Ac
    // 10.0, the steps give 0.0414, 0.03726, 0.3726, 1.542564 and about 18.97 W.
    static const Num rse = Num::of_float(0.0414);
    static const Num hlr = Num::of_float(4.14);
    static const Num delta = Num::of_float(12.3);
    return mul(mul(mul(mul(mul(fsky, rse), uc), ac), hlr), delta);
}

qm::Ref potenciaPorRadiacionTermicaAlCielo(const qm::Call& c) {
    return potencia_core(Num::of(c[0]), Num::of(c[1]), Num::of(c[2])).object();
}

// potenciaPorRadiacionTermicaAlCielo(f, uc, ac) through the module global.
Num call_potencia(const qm::Call& c, double f, PyObject* uc, PyObject* ac) {
    // The global is read on every call. Only while it is still the function
    // def_potenciaPorRadiacionTermicaAlCielo bound is the product computed in place; otherwise the
    // replacement is called with f as a float.
    qm::Ref fn = g_potencia.get(c);
    if (fn.get() == g_potencia.own_object())
        return potencia_core(Num::of_float(f), Num::of(uc), Num::of(ac));
    qm::Ref fo = qm::real(f);
    return Num::steal(qm::call(fn, {fo.get(), uc, ac}));
}

qm::Ref radiacion(PyObject* clima, PyObject* orientacion) {
    static const qm::Name n_kw("orientacionTRD5");
    qm::Ref meth = qm::getattr(clima, n_radiacion);
    // orientacion is passed under the keyword orientacionTRD5.
    return call_host_kw(meth, n_kw, orientacion);
}

// tipo == "Hueco" (a byte literal) as the interpreter compares them.
bool es_hueco(PyObject* tipo) {
    // Exact bytes are compared bytewise. Exact unicode is compared with u"Hueco" directly only
    // under an ASCII default encoding, where the interpreter's mixed comparison would decode
    // b"Hueco" to that same text; anything else runs the full == against the bytes.
    if (PyString_CheckExact(tipo)) return qm::bytes_eq(tipo, "Hueco");
    if (PyUnicode_CheckExact(tipo) && ascii_default_encoding()) return ueq(tipo, u_hueco);
    return qm::eq(tipo, b_hueco);
}

// acc = [x + y for x, y in zip(acc, g)] (in place: acc is ours alone)
void accumulate(Nums& acc, const Nums& g) {
    // Like zip, the shorter side wins: twelve sums and a ten-value g leave acc with ten entries,
    // and no later element can lengthen it again.
    const size_t n = acc.size() < g.size() ? acc.size() : g.size();
    for (size_t k = 0; k < n; ++k) acc[k] = add(acc[k], g[k]);
    acc.resize(n);
}

// [g * t for g, t in zip(acc, tiempos)]
qm::Ref times_t(const Nums& acc, PyObject* tiempos) {
    // The product stops at the shorter of acc and tiempos.
    std::vector<Nums> cols;
    zip_cols({acc, tiempos}, cols);
    Nums r;
    r.reserve(cols[0].size());
    for (size_t k = 0; k < cols[0].size(); ++k) r.push_back(mul(cols[0][k], cols[1][k]));
    return list_of(r);
}

qm::Ref getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(const qm::Call& c) {
    PyObject* p = c[0];
    PyObject* clima = c[1];
    // Without huecosIso the result is twelve integer zeros, and the climate is never read.
    if (!qm::getattr_or_null(p, n_huecosIso)) return list_repeat(Num::of_int(0), 12);
    qm::Ref huecos = qm::getattr(p, n_huecosIso);
    static const Num fshobk = Num::of_float(1.0);
    Nums ganancias(12, Num::of_float(0.0));
    std::vector<qm::Ref> areas;
    // Every element's area method runs, in list order, before any radiation is requested.
    for_each_item(huecos, [&](PyObject* h) { areas.push_back(call_host_method(h, n_area)); });
    std::vector<Nums> cols;
    Nums g;
    for (const qm::Ref& a : areas) {
        // Positions of the area result here are 0 monthly areas, 1 orientation, 2 type, 3 Uc and 4
        // surface, which is taken as float.
        qm::Ref listadoAreas = item(a, 0);
        qm::Ref orientacion = item(a, 1);
        qm::Ref tipo = item(a, 2);
        qm::Ref uc = item(a, 3);
        // FSky is 0.5 for type Hueco and 1.0 for any other type.
        const double forma = es_hueco(tipo) ? 0.5 : 1.0;
        qm::Ref superficie = qm::to_float(item(a, 4));
        // One loss value per element, subtracted from each month's gain.
        Num perdidas = call_potencia(c, forma, uc, superficie);
        qm::Ref rad = radiacion(clima, orientacion);
        g.clear();
        const Py_ssize_t na = fast_len(listadoAreas), nr = fast_len(rad);
        // n is the shorter length, as zip would give.
        const Py_ssize_t n = na < nr ? na : nr;
        if (na >= 0 && nr >= 0 && !perdidas.is_obj() && plain_numbers(listadoAreas, n) && plain_numbers(rad, n)) {
            // no foreign code can run: read both series in place
            g.reserve(static_cast<size_t>(n));
            for (Py_ssize_t k = 0; k < n; ++k)
                g.push_back(sub(mul(mul(fshobk, Num::of(fast_item(listadoAreas, k))), Num::of(fast_item(rad, k))),
                                perdidas));
        } else {
            // Otherwise both series are iterated through the interpreter's protocol, which may run
            // their own code.
            zip_cols({listadoAreas, rad}, cols);
            g.reserve(cols[0].size());
            for (size_t k = 0; k < cols[0].size(); ++k)
                g.push_back(sub(mul(mul(fshobk, cols[0][k]), cols[1][k]), perdidas));
        }
        accumulate(ganancias, g);
    }
    // ganancias has at most twelve entries, so the result has no more.
    qm::Ref t = period_t(c);
    return times_t(ganancias, t);
}

qm::Ref internas(const qm::Call& c) {
    PyObject* x = c[0];
    bool vacia;
    // An exact list is tested by size. Any other value is compared with == against a new empty
    // list, so its own comparison decides.
    if (PyList_CheckExact(x)) {
        vacia = PyList_GET_SIZE(x) == 0;
    } else {
        qm::Ref empty = qm::new_list();
        vacia = qm::eq(x, empty);
    }
    // Empty input gives twelve 0.0 values without reading the periods.
    if (vacia) return list_repeat(Num::of_float(0.0), 12);
    qm::Ref t = period_t(c);
    {
        const Py_ssize_t a = fast_len(x), b = fast_len(t);
        const Py_ssize_t n = a < b ? a : b;
        // Works in place only when both lengths are known and every item up to n is a plain
        // number; the result is as long as the shorter series.
        if (a >= 0 && b >= 0 && plain_numbers(x, n) && plain_numbers(t, n)) {
            qm::Ref out = qm::Ref::steal(PyList_New(n));
            for (Py_ssize_t k = 0; k < n; ++k)
                PyList_SET_ITEM(out.get(), k,
                                mul(Num::of(fast_item(x, k)), Num::of(fast_item(t, k))).object().release());
            return out;
        }
    }
    std::vector<Nums> cols;
    zip_cols({x, t}, cols);
    Nums r;
    r.reserve(cols[0].size());
    for (size_t k = 0; k < cols[0].size(); ++k) r.push_back(mul(cols[0][k], cols[1][k]));
    return list_of(r);
}

qm::Ref getAreaSolarEfectivaElementoOpaco(const qm::Call& c) {
    // Computes ((absortividadSolar * rSe) * Uc) * Ac; the defaults give 0.6 x 0.0414 = 0.02484,
    // then 0.02484, then 0.2484.
    return mul(mul(mul(Num::of(c[0]), Num::of(c[1])), Num::of(c[2])), Num::of(c[3])).object();
}

// The type of an opaque element from position 1 of its collecting-area
// result: 1 roof, 0 facade (any other text), -1 skipped.
int tipo_opaco(PyObject* orientacion) {
    // Roof is checked first; floors, party walls and interior partitions are skipped.
    if (ueq(orientacion, u_cubierta)) return 1;
    if (ueq(orientacion, u_suelo) || ueq(orientacion, u_medianera) || ueq(orientacion, u_particion)) return -1;
    return 0;
}

// One element's monthly gains: [(1.0 * areaC) * i - perdidas for i in rad]
void ganancia_opaco(PyObject* areaC, PyObject* rad, const Num& perdidas, Nums& g) {
    static const Num fshobk = Num::of_float(1.0);
    const Num a = Num::of(areaC);
    g.clear();
    const Py_ssize_t n = fast_len(rad);
    // The fast path needs areaC and perdidas as plain numbers; for example, areaC 2, rad [100, 50]
    // and perdidas 10 give [190, 90].
    if (n >= 0 && !a.is_obj() && !perdidas.is_obj() && plain_numbers(rad, n)) {
        // no foreign code can run: read the series in place
        g.reserve(static_cast<size_t>(n));
        for (Py_ssize_t k = 0; k < n; ++k) g.push_back(sub(mul(mul(fshobk, a), Num::of(fast_item(rad, k))), perdidas));
        return;
    }
    // Any other rad is walked item by item through its iterator.
    for_each_item(rad, [&](PyObject* i) { g.push_back(sub(mul(mul(fshobk, a), Num::of(i)), perdidas)); });
}

qm::Ref getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(const qm::Call& c) {
    PyObject* p = c[0];
    PyObject* clima = c[1];
    Nums ganancias(12, Num::of_float(0.0));
    std::vector<qm::Ref> areas;
    qm::Ref todos = qm::getattr(p, n_cerramientosIso);
    for_each_item(todos, [&](PyObject* e) {
        qm::Ref o = qm::getattr(e, n_orientacion);
        // Floors are dropped before their area method is called; party walls and partitions are
        // called and then skipped by tipo_opaco.
        if (une(o, u_suelo)) areas.push_back(call_host_method(e, n_area));
    });
    Nums g;
    for (const qm::Ref& a : areas) {
        // Here the surface is at position 2 and Uc at 3, unlike the glazing tuple.
        qm::Ref areaC = item(a, 0);
        qm::Ref orientacion = item(a, 1);
        qm::Ref superficie = item(a, 2);
        qm::Ref uc = item(a, 3);
        const int tipo = tipo_opaco(orientacion);
        if (tipo < 0) continue;
        // FSky is 1.0 for roofs and 0.5 for every other kept element.
        Num perdidas = call_potencia(c, tipo == 1 ? 1.0 : 0.5, uc, superficie);
        qm::Ref rad = radiacion(clima, orientacion);
        ganancia_opaco(areaC, rad, perdidas, g);
        accumulate(ganancias, g);
    }
    qm::Ref t = period_t(c);
    return times_t(ganancias, t);
}

qm::Ref getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(const qm::Call& c) {
    PyObject* p = c[0];
    PyObject* clima = c[1];
    Nums slots[5];
    for (auto& s : slots) s.assign(12, Num::of_float(0.0));
    std::vector<qm::Ref> areas;
    qm::Ref todos = qm::getattr(p, n_cerramientosIso);
    // Unlike the total, every element's area method is called, floors included; tipo_opaco skips
    // them afterwards.
    for_each_item(todos, [&](PyObject* e) { areas.push_back(call_host_method(e, n_area)); });
    PyObject* keys[5] = {u_fachada, u_cubierta, u_suelo, u_particion, u_medianera};
    // The entries are kept in `slots` while every key is a plain text (its
    // lookups run no foreign code).  A roof whose text is some other object is
    // looked up, and then stored, by that object itself: from then on the
    // entries live in a real dictionary `aux`, read and written by key as
    // aux[key] = [x + y for x, y in zip(aux[key], g)].
    qm::Ref aux;
    Nums g;
    std::vector<Nums> cols;
    for (const qm::Ref& a : areas) {
        qm::Ref areaC = item(a, 0);
        qm::Ref orientacion = item(a, 1);
        qm::Ref superficie = item(a, 2);
        qm::Ref uc = item(a, 3);
        const int tipo = tipo_opaco(orientacion);
        if (tipo < 0) continue;
        Num perdidas = call_potencia(c, tipo == 1 ? 1.0 : 0.5, uc, superficie);
        qm::Ref rad = radiacion(clima, orientacion);
        ganancia_opaco(areaC, rad, perdidas, g);
        // Roofs are keyed by their own orientation object, facades by the module's Fachada text.
        PyObject* key = tipo == 1 ? orientacion.get() : u_fachada.get();
        if (!aux && (PyUnicode_CheckExact(key) || PyString_CheckExact(key))) {
            // the roof entry is looked up with the element's own text as key
            long slot = 0;
            if (tipo == 1) slot = qm::as_long(qm::getitem(tipo_slots.get(), key));
            accumulate(slots[slot], g);
            continue;
        }
        // The first non-text key moves all five slots into aux as lists, in slot order. After that
        // every element, text keys included, goes through aux.
        if (!aux) {
            aux = qm::new_dict();
            for (int k = 0; k < 5; ++k) qm::set_item(aux, keys[k], list_of(slots[k]));
        }
        // aux[key] is read, summed with g under zip truncation, and written back, so the key's own
        // hash and equality decide which entry grows.
        qm::Ref cur = qm::getitem(aux.get(), key);
        zip_cols({cur, g}, cols);
        Nums sums;
        sums.reserve(cols[0].size());
        for (size_t k = 0; k < cols[0].size(); ++k) sums.push_back(add(cols[0][k], cols[1][k]));
        qm::Ref updated = list_of(sums);
        qm::check(PyObject_SetItem(aux.get(), key, updated.get()));
    }
    qm::Ref t = period_t(c);
    qm::Ref out = qm::new_dict();
    // All five keys appear, in tipo_order, even when no element fell into a slot; that slot's
    // twelve zeros are still multiplied by t.
    if (!aux) {
        for (int k : tipo_order) qm::set_item(out, keys[k], times_t(slots[k], t));
        return out;
    }
    // for key in aux: out[key] = [g * t for g, t in zip(aux[key], tiempos)]
    qm::Ref claves = qm::Ref::steal(PyDict_Keys(aux.get()));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(claves.get()); ++i) {
        PyObject* key = PyList_GET_ITEM(claves.get(), i);
        qm::Ref cur = qm::getitem(aux.get(), key);
        zip_cols({cur, t}, cols);
        Nums r;
        r.reserve(cols[0].size());
        for (size_t k = 0; k < cols[0].size(); ++k) r.push_back(mul(cols[0][k], cols[1][k]));
        qm::Ref valor = list_of(r);
        qm::check(PyObject_SetItem(out.get(), key, valor.get()));
    }
    return out;
}

const char* const doc_potencia =
    " \n"
    "    Apartado 6.6.8.3. Thermal Radiation to the sky (ISO 52016 - pag. 118)\n"
    "    Adaptado para obtener la potencia perdida en W.\n"
    "    FSky: factor de forma al cielo (0.5 fachadas, 1.0 cubiertas)\n"
    "    Uc: transmitancia t\xc3\xa9rmica del elemento\n"
    "    Ac: superficie del elemento\n"
    "    ";
const char* const doc_acristalados =
    " 11.3.2 El flujo de calor por ganancias solares acristaladas ...\n"
    "    Ganancia solar mensual de huecos y lucernarios menos su radiaci\xc3\xb3n al cielo, en MJ.\n"
    "    ";
// The literal is split after \xad because a hex escape takes every hex digit that follows, and the
// next letter, a, is one.
const char* const doc_iluminacion =
    " Devuelve la energ\xc3\xad" "a media mensual aportada por los equipos\n"
    "    potenciaMediaMensual: potencia media de cada mes en W; devuelve MJ.\n"
    "    ";
const char* const doc_ocupacion =
    " Devuelve la energ\xc3\xad" "a media mensual aportada por la ocupaci\xc3\xb3n\n"
    "    potenciaMediaMensual: potencia media de cada mes en W; devuelve MJ.\n"
    "    ";
const char* const doc_area = " Apartado 11.3.4\n    ";
const char* const doc_opacos = " 11.3.4 El flujo de calor por ganancias solares por opacos ...\n    ";
const char* const doc_por_tipo =
    " 11.3.4 El flujo de calor por ganancias solares por opacos. \n"
    "    Devuelve un diccionario diviendiendo por tipo de elemento.\n"
    "    Se utiliza para el complemento de TRD5\n"
    "    ";

void load_texts() {
    // tipo_slots is assigned last, so load_texts runs fully only once even though three def_
    // functions call it, and a failure partway leaves it empty for a retry.
    if (tipo_slots) return;
    u_fachada = qm::text("Fachada");
    u_cubierta = qm::text("Cubierta");
    u_suelo = qm::text("Suelo");
    u_particion = qm::text("Partici\xc3\xb3n Interior");
    u_medianera = qm::text("Medianera");
    b_hueco = qm::bytes("Hueco");
    u_hueco = qm::text("Hueco");
    qm::Ref d = qm::new_dict();
    PyObject* keys[5] = {u_fachada, u_cubierta, u_suelo, u_particion, u_medianera};
    // Slot k matches keys[k] here and in the by-type function's keys array.
    for (int k = 0; k < 5; ++k) qm::set_item(d, keys[k], qm::integer(k));
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    int i = 0;
    while (PyDict_Next(d, &pos, &key, &value)) tipo_order[i++] = static_cast<int>(PyInt_AS_LONG(value));
    tipo_slots = d;
}

}  // namespace

void def_getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados(qm::Init& m) {
    load_texts();
    m.def("getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados", {qm::arg("p") = qm::none(),
          qm::arg("clima") = qm::none()}, getTransferenciaDeCalorPorGananciasSolaresElementosAcristalados,
          doc_acristalados);
}

void def_getAreaSolarEfectivaElementoOpaco(qm::Init& m) {
    m.def("getAreaSolarEfectivaElementoOpaco", {qm::arg("absortividadSolar") = qm::real(0.6),
          qm::arg("rSe") = qm::real(0.0414), qm::arg("Uc") = qm::real(1.0), qm::arg("Ac") = qm::integer(10)},
          getAreaSolarEfectivaElementoOpaco, doc_area);
}

void def_getTransferenciaDeCalorPorGananciasSolaresElementosOpacos(qm::Init& m) {
    load_texts();
    m.def("getTransferenciaDeCalorPorGananciasSolaresElementosOpacos", {qm::arg("p") = qm::none(),
          qm::arg("clima") = qm::none()}, getTransferenciaDeCalorPorGananciasSolaresElementosOpacos, doc_opacos);
}

void def_getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos(qm::Init& m) {
    load_texts();
    m.def("getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos", {qm::arg("p") = qm::none(),
          qm::arg("clima") = qm::none()}, getTransferenciaDeCalorPorGananciasSolaresPorTipoElementosOpacos,
          doc_por_tipo);
}

void def_getTransferenciaDeCalorPorOcupacionSensible(qm::Init& m) {
    // Each function gets a new empty list as its default. Both functions share internas, which
    // reads the list but never changes it.
    qm::Ref d0 = qm::new_list();
    m.def("getTransferenciaDeCalorPorOcupacionSensible", {qm::arg("potenciaMediaMensual") = d0}, internas,
          doc_ocupacion);
}

void def_getTransferenciaDeCalorPorIluminacion(qm::Init& m) {
    qm::Ref d0 = qm::new_list();
    m.def("getTransferenciaDeCalorPorIluminacion", {qm::arg("potenciaMediaMensual") = d0}, internas,
          doc_iluminacion);
}

void def_potenciaPorRadiacionTermicaAlCielo(qm::Init& m) {
    // own keeps the bound object so call_potencia can tell whether the module's global has been
    // replaced.
    g_potencia.own(m.def("potenciaPorRadiacionTermicaAlCielo", {qm::arg("FSky") = qm::real(1.0),
                         qm::arg("Uc") = qm::real(0.9), qm::arg("Ac") = qm::real(10.0)},
                         potenciaPorRadiacionTermicaAlCielo, doc_potencia));
}

}  // namespace energyneeds
