// The host's climates, read once from its data file "clima.dump".
#include "qs/pickled_data.h"

// Binds pickle, os, rutaActual and null, then opens clima.dump, runs the two loads in sequence and
// closes it; cierre holds f across the loads.
QM_MODULE_INIT(climateData) {
    QM_AT; m.bind("pickle", m.import_module("pickle"));
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("rutaActual", m.import_from("hostPaths", "rutaActual"));
    QM_AT; m.bind("null", qm::none());
    QM_AT; qm::Ref f = qs::pickled::open(m, "clima.dump");
    qs::pickled::CloseOnFailure cierre(f);
    QM_AT; qs::pickled::load(m, "climas");
    QM_AT; qs::pickled::load(m, "valoresMensuales");
    QM_AT; qs::pickled::close(m);
}
