// Degree-hour coefficient G of the twenty climate zones "A1" to "E4".
#include "qm/qm.h"

namespace {

qm::Keep g_table;  // built once at load, never handed out

qm::Ref make_table() {
    struct Row {
        const char* zone;
        long g;
    };
    static const Row kRows[] = {
        {"A1", 23}, {"A2", 24}, {"A3", 25}, {"A4", 26},
        {"B1", 30}, {"B2", 31}, {"B3", 32}, {"B4", 33},
        {"C1", 44}, {"C2", 45}, {"C3", 46}, {"C4", 46},
        {"D1", 60}, {"D2", 60}, {"D3", 61}, {"D4", 62},
        {"E1", 74}, {"E2", 74}, {"E3", 75}, {"E4", 76},
    };
    qm::Ref d = qm::new_dict();
    for (const Row& r : kRows) qm::set_item(d, qm::text(r.zone), qm::integer(r.g));
    return d;
}

// Exact-key lookup: any other key raises KeyError carrying the key.
qm::Ref py_coeficienteGgradosHora(const qm::Call& c) {
    PyObject* zonaClimaticaHE1 = c[0];
    return qm::getitem(g_table, zonaClimaticaHE1);
}

}  // namespace

QM_MODULE_INIT(zoneCoefficients) {
    QM_AT; g_table = make_table();
    QM_AT; m.def("coeficienteGgradosHora", {qm::arg("zonaClimaticaHE1") = qm::text("")}, py_coeficienteGgradosHora);
}
