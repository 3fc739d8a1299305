// The host's fuel identifiers and the fuel names shown to the user.
#include "qm/qm.h"

namespace {

const char* const kCombustibles[8][2] = {
    {"Gas Natural", "Gas Natural"},
    {"Gas\xc3\xb3leo-C", "Gas\xc3\xb3leo-C"},
    {"Electricidad", "Electricidad"},
    {"GLP", "GLP"},
    {"Carb\xc3\xb3n", "Carb\xc3\xb3n"},
    {"Biocarburante", "Biocarburante"},
    {"Biomasa/Renovable", "Biomasa no densificada"},
    {"BiomasaDens", "Biomasa densificada (pelets)"},
};

}  // namespace

QM_MODULE_INIT(fuelList) {
    QM_AT;
    {
        // Presized for its entries and filled in order, as a dictionary
        // display builds it.
        qm::Ref dicc = qm::Ref::steal(_PyDict_NewPresized(8));
        for (const auto& par : kCombustibles) {
            qm::Ref valor = qm::text(par[1]);
            qm::Ref clave = qm::text(par[0]);
            qm::set_item(dicc, clave, valor);
        }
        m.bind("diccCombustibles", dicc);
    }
}
