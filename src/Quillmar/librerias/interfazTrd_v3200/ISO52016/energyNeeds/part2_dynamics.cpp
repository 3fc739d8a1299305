// energyNeeds: internal heat capacity, time constant, numerical parameters,
// heat-balance ratios and utilisation factors (monthly method, EN 13790
// clause 12.2.1).
//
// Everything is the interpreter's arithmetic on the objects given; the
// operands of each expression are evaluated left to right, one statement at
// a time, so that the first error raised is the one the interpreter raises.
// Plain floats and ints take C shortcuts that give the same bits.
#include "defs.h"
#include "series.h"

#include <cerrno>
#include <cmath>

namespace energyneeds {

namespace {

// Constants shared by the functions of this file (created on first use).
PyObject* k_float(double v, qm::Keep& slot) {
    if (!slot) slot = qm::real(v);
    return slot.get();
}
PyObject* k_int(long v, qm::Keep& slot) {
    if (!slot) slot = qm::integer(v);
    return slot.get();
}
qm::Keep s_zero_f, s_one_f, s_zero_i, s_one_i, s_15f, s_3600, s_8760;
PyObject* zero_f() { return k_float(0.0, s_zero_f); }
PyObject* one_f() { return k_float(1.0, s_one_f); }
PyObject* zero_i() { return k_int(0, s_zero_i); }
PyObject* one_i() { return k_int(1, s_one_i); }

[[noreturn]] void unbound(const char* local) {
    qm::raise_format(PyExc_UnboundLocalError, "local variable '%s' referenced before assignment", local);
}

// ------------------------------------------------------------ heat capacity

const char* const kClassNames[5] = {"Muy ligero", "Ligero", "Medio", "Pesado", "Muy pesado"};
const double kClassValues[5] = {80000.0, 110000.0, 165000.0, 260000.0, 370000.0};

// The class named by a plain byte or unicode text, without the dictionary:
// comparing such a text with the keys runs no foreign code.  -1 for no class,
// -2 when the text needs the dictionary road.
int class_of_text(PyObject* clase) {
    if (PyString_CheckExact(clase)) {
        for (int i = 0; i < 5; ++i)
            if (qm::bytes_eq(clase, kClassNames[i])) return i;
        return -1;
    }
    if (PyUnicode_CheckExact(clase)) {
        for (int i = 0; i < 5; ++i)
            if (qm::text_eq(clase, kClassNames[i])) return i;
        return -1;
    }
    return -2;
}

qm::Ref capacidad(const qm::Call& c) {
    PyObject* superficie = c[0];
    const int known = class_of_text(c[1]);
    if (known != -2) {
        const double v = kClassValues[known < 0 ? 2 : known];
        if (PyFloat_CheckExact(superficie)) return qm::real(PyFloat_AS_DOUBLE(superficie) * v);
        qm::Ref constante = qm::real(v);
        return qm::mul(superficie, constante);
    }
    qm::Ref clase = qm::Ref::borrow(c[1]);
    // The class table is a new dictionary at every call; membership is asked
    // of the list of its keys, then the value is read by key.
    qm::Ref d = qm::new_dict();
    for (int i = 0; i < 5; ++i) qm::set_item(d, kClassNames[i], qm::real(kClassValues[i]));
    qm::Ref keys = qm::Ref::steal(PyDict_Keys(d));
    if (!qm::check(PySequence_Contains(keys, clase))) clase = qm::bytes("Medio");
    qm::Ref constante = qm::getitem(d, clase.get());
    return qm::mul(superficie, constante);
}

// ------------------------------------------------------------ time constant

qm::Ref constante_tiempo(const qm::Call& c) {
    PyObject* cm = c[0];
    // zip(hTradj, hVeadj) first: a non-iterable argument fails before any month.
    Rows rows;
    zip_rows({c[1], c[2]}, rows);
    qm::Ref tau = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    PyObject* k3600 = k_int(3600, s_3600);
    const bool cm_float = PyFloat_CheckExact(cm);
    for (size_t j = 0; j < rows.size(); ++j) {
        PyObject* hT = rows.at(j, 0);
        PyObject* hV = rows.at(j, 1);
        if (cm_float && PyFloat_CheckExact(hT) && PyFloat_CheckExact(hV)) {
            const double s = PyFloat_AS_DOUBLE(hT) + PyFloat_AS_DOUBLE(hV);
            if (s != 0.0 || s != s) {
                qm::list_set(tau, static_cast<Py_ssize_t>(j), qm::real((PyFloat_AS_DOUBLE(cm) / 3600.0) / s));
            } else {
                qm::list_set(tau, static_cast<Py_ssize_t>(j), qm::Ref::borrow(k_int(8760, s_8760)));
            }
            continue;
        }
        qm::Ref s = qm::add(hT, hV);
        if (qm::truth(s)) {
            qm::Ref q = qm::div(cm, k3600);
            qm::Ref s2 = qm::add(hT, hV);
            qm::list_set(tau, static_cast<Py_ssize_t>(j), qm::div(q, s2));
        } else {
            qm::list_set(tau, static_cast<Py_ssize_t>(j), qm::Ref::borrow(k_int(8760, s_8760)));
        }
    }
    return tau;
}

// ------------------------------------------------------------ numerical parameters

qm::Ref alfa(const qm::Call& c) {
    PyObject* k15 = k_float(15.0, s_15f);
    {
        // an exact list or tuple of exact floats and ints: the result list is
        // made at its size first (the only allocation that can run a
        // collection), then the items are read as the list then stands
        PyObject** items;
        Py_ssize_t n;
        if (fast_items(c[0], items, n) && plain_numbers(c[0], n)) {
            qm::Ref out = qm::new_list(n);
            if (fast_len(c[0]) == n && plain_numbers(c[0], n)) {
                fast_items(c[0], items, n);
                for (Py_ssize_t i = 0; i < n; ++i) {
                    PyObject* cT = items[i];
                    const double d = PyFloat_CheckExact(cT) ? PyFloat_AS_DOUBLE(cT)
                                                            : static_cast<double>(PyInt_AS_LONG(cT));
                    PyList_SET_ITEM(out.get(), i, qm::real(1.0 + d / 15.0).release());
                }
                return out;
            }
        }
    }
    qm::Ref out = qm::new_list();
    for_each_item(c[0], [&](PyObject* cT) {
        if (PyFloat_CheckExact(cT)) {
            qm::append(out, qm::real(1.0 + PyFloat_AS_DOUBLE(cT) / 15.0));
        } else if (PyInt_CheckExact(cT)) {
            qm::append(out, qm::real(1.0 + static_cast<double>(PyInt_AS_LONG(cT)) / 15.0));
        } else {
            qm::Ref q = qm::div(cT, k15);
            qm::append(out, qm::add(one_f(), q));
        }
    });
    return out;
}

// ------------------------------------------------------------ heat-balance ratio

qm::Ref gamma(const qm::Call& c) {
    PyObject* gains = c[0];
    PyObject* transfer = c[1];
    if (PyFloat_CheckExact(gains) && PyFloat_CheckExact(transfer)) {
        const double t = PyFloat_AS_DOUBLE(transfer);
        if (t > 0.0) return qm::real(PyFloat_AS_DOUBLE(gains) / t);  // t > 0: never a zero divisor
        return qm::Ref::borrow(zero_i());
    }
    if (qm::gt(transfer, zero_i())) return qm::div(gains, transfer);
    return qm::Ref::borrow(zero_i());
}

// ------------------------------------------------------------ utilisation factors

// A positive finite ratio other than 1 and a finite exponent, both plain
// floats: the powers are then the float type's own (float_power), and only a
// power that raises or a zero denominator needs the object road (for its
// error).
bool plain_power_case(PyObject* g, PyObject* a, double& gd, double& ad) {
    if (!PyFloat_CheckExact(g) || !PyFloat_CheckExact(a)) return false;
    gd = PyFloat_AS_DOUBLE(g);
    ad = PyFloat_AS_DOUBLE(a);
    return gd > 0.0 && gd != 1.0 && std::isfinite(gd) && std::isfinite(ad);
}

qm::Ref utilizacion_calefaccion(const qm::Call& c) {
    PyObject* g = c[0];
    PyObject* a = c[1];
    double gd, ad;
    if (plain_power_case(g, a, gd, ad)) {
        double p1, p2;
        if (float_power(g, a, p1) && float_power(gd, ad + 1.0, p2) && 1.0 - p2 != 0.0)
            return qm::real((1.0 - p1) / (1.0 - p2));
    }
    if (qm::ge(g, zero_f()) && qm::ne(g, one_f())) {
        qm::Ref p1 = qm::power(g, a);
        qm::Ref num = qm::sub(one_f(), p1);
        qm::Ref a1 = qm::add(a, one_i());
        qm::Ref p2 = qm::power(g, a1);
        qm::Ref den = qm::sub(one_f(), p2);
        return qm::div(num, den);
    }
    if (qm::eq(g, one_f())) {
        qm::Ref den = qm::add(a, one_f());
        return qm::div(a, den);
    }
    if (qm::lt(g, zero_f())) return qm::div(one_f(), g);
    unbound("netaHgn");
}

qm::Ref utilizacion_refrigeracion(const qm::Call& c) {
    PyObject* g = c[0];
    PyObject* a = c[1];
    double gd, ad;
    if (plain_power_case(g, a, gd, ad)) {
        double p1, p2;
        if (float_power(gd, -ad, p1) && float_power(gd, -(ad + 1.0), p2) && 1.0 - p2 != 0.0)
            return qm::real((1.0 - p1) / (1.0 - p2));
    }
    if (qm::gt(g, zero_f()) && qm::ne(g, one_f())) {
        qm::Ref na = qm::neg(a);
        qm::Ref p1 = qm::power(g, na);
        qm::Ref num = qm::sub(one_f(), p1);
        qm::Ref a1 = qm::add(a, one_i());
        qm::Ref na1 = qm::neg(a1);
        qm::Ref p2 = qm::power(g, na1);
        qm::Ref den = qm::sub(one_f(), p2);
        return qm::div(num, den);
    }
    if (qm::eq(g, one_f())) {
        qm::Ref den = qm::add(a, one_f());
        return qm::div(a, den);
    }
    if (qm::le(g, zero_f())) return qm::Ref::borrow(one_f());
    unbound("netaCls");
}

const char* const kDocCapacidad =
    " Valores por defecto para par\xc3\xa1metros din\xc3\xa1micos\n"
    "        Tabla 12. Capacidad calor\xc3\xad"
    "fica interna por m\xc2\xb2 de superficie \xc3\xbatil (J/K\xc2\xb7m\xc2\xb2)\n"
    "        seg\xc3\xban la clase: Muy ligero, Ligero, Medio, Pesado, Muy pesado\n"
    "    ";
const char* const kDocConstante =
    " Apartado 12.2.1.3\n"
    "        Constante de tiempo del edificio (h) a partir de la capacidad calor\xc3\xad"
    "fica interna\n"
    "        Cm (J/K) y de los coeficientes mensuales Htr,adj y Hve,adj (W/K)\n"
    "    ";
const char* const kDocAlfaH =
    " alfaH es un par\xc3\xa1metro adimensional que depende de la constante de tiempo\n"
    "        (ecuaci\xc3\xb3n 56)\n"
    "    ";
const char* const kDocAlfaC =
    " alfaC es un par\xc3\xa1metro adimensional que depende de la constante de tiempo\n"
    "        (ecuaci\xc3\xb3n 61)\n"
    "    ";
const char* const kDocGammaH =
    " Es la relaci\xc3\xb3n del balance calor\xc3\xad"
    "fico adimensional para el modo calefacci\xc3\xb3n\n"
    "        qHgn: ganancias totales de calor (solares e internas) en MJ\n"
    "        qHht: transferencia total de calor (transmisi\xc3\xb3n y ventilaci\xc3\xb3n) en MJ\n"
    "    ";
const char* const kDocGammaC =
    " Es la relaci\xc3\xb3n del balance calor\xc3\xad"
    "fico adimensional para el modo refrigeraci\xc3\xb3n\n"
    "        qCgn: ganancias totales de calor (solares e internas) en MJ\n"
    "        qCht: transferencia total de calor (transmisi\xc3\xb3n y ventilaci\xc3\xb3n) en MJ\n"
    "    ";
const char* const kDocUtilH =
    " EN13790 apartado 12.2.1.1\n"
    "        Factor de utilizaci\xc3\xb3n de las ganancias para calefacci\xc3\xb3n\n"
    "    ";
const char* const kDocUtilC =
    " EN13790 apartado 12.2.1.2\n"
    "        Factor de utilizaci\xc3\xb3n de las p\xc3\xa9rdidas para refrigeraci\xc3\xb3n\n"
    "    ";

}  // namespace

void def_factorUtilizacionGanaciasCalefaccion(qm::Init& m) {
    m.def("factorUtilizacionGanaciasCalefaccion", {qm::arg("gammaH") = qm::real(1.0),
          qm::arg("alfaH") = qm::real(1.0)}, utilizacion_calefaccion, kDocUtilH);
}

void def_factorUtilizacionGanaciasRefrigeracion(qm::Init& m) {
    m.def("factorUtilizacionGanaciasRefrigeracion", {qm::arg("gammaC") = qm::real(1.0),
          qm::arg("alfaC") = qm::real(1.0)}, utilizacion_refrigeracion, kDocUtilC);
}

void def_getAlfaH(qm::Init& m) {
    qm::Ref d0 = qm::new_list();
    m.def("getAlfaH", {qm::arg("constanteDeTiempo") = d0}, alfa, kDocAlfaH);
}

void def_getAlfaC(qm::Init& m) {
    qm::Ref d0 = qm::new_list();
    m.def("getAlfaC", {qm::arg("constanteDeTiempo") = d0}, alfa, kDocAlfaC);
}

void def_getGammaHCalefaccion(qm::Init& m) { m.def("getGammaHCalefaccion", {"qHgn", "qHht"}, gamma, kDocGammaH); }

void def_getGammaCRefrigeracion(qm::Init& m) {
    m.def("getGammaCRefrigeracion", {"qCgn", "qCht"}, gamma, kDocGammaC);
}

void def_getConstanteTiempoEdificio(qm::Init& m) {
    qm::Ref d1 = qm::new_list();
    qm::Ref d2 = qm::new_list();
    m.def("getConstanteTiempoEdificio", {qm::arg("cm") = qm::real(0.0), qm::arg("hTradj") = d1,
          qm::arg("hVeadj") = d2}, constante_tiempo, kDocConstante);
}

void def_getCapacidadCalorificaInterna(qm::Init& m) {
    m.def("getCapacidadCalorificaInterna", {qm::arg("superficie") = qm::real(100.0),
          qm::arg("clase") = qm::bytes("Medio")}, capacidad, kDocCapacidad);
}

}  // namespace energyneeds
