// The add-on update check, offered at the root of the package: it asks a
// server that the caller names whether the add-on's version is the current
// one.  The same check as recordKit_v124's serverLink (qs::update_check), bound
// here under this module's name.
#include "qm/qm.h"

#include "qs/server_calls.h"

namespace {

qm::Ref py_comprobarVersionActualComplemento(const qm::Call& c) {
    return qs::update_check(c, __FILE__, __LINE__);
}

}  // namespace

QM_MODULE_INIT(serverLink) {
    QM_AT; qs::bind_update_check(m, py_comprobarVersionActualComplemento);
}
