// A justification text under construction: unicode pieces appended in order
// and joined once at the end, so that a long text (many windows, many fuels)
// costs no repeated copying.
#ifndef QM_CAES_MODELS_TEXTO_JUSTIFICACION_H
#define QM_CAES_MODELS_TEXTO_JUSTIFICACION_H

#include "qm/qm.h"
#include "sheets_common.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace sheets {

class Texto {
public:
    Texto() : piezas_(qm::new_list()) {}

    // A fixed piece, UTF-8 source text.
    void add(const char* utf8) { add(qm::text(utf8)); }
    // A piece that is already a unicode text.
    void add(const qm::Ref& pieza) { qm::append(piezas_, pieza); }

    // Appends `plantilla` with its placeholders "{}" and "{:formato}" replaced,
    // in order, by `valores` written with that format (sheets::formato).  The
    // values are read by the caller before the call, as the arguments of
    // str.format are; they are then written from left to right.  The
    // templates are this module's own, with no other braces.
    void format(const char* plantilla, std::initializer_list<PyObject*> valores) {
        auto v = valores.begin();
        const char* p = plantilla;
        for (;;) {
            const char* abre = std::strchr(p, '{');
            if (!abre) break;
            if (abre > p) add(qm::text(p, abre - p));
            const char* cierra = std::strchr(abre, '}');
            std::string patron;
            if (abre[1] == ':') patron.assign(abre + 2, cierra);
            if (v == valores.end()) qm::raise(PyExc_SystemError, "template with more fields than values");
            add(formato(*v++, patron.c_str()));
            p = cierra + 1;
        }
        if (*p) add(p);
    }

    // Number of pieces so far, and dropping the last one.
    Py_ssize_t size() const { return PyList_GET_SIZE(piezas_.get()); }
    void pop() { qm::check(PyList_SetSlice(piezas_, size() - 1, size(), nullptr)); }

    // The whole text, joined with `separador` (UTF-8) between the pieces.
    qm::Ref join(const char* separador = "") const {
        qm::Ref sep = qm::text(separador);
        return qm::Ref::steal(PyUnicode_Join(sep, piezas_));
    }

private:
    qm::Ref piezas_;
};

}  // namespace sheets

#endif  // QM_CAES_MODELS_TEXTO_JUSTIFICACION_H
