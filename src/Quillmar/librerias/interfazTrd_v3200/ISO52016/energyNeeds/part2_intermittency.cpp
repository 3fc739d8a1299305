// energyNeeds: reduction factors for intermittent heating and cooling
// (EN 13790 clause 13.2.2) and for cooling reduced or switched off at the
// weekend (ISO 52016-1, equations 151 and 152).
#include "defs.h"
#include "series.h"

namespace energyneeds {

namespace {

// Cached objects for the object road below, created on first use and then reused by every later
// call.
qm::Keep s_tau0, s_b, s_one_f, s_one_i;

// Returns the slot's object, creating it from v only while the slot is empty. The caller gets a
// pointer owned by the slot, not a new reference.
PyObject* cached_float(qm::Keep& slot, double v) {
    if (!slot) slot = qm::real(v);
    return slot.get();
}

// a = 1 - b * (tau0 / tau) * gamma * (1 - f), multiplied left to right, then
// lifted to f when not above it and capped at 1.0 (two tests, in this order).
qm::Ref intermitente(const qm::Call& c) {
    PyObject* tau = c[0];
    PyObject* gamma = c[1];
    PyObject* f = c[2];
    // The C shortcut runs only when all three arguments are exact floats and tau is nonzero.
    // Otherwise the same steps run as interpreter operations, so ints, subclasses and a zero tau
    // get the interpreter's own behaviour.
    if (PyFloat_CheckExact(tau) && PyFloat_CheckExact(gamma) && PyFloat_CheckExact(f)) {
        const double t = PyFloat_AS_DOUBLE(tau);
        if (t != 0.0) {
            const double fd = PyFloat_AS_DOUBLE(f);
            // Example with tau 15, gamma 1, f 0.42: q = 1, p = 3 * 1 * 0.58 = 1.74, a = -0.74.
            // Since a <= f, the caller's own f object is returned.
            double q = 15.0 / t;
            double p = 3.0 * q;
            p = p * PyFloat_AS_DOUBLE(gamma);
            const double s = 1.0 - fd;
            p = p * s;
            const double a = 1.0 - p;
            // The lift to f is tested before the cap, as on the object road. So an f above 1.0
            // that wins the lift is still capped to a new 1.0.
            if (a <= fd) {
                if (fd > 1.0) return qm::real(1.0);
                return qm::Ref::borrow(f);
            }
            if (a > 1.0) return qm::real(1.0);
            return qm::real(a);
        }
    }
    // An integer 1 is used for 1 - f and 1 - p so the interpreter's int and float mixing decides
    // the result type.
    if (!s_one_i) s_one_i = qm::integer(1);
    qm::Ref q = qm::div(cached_float(s_tau0, 15.0), tau);
    qm::Ref p = qm::mul(cached_float(s_b, 3.0), q);
    p = qm::mul(p, gamma);
    qm::Ref s = qm::sub(s_one_i, f);
    p = qm::mul(p, s);
    qm::Ref a = qm::sub(s_one_i, p);
    if (qm::le(a, f)) a = qm::Ref::borrow(f);
    if (qm::gt(a, cached_float(s_one_f, 1.0))) a = qm::real(1.0);
    return a;
}

// aCRed = (1 - f) + f * 0.3 with f = float(d * n) / 24.0 / 7.0; no bound.
qm::Ref fin_de_semana(const qm::Call& c) {
    // Example with the defaults 48 and 1: the product is 48, f = 48 / 24 / 7 = 0.2857, and the
    // result is 0.7143 + 0.0857 = 0.8.
    qm::Ref product = qm::mul(c[0], c[1]);
    const double hours = qm::as_double(product);
    const double f = hours / 24.0 / 7.0;
    return qm::real((1.0 - f) + f * 0.3);
}

const char* const kDocCalefaccion =
    " Correcci\xc3\xb3n de la demanda de calefacci\xc3\xb3n por uso intermitente\n"
    "        seg\xc3\xban el apartado 13.2.2 de la EN13790\n"
    "    ";
const char* const kDocRefrigeracion =
    " Correcci\xc3\xb3n de la demanda de refrigeracion por uso intermitente\n"
    "        seg\xc3\xban el apartado 13.2.2.2 de la EN13790\n"
    "    ";
const char* const kDocFinDeSemana =
    " ISO 52016-1. P\xc3\xa1gina 114\n"
    "        ecuacion (151) (152)\n"
    "        \n"
    "        The dimensionless reduction factor for intermittent cooling.\n"
    "        \n"
    "        This method only considers a reduction of the cooling need if the cooling is reduced or switched off\n"
    "        during the entire week (i.e. at least 48 hours/week). If this condition is not fulfilled, the aCred =1 \n"
    "    ";

}  // namespace

void def_factorReductorCalefaccionIntermitente(qm::Init& m) {
    // Heating and cooling register the same body under different names, defaults and docstrings.
    // With the heating defaults the result is f itself, 0.42.
    m.def("factorReductorCalefaccionIntermitente", {qm::arg("constanteDeTiempo") = qm::real(15.0),
          qm::arg("gammaH") = qm::real(1.0), qm::arg("fraccionHoras") = qm::real(0.42)}, intermitente,
          kDocCalefaccion);
}

void def_factorReductorRefrigeracionIntermitente(qm::Init& m) {
    // With the cooling defaults, a = 1 - 3 * 0.29 = 0.13, which is not above 0.71, so 0.71 is
    // returned.
    m.def("factorReductorRefrigeracionIntermitente", {qm::arg("constanteDeTiempo") = qm::real(15.0),
          qm::arg("gammaC") = qm::real(1.0), qm::arg("fraccionDias") = qm::real(0.71)}, intermitente,
          kDocRefrigeracion);
}

void def_coeficienteReductorFrioIntermitencia(qm::Init& m) {
    m.def("coeficienteReductorFrioIntermitencia", {qm::arg("duracionReduccionFinDesemana") = qm::integer(48),
          qm::arg("numeroVecesSeRepiteALaSemana") = qm::integer(1)}, fin_de_semana, kDocFinDeSemana);
}

}  // namespace energyneeds
