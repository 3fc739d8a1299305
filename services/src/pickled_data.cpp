// The statements that read the host's pickled data files while a module
// loads (see qs/pickled_data.h).
#include "qs/pickled_data.h"

#include <exception>

namespace qs {
namespace pickled {

// f1 = open(os.path.join(rutaActual, fichero), "rb"); returns the file.
// `open` is the interpreter's builtin, taken first, as the statement
// evaluates it; `os` and `rutaActual` are read back as module globals.
qm::Ref open(qm::Init& m, const char* fichero) {
    qm::Ref abre = m.builtin("open");
    qm::Ref os = m.global("os");
    qm::Ref path = qm::getattr(os, "path");
    qm::Ref join = qm::getattr(path, "join");
    qm::Ref ruta = m.global("rutaActual");
    qm::Ref nombre = qm::bytes(fichero);
    qm::Ref completa = qm::call(join, {ruta.get(), nombre.get()});
    qm::Ref modo = qm::bytes("rb");
    qm::Ref f = qm::call(abre, {completa.get(), modo.get()});
    m.bind("f1", f);
    return f;
}

// nombre = pickle.load(f1)
void load(qm::Init& m, const char* nombre) {
    qm::Ref pickle = m.global("pickle");
    qm::Ref carga = qm::getattr(pickle, "load");
    qm::Ref f1 = m.global("f1");
    m.bind(nombre, qm::call(carga, {f1.get()}));
}

// f1.close()
void close(qm::Init& m) {
    qm::Ref f1 = m.global("f1");
    qm::call_method(f1, "close");
}


CloseOnFailure::CloseOnFailure(const qm::Ref& f) : f_(f), pending_(std::uncaught_exceptions()) {}

CloseOnFailure::~CloseOnFailure() {
    if (std::uncaught_exceptions() <= pending_ || !f_) return;
    try {
        qm::close_keeping_error(f_);
    } catch (...) {
        // Unwinding without a Python error: a failed close() is not reported,
        // but an interrupt while it closed is kept, and the load raises it.
        qm::keep_error();
    }
}

}  // namespace pickled
}  // namespace qs
