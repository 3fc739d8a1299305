// energyNeeds: the runs of hourly set-point values and their filters, as the
// set-point calculation uses them (runs.cpp defines them).
#ifndef ENERGYNEEDS_RUNS_H
#define ENERGYNEEDS_RUNS_H

#include "series.h"

#include <vector>

namespace energyneeds {

// The run functions' module globals (recorded by their def_ functions): the
// calculation set-point calls each through its global, or computes it here
// while the global is still the module's own.
extern qm::Global g_devuelveRachas, g_serializaListaRachas, g_filtroModoB, g_filtroModoA, g_filtroModoCalefaccion,
    g_filtroModoRefrigeracion;

// The module's own devuelveRachas, serializaListaRachas, filtroModoB,
// filtroModoA, filtroModoCalefaccion and filtroModoRefrigeracion.
qm::Ref devuelve_rachas(PyObject* L, PyObject* R);
qm::Ref serializa(PyObject* runs);
qm::Ref filtro_b(const qm::Call& c, PyObject* runs, PyObject* S, PyObject* tau);
qm::Ref filtro_a(const qm::Call& c, PyObject* runs, PyObject* S, PyObject* tau);
qm::Ref filtro_calefaccion(const qm::Call& c, PyObject* runs, PyObject* te);
qm::Ref filtro_refrigeracion(const qm::Call& c, PyObject* runs, PyObject* te);

// The run cutting: run k covers [starts[k], starts[k + 1]), and a new run
// starts at value i only where the values enter or leave the reference (as
// devuelveRachas compares them).  Every cutting loop applies this rule.
inline bool cut_between(double prev, double cur, double ref) noexcept {
    return cur != prev && (cur == ref || prev == ref);
}

inline void cut(const double* v, Py_ssize_t n, double ref, std::vector<Py_ssize_t>& starts) {
    starts.clear();
    starts.push_back(0);
    for (Py_ssize_t i = 1; i < n; ++i)
        if (cut_between(v[i - 1], v[i], ref)) starts.push_back(i);
    starts.push_back(n);
}

}  // namespace energyneeds

#endif
