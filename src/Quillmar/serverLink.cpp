// The add-on update check, offered at the root of the package: it asks a
// server that the caller names whether the add-on's version is the current
// one.  The same check as recordKit_v124's serverLink, compiled here under
// this module's name.
#include "qm/qm.h"

#include "librerias/recordKit_v124/serverCalls.h"

namespace {

// comprobarVersionActualComplemento(versionActual=u'', nombreComplemento=u'', server=u'')
qm::Ref f_comprobarVersionActualComplemento(const qm::Call& c) {
    return servercalls::update_check(c, __FILE__, __LINE__);
}

}  // namespace

QM_MODULE_INIT(serverLink) {
    QM_AT; m.bind("json", m.import_module("json"));
    QM_AT; m.bind("logging", m.import_module("logging"));
    QM_AT; m.bind("urllib2", m.import_module("urllib2"));
    QM_AT; servercalls::read_timeout(m);
    QM_AT; m.def("comprobarVersionActualComplemento", {qm::arg("versionActual") = qm::text(""),
                 qm::arg("nombreComplemento") = qm::text(""), qm::arg("server") = qm::text("")},
                 f_comprobarVersionActualComplemento);
}
