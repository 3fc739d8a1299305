// Two process-wide slots that host code assigns and reads.
#include "qm/qm.h"

QM_MODULE_INIT(sharedState) {
    QM_AT; m.bind("proyecto", qm::none());
    QM_AT; m.bind("esVersionActualComplemento", qm::none());
}
