// energyNeeds: the chain of heating with a reduced set-point (ISO 52016-1,
// equations 142 to 150), month by month.
//
// Each function walks its series together (the builtin zip: the result is as
// long as the shortest) and applies the interpreter's arithmetic to the
// objects given, one operation at a time and left to right.  Three places
// convert differently and must stay as they are: the set-point reduction is
// a true quotient, the other quotients are the classic division (int / int
// floors), and the reduction factor converts the hours to a plain double.
//
// The first four also have a plain road (series.h): rows of plain values are
// computed with Num arithmetic (the interpreter's operators on C values),
// `ln` and `exp` are the math module's own functions called directly while
// the module globals still hold them, and the results are built at the end.
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// Shared integer and float constants for the object roads, filled by constants() before first use.
qm::Keep s_zero_i, s_one_i, s_minus1_i, s_zero_f, s_one_f;

// s_one_f is filled last, so once it is set, all five slots are set.
void constants() {
    if (s_one_f) return;
    s_zero_i = qm::integer(0);
    s_one_i = qm::integer(1);
    s_minus1_i = qm::integer(-1);
    s_zero_f = qm::real(0.0);
    s_one_f = qm::real(1.0);
}

// Num forms of 1 and -1 for the plain road. They keep the integer kind, so mixing with a row's
// ints follows the interpreter's rules.
const Num kOne = Num::of_int(1), kMinusOne = Num::of_int(-1);

// A new list of n results: plain values, or (where `keep` names a column) the
// row's own object of that column.
struct Result {
    // Used by build only when keep is negative.
    Num value;
    // A column index here makes build borrow that column's object from row j instead of building a
    // new one from value.
    int keep = -1;
};
// One output item per Result, in row order. r must not be longer than rows wherever keep is set.
qm::Ref build(const std::vector<Result>& r, const Rows& rows) {
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(r.size()));
    for (size_t j = 0; j < r.size(); ++j) {
        qm::Ref v = r[j].keep >= 0 ? qm::Ref::borrow(rows.at(j, static_cast<size_t>(r[j].keep))) : r[j].value.object();
        qm::list_set(out, static_cast<Py_ssize_t>(j), v);
    }
    return out;
}

// Row j, column k, wrapped as a Num for the plain arithmetic.
Num at(const Rows& rows, size_t j, size_t k) { return Num::of(rows.at(j, k)); }

// Twelve references to one new float, returned when the period t is not positive, whatever the
// lengths of the series.
qm::Ref twelve(double v) {
    qm::Ref x = qm::real(v);
    qm::Ref out = qm::new_list(12);
    for (Py_ssize_t i = 0; i < 12; ++i) qm::list_set(out, i, x);
    return out;
}

// ------------------------------------------------------------ (144)
qm::Ref consigna_reducida(const qm::Call& c) {
    constants();
    Rows rows;
    std::vector<Result> r;
    // The plain road is used only if every row loads as plain values and the computation finishes.
    // A thrown ObjectRoad abandons it and the object road below computes every row again.
    if (load_rows({c[0], c[1], c[2]}, rows) && compute([&] {
            r.resize(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) {
                const Num tC = at(rows, j, 0), tR = at(rows, j, 1), tE = at(rows, j, 2);
                if (dv(tC) <= dv(tE)) {
                    r[j].value = Num::of_float(dv(tR) <= dv(tE) ? 0.0 : 1.0);
                } else {
                    // true quotient: ints are exact doubles here
                    const double num = dv(sub(tR, tE)), den = dv(sub(tC, tE));
                    // A zero denominator is left to the object road's true division.
                    if (den == 0.0) throw ObjectRoad();
                    r[j].value = Num::of_float(num / den);
                }
            }
        }))
        return build(r, rows);
    // The rows are zipped again only when loading left none. Otherwise the loaded rows are reused
    // as they stand.
    if (!rows.size()) zip_rows({c[0], c[1], c[2]}, rows);
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        PyObject* tC = rows.at(j, 0);
        PyObject* tR = rows.at(j, 1);
        PyObject* tE = rows.at(j, 2);
        qm::Ref d;
        if (qm::le(tC, tE)) {
            d = qm::real(1.0);
            if (qm::le(tR, tE)) d = qm::real(0.0);
        } else {
            qm::Ref num = qm::sub(tR, tE);
            qm::Ref den = qm::sub(tC, tE);
            // Example with the defaults 20, 10, 0: (10 - 0) / (20 - 0) = 0.5 for each month.
            d = qm::truediv(num, den);
        }
        qm::list_set(out, static_cast<Py_ssize_t>(j), d);
    }
    return out;
}

// ------------------------------------------------------------ (145), (146)
qm::Ref libre_oscilacion(const qm::Call& c) {
    constants();
    Rows rows;
    std::vector<Result> r;
    if (load_rows({c[0], c[1], c[2]}, rows) && compute([&] {
            r.resize(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) {
                // d is 1.0 or the row's own gamma, then bounded to [0, 1]
                const double d = dv(at(rows, j, 0)) <= dv(at(rows, j, 2)) ? 1.0 : dv(at(rows, j, 1));
                // A gamma inside [0, 1] is handed back as the row's own object (keep = 1), as the
                // object road does with its borrowed gamma. Values outside become new floats 0.0
                // or 1.0.
                if (d < 0.0)
                    r[j].value = Num::of_float(0.0);
                else if (d > 1.0 || dv(at(rows, j, 0)) <= dv(at(rows, j, 2)))
                    r[j].value = Num::of_float(1.0);
                else
                    r[j].keep = 1;
            }
        }))
        return build(r, rows);
    if (!rows.size()) zip_rows({c[0], c[1], c[2]}, rows);
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        PyObject* tC = rows.at(j, 0);
        PyObject* tE = rows.at(j, 2);
        qm::Ref d = qm::le(tC, tE) ? qm::real(1.0) : qm::Ref::borrow(rows.at(j, 1));
        // Bounds are compared against integers 0 and 1. With the defaults 20, 0.5, 0, tC > tE, so
        // each month keeps its 0.5.
        if (qm::lt(d, s_zero_i))
            d = qm::real(0.0);
        else if (qm::gt(d, s_one_i))
            d = qm::real(1.0);
        qm::list_set(out, static_cast<Py_ssize_t>(j), d);
    }
    return out;
}

// ------------------------------------------------------------ (147), (148)
qm::Ref tiempo_hasta_reducida(const qm::Call& c) {
    constants();
    // ln is fetched from the module globals for each row on the object road, so a rebound ln is
    // the one called.
    static const qm::Name n_ln("ln");
    PyObject* t = c[3];
    // The comparison is against float 0.0. A t of 0 or below gives twelve 0.0 without reading the
    // series.
    if (qm::le(t, s_zero_f)) return twelve(0.0);
    Rows rows;
    std::vector<Result> r;
    // The plain road needs a plain t and the module's own ln still bound. Otherwise ln could run
    // foreign code.
    if (plain(t) && g_ln.is_own(c) && load_rows({c[0], c[1], c[2]}, rows) && compute([&] {
            const Num tn = Num::of(t);
            r.resize(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) {
                const Num a = at(rows, j, 0), b = at(rows, j, 1), cT = at(rows, j, 2);
                // When a <= b the answer is 0.0 only if b equals 1.0, else 1.0. With the defaults
                // 0.5 and 0.8 each month gives 1.0.
                if (dv(a) <= dv(b)) {
                    r[j].value = Num::of_float(dv(b) == 1.0 ? 0.0 : 1.0);
                    continue;
                }
                // ((cT * -1) * ln((a - b) / (1 - b))) / t
                const Num k = mul(cT, kMinusOne);
                // Classic division here, so an int pair floors. Example with a 0.9, b 0.8, cT 15,
                // t 8: q = 0.5, ln q = -0.693, and the result is (-15 * -0.693) / 8 = 1.30.
                const Num q = div(sub(a, b), sub(kOne, b));
                double l;
                // math_call returning false, for example on a domain error, sends every row to the
                // object road, where the call through the global raises or returns as it would.
                if (!math_call(g_ln.own_object(), dv(q), l)) throw ObjectRoad();
                r[j].value = div(mul(k, Num::of_float(l)), tn);
            }
        }))
        return build(r, rows);
    if (!rows.size()) zip_rows({c[0], c[1], c[2]}, rows);
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        PyObject* a = rows.at(j, 0);  // dTSPR
        PyObject* b = rows.at(j, 1);  // dTLO
        PyObject* cT = rows.at(j, 2);
        qm::Ref fH;
        if (qm::le(a, b)) {
            fH = qm::real(1.0);
            if (qm::eq(b, s_one_f)) fH = qm::real(0.0);
        } else {
            qm::Ref k = qm::mul(cT, s_minus1_i);
            qm::Ref ln = c.global(n_ln);
            qm::Ref num = qm::sub(a, b);
            qm::Ref den = qm::sub(s_one_i, b);
            qm::Ref q = qm::div(num, den);
            qm::Ref l = qm::call(ln, {q.get()});
            qm::Ref libre = qm::mul(k, l);
            fH = qm::div(libre, t);
        }
        qm::list_set(out, static_cast<Py_ssize_t>(j), fH);
    }
    return out;
}

// ------------------------------------------------------------ (149), (150)
qm::Ref periodo_reducido(const qm::Call& c) {
    constants();
    static const qm::Name n_exp("exp");
    PyObject* t = c[3];
    if (qm::le(t, s_zero_f)) return twelve(1.0);
    Rows rows;
    std::vector<Result> r;
    // t is argument 3, so the row columns are arguments 0, 1, 2 and 4, in the order fH, dTLO,
    // dTSR, cT.
    if (plain(t) && g_exp.is_own(c) && load_rows({c[0], c[1], c[2], c[4]}, rows) && compute([&] {
            const Num tn = Num::of(t);
            r.resize(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) {
                const Num fH = at(rows, j, 0), dTLO = at(rows, j, 1), dTSR = at(rows, j, 2), cT = at(rows, j, 3);
                // Plain and object roads split at fH >= 1 in the same way. The object road
                // compares against the integer 1.
                if (dv(fH) >= 1.0) {
                    // dTLO + ((1 - dTLO) / (t / cT)) * (1 - exp((-t) / cT))
                    const Num x3 = div(sub(kOne, dTLO), div(tn, cT));
                    double e;
                    if (!math_call(g_exp.own_object(), dv(div(neg(tn), cT)), e)) throw ObjectRoad();
                    r[j].value = add(dTLO, mul(x3, sub(kOne, Num::of_float(e))));
                } else {
                    // ((1 - dTSR) / (t / cT) + fH * dTLO) + (1 - fH) * dTSR
                    const Num x5 = add(div(sub(kOne, dTSR), div(tn, cT)), mul(fH, dTLO));
                    // Example with the defaults fH, dTLO, dTSR 0.5, t 8, cT 15: 0.5 / (8 / 15) =
                    // 0.9375, plus 0.25, plus 0.25, giving 1.4375.
                    r[j].value = add(x5, mul(sub(kOne, fH), dTSR));
                }
                // A result that left plain values sends the whole call to the object road, because
                // build expects plain values here.
                if (r[j].value.is_obj()) throw ObjectRoad();
            }
        }))
        return build(r, rows);
    if (!rows.size()) zip_rows({c[0], c[1], c[2], c[4]}, rows);
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        PyObject* fH = rows.at(j, 0);
        PyObject* dTLO = rows.at(j, 1);
        PyObject* dTSR = rows.at(j, 2);
        PyObject* cT = rows.at(j, 3);
        qm::Ref d;
        if (qm::ge(fH, s_one_i)) {
            // dTLO + ((1 - dTLO) / (t / cT)) * (1 - exp((-t) / cT))
            qm::Ref x1 = qm::sub(s_one_i, dTLO);
            qm::Ref x2 = qm::div(t, cT);
            qm::Ref x3 = qm::div(x1, x2);
            qm::Ref ex = c.global(n_exp);
            qm::Ref nt = qm::neg(t);
            qm::Ref x4 = qm::div(nt, cT);
            qm::Ref x5 = qm::call(ex, {x4.get()});
            qm::Ref x6 = qm::sub(s_one_i, x5);
            qm::Ref x7 = qm::mul(x3, x6);
            d = qm::add(dTLO, x7);
        } else {
            // ((1 - dTSR) / (t / cT) + fH * dTLO) + (1 - fH) * dTSR
            qm::Ref x1 = qm::sub(s_one_i, dTSR);
            qm::Ref x2 = qm::div(t, cT);
            qm::Ref x3 = qm::div(x1, x2);
            qm::Ref x4 = qm::mul(fH, dTLO);
            qm::Ref x5 = qm::add(x3, x4);
            qm::Ref x6 = qm::sub(s_one_i, fH);
            qm::Ref x7 = qm::mul(x6, dTSR);
            d = qm::add(x5, x7);
        }
        qm::list_set(out, static_cast<Py_ssize_t>(j), d);
    }
    return out;
}

// ------------------------------------------------------------ (142), (143)
qm::Ref factor_reductor(const qm::Call& c) {
    constants();
    Rows rows;
    // This function has no plain road. Each row's hours and repetitions are multiplied by the
    // interpreter and the product is converted to a double.
    zip_rows({c[0], c[1], c[2]}, rows);
    qm::Ref out = qm::new_list(static_cast<Py_ssize_t>(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j) {
        qm::Ref product = qm::mul(rows.at(j, 0), rows.at(j, 1));
        // 168 hours in a week. Example with the defaults 8, 1, 0.5: fHRed = 8 / 168 = 0.0476, and
        // aH = 0.9524 + 0.0238 = 0.976.
        const double fHRed = qm::as_double(product) / 168.0;
        PyObject* dT = rows.at(j, 2);
        qm::Ref aH;
        // An exact float dT is computed in C. Other types go through the interpreter's add and
        // mul. Both cap at 1.0 and apply no lower bound.
        if (PyFloat_CheckExact(dT)) {
            const double a = (1.0 - fHRed) + fHRed * PyFloat_AS_DOUBLE(dT);
            aH = qm::real(a > 1.0 ? 1.0 : a);
        } else {
            qm::Ref first = qm::real(1.0 - fHRed);
            qm::Ref f = qm::real(fHRed);
            qm::Ref prod = qm::mul(f, dT);
            aH = qm::add(first, prod);
            if (qm::gt(aH, s_one_f)) aH = qm::real(1.0);
        }
        qm::list_set(out, static_cast<Py_ssize_t>(j), aH);
    }
    return out;
}

// Twelve references to one number, as a default of this chain.
qm::Ref twelve_of(qm::Ref v) {
    qm::Ref out = qm::new_list(12);
    for (Py_ssize_t i = 0; i < 12; ++i) qm::list_set(out, i, v);
    return out;
}

const char* const kDocConsigna =
    " ISO 52016-1. P\xc3\xa1gina 112\n"
    "        ecuacion (144)\n"
    "        \n"
    "        The dimnesionless (relative) reduction in setpoint...\n"
    "    ";
const char* const kDocLibre =
    " ISO 52016-1. P\xc3\xa1gina 113\n"
    "        ecuaciones (145) (146)\n"
    "        \n"
    "        The dimnesionless (relative) reduction in difference between indoor and outdoor temperature \n"
    "        at free floating conditions...\n"
    "    ";
const char* const kDocTiempo =
    " ISO 52016-1. P\xc3\xa1gina 113\n"
    "        ecuaciones (147) (148)\n"
    "        \n"
    "        The dimnesionless (relative) length of the period until reduced set-point is reached\n"
    "        \n"
    "    ";
const char* const kDocPeriodo =
    " ISO 52016-1. P\xc3\xa1gina 114\n"
    "        ecuacion (149) (150)\n"
    "        \n"
    "        The average (relative) reduction in the temperature difference during the period of reduced temperature "
    "set-point\n"
    "    ";
const char* const kDocFactor =
    " ISO 52016-1. P\xc3\xa1gina 112\n"
    "        ecuacion (142) (143)\n"
    "        \n"
    "        The average (relative) reduction in the temperature difference during the period of reduced temperature "
    "set-point\n"
    "    ";

}  // namespace

void def_reduccionDelSaltoTermicoAdimensionalConsignaReducida(qm::Init& m) {
    // Each default month gives (10 - 0) / (20 - 0) = 0.5.
    qm::Ref d0 = twelve_of(qm::integer(20));
    qm::Ref d1 = twelve_of(qm::integer(10));
    qm::Ref d2 = twelve_of(qm::integer(0));
    m.def("reduccionDelSaltoTermicoAdimensionalConsignaReducida", {qm::arg("temperaturasConsigna") = d0,
          qm::arg("temperaturasReducida") = d1, qm::arg("temperaturasExteriores") = d2}, consigna_reducida,
          kDocConsigna);
}

void def_reduccionDelSaltoTermicoAdimensionalLibreOscilacion(qm::Init& m) {
    qm::Ref d0 = twelve_of(qm::integer(20));
    qm::Ref d1 = twelve_of(qm::real(0.5));
    qm::Ref d2 = twelve_of(qm::integer(0));
    m.def("reduccionDelSaltoTermicoAdimensionalLibreOscilacion", {qm::arg("temperaturasConsigna") = d0,
          qm::arg("gammasModoContinuo") = d1, qm::arg("temperaturasExteriores") = d2}, libre_oscilacion, kDocLibre);
}

void def_tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida(qm::Init& m) {
    qm::Ref d0 = twelve_of(qm::real(0.5));
    qm::Ref d1 = twelve_of(qm::real(0.8));
    qm::Ref d2 = twelve_of(qm::real(15.0));
    m.def("tiempoRelativoAdimensionalHastaAlcanzarTemperaturaReducida", {qm::arg("deltaTSetpointReducido") = d0,
          qm::arg("deltaTLibreOscilacion") = d1, qm::arg("constanteDeTiempo") = d2,
          qm::arg("tiempoConsignaReducida") = qm::real(8.0)}, tiempo_hasta_reducida, kDocTiempo);
}

void def_reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido(qm::Init& m) {
    qm::Ref d0 = twelve_of(qm::real(0.5));
    qm::Ref d1 = twelve_of(qm::real(0.5));
    qm::Ref d2 = twelve_of(qm::real(0.5));
    qm::Ref d4 = twelve_of(qm::real(15.0));
    m.def("reduccionDelSaltoTermicoAdimensionalDuranteElPeriodoReducido", {qm::arg("fHRedLow") = d0,
          qm::arg("deltaTLibreOscilacion") = d1, qm::arg("deltaTSetpointReducido") = d2,
          qm::arg("tiempoConsignaReducida") = qm::real(8.0), qm::arg("constanteDeTiempo") = d4}, periodo_reducido,
          kDocPeriodo);
}

void def_factorReductor(qm::Init& m) {
    qm::Ref d0 = twelve_of(qm::integer(8));
    qm::Ref d1 = twelve_of(qm::integer(1));
    qm::Ref d2 = twelve_of(qm::real(0.5));
    m.def("factorReductor", {qm::arg("duracionPeriodoReducido") = d0, qm::arg("numeroVecesSeRepiteALaSemana") = d1,
          qm::arg("deltaTPeriodoTemperaturaReducida") = d2}, factor_reductor, kDocFactor);
}

}  // namespace energyneeds
