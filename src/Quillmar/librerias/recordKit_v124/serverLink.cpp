// Version checks and JSON downloads from a server that the caller names: the
// add-on update check, the download of record data as JSON and the check of
// whether a data version is the current one.  The module lives beside the
// record framework but uses nothing of it.
#include "qm/qm.h"

#include "qs/server_calls.h"

namespace {

qm::Ref py_comprobarVersionActualComplemento(const qm::Call& c) {
    return qs::update_check(c, __FILE__, __LINE__);
}

qm::Ref py_descargaDatosEnJSONDelServidor(const qm::Call& c) {
    PyObject* server = c[0];
    PyObject* funcionURL = c[1];
    return qm::traced(c, __FILE__, __LINE__, [&] {
        qm::Ref url = qs::address("%s/%s", {server, funcionURL});
        return qs::download(c, url);
    });
}

qm::Ref py_OnComprobarVersionActual(const qm::Call& c) {
    PyObject* server = c[0];
    PyObject* fabricante = c[1];
    PyObject* versionActual = c[2];
    return qm::traced(c, __FILE__, __LINE__, [&] {
        qm::Ref url = qs::address("%s/esLaVersionActual/%s/%s", {server, fabricante, versionActual});
        return qs::version_current(c, url);
    });
}

}  // namespace

QM_MODULE_INIT(serverLink) {
    QM_AT; qs::bind_update_check(m, py_comprobarVersionActualComplemento);
    QM_AT; m.def("descargaDatosEnJSONDelServidor", {qm::arg("server") = qm::bytes(""),
                 qm::arg("funcionURL") = qm::bytes("")}, py_descargaDatosEnJSONDelServidor);
    QM_AT; m.def("OnComprobarVersionActual", {qm::arg("server") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("versionActual") = qm::bytes("")},
                 py_OnComprobarVersionActual);
}
