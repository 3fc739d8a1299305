// The host's calendars, read once from its data file "calendarios.dump".
#include "qs/pickled_data.h"

// Binds pickle, os, rutaActual from hostPaths and the constants null, false and true before
// anything touches calendarios.dump. The three loads then run in sequence between the open and the
// close, with cierre holding f meanwhile.
QM_MODULE_INIT(calendarData) {
    QM_AT; m.bind("pickle", m.import_module("pickle"));
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("rutaActual", m.import_from("hostPaths", "rutaActual"));
    QM_AT; m.bind("null", qm::none());
    QM_AT; m.bind("false", qm::boolean(false));
    QM_AT; m.bind("true", qm::boolean(true));
    QM_AT; qm::Ref f = qs::pickled::open(m, "calendarios.dump");
    qs::pickled::CloseOnFailure cierre(f);
    QM_AT; qs::pickled::load(m, "calendarios");
    QM_AT; qs::pickled::load(m, "periodosAnuales");
    QM_AT; qs::pickled::load(m, "periodosDiarios");
    QM_AT; qs::pickled::close(m);
}
