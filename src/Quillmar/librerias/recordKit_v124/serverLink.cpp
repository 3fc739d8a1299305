// Version checks and JSON downloads from a server that the caller names: the
// add-on update check, the download of record data as JSON and the check of
// whether a data version is the current one.  The module lives beside the
// record framework but uses nothing of it.
#include "qm/qm.h"

#include "serverCalls.h"

namespace {

// comprobarVersionActualComplemento(versionActual=u'', nombreComplemento=u'', server=u'')
qm::Ref f_comprobarVersionActualComplemento(const qm::Call& c) {
    return servercalls::update_check(c, __FILE__, __LINE__);
}

// descargaDatosEnJSONDelServidor(server='', funcionURL='')
qm::Ref f_descargaDatosEnJSONDelServidor(const qm::Call& c) {
    return servercalls::traced(c, __FILE__, __LINE__, [&] {
        qm::Ref url = servercalls::address("%s/%s", {c[0], c[1]});
        return servercalls::download(c, url);
    });
}

// OnComprobarVersionActual(server='', fabricante='', versionActual='')
qm::Ref f_OnComprobarVersionActual(const qm::Call& c) {
    return servercalls::traced(c, __FILE__, __LINE__, [&] {
        qm::Ref url = servercalls::address("%s/esLaVersionActual/%s/%s", {c[0], c[1], c[2]});
        return servercalls::version_current(c, url);
    });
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
    QM_AT; m.def("descargaDatosEnJSONDelServidor", {qm::arg("server") = qm::bytes(""),
                 qm::arg("funcionURL") = qm::bytes("")}, f_descargaDatosEnJSONDelServidor);
    QM_AT; m.def("OnComprobarVersionActual", {qm::arg("server") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("versionActual") = qm::bytes("")},
                 f_OnComprobarVersionActual);
}
