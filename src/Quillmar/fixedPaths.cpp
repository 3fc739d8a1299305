// The add-on's directories, plug-in folder name and interface font face,
// computed once while the module loads.
#include "qm/qm.h"

namespace {

// A byte path holding non-ASCII bytes is decoded with the interpreter's
// file-system encoding before it meets the unicode pieces of the join (the
// interpreter would otherwise decode it as ASCII and fail on a Spanish
// install path).  ASCII byte paths and every other value are passed as they
// are.
qm::Ref decode_for_join(const qm::Ref& directorio) {
    if (!PyString_Check(directorio.get())) return directorio;
    const char* s = PyString_AS_STRING(directorio.get());
    const Py_ssize_t n = PyString_GET_SIZE(directorio.get());
    bool ascii = true;
    for (Py_ssize_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
    if (ascii || !Py_FileSystemDefaultEncoding) return directorio;
    return qm::Ref::steal(PyUnicode_Decode(s, n, Py_FileSystemDefaultEncoding, "strict"));
}

}  // namespace

QM_MODULE_INIT(fixedPaths) {
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("dirFinder", m.import_module("dirFinder"));

    // Developer-mode probe: when the host has not defined the builtin flag,
    // the module binds its own, False.
    QM_AT;
    try {
        m.global("modoDesarrollador");
    } catch (const qm::Error&) {
        qm::clear_error();
        m.bind("modoDesarrollador", qm::boolean(false));
    }

    QM_AT;
    {
        qm::Ref flag = m.global("modoDesarrollador");
        qm::Ref falso = qm::boolean(false);
        m.bind("nombreCarpetaPlugins", qm::bytes(qm::eq(flag, falso) ? "Plugins" : "Plugins_Quillmars"));
    }

    QM_AT; m.bind("tipoLetra", qm::text("Verdana"));

    QM_AT;
    {
        qm::Ref dirFinder = m.global("dirFinder");
        qm::Ref busca = qm::getattr(dirFinder, "BuscaDirFinder");
        qm::Ref encontrado = qm::call(busca);
        m.bind("Directorio", qm::getattr(encontrado, "Directorio"));
    }

    QM_AT;
    {
        qm::Ref os = m.global("os");
        qm::Ref path = qm::getattr(os, "path");
        qm::Ref join = qm::getattr(path, "join");
        qm::Ref directorio = decode_for_join(m.global("Directorio"));
        qm::Ref carpeta = m.global("nombreCarpetaPlugins");
        qm::Ref quillmar = qm::text("Quillmar");
        qm::Ref imagenes = qm::bytes("imagenes");
        m.bind("DirectorioImagenes", qm::call(join, {directorio.get(), carpeta.get(), quillmar.get(), imagenes.get()}));
    }
}
