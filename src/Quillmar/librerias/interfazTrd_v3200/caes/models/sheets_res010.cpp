// RES010 family (RES010, RES011, TER010, TER011): envelope retrofit over 25 %
// of the envelope, from the coefficient K of the base and improved projects.
#include "sheets.h"
#include "sheets_common.h"

namespace {
const qm::Name n_getCTE2020_HE1_K("getCTE2020_HE1_K");
const qm::Name n_getCTE2020_HE1_K_justificacion("getCTE2020_HE1_K_justificacion");
const qm::Name n_get_listado_elementos_envolvente_rehabilitados_justificacion("get_listado_elementos_envolvente_rehabilitados_justificacion");
const qm::Name n_K_casoBase("K_casoBase");
const qm::Name n_K_cM("K_cM");
const qm::Name n_K_casoBase_justificacion("K_casoBase_justificacion");
const qm::Name n_K_cM_justificacion("K_cM_justificacion");
const qm::Name n_inversion("inversion");

// Reads sheet.actuacion.conjunto.<cual> anew on each call, so no earlier read of the project is
// reused.
qm::Ref proyecto(PyObject* self, const qm::Name& cual) {
    qm::Ref cj = sheets::conjunto(self);
    return qm::getattr(cj, cual);
}
}  // namespace

namespace sheets {

// The order matters. The measure set is first turned into the base case, then K and its
// justification are taken from the base project. The improved project's K, its justification, the
// list of retrofitted elements and the envelope area follow only when an improved project exists.
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    {
        qm::Ref cj = conjunto(self);
        qm::call_method(cj, n_convierteEnCasoBase);
    }
    {
        qm::Ref base = proyecto(self, n_proyecto);
        qm::Ref k = qm::call_method(base, n_getCTE2020_HE1_K);
        // K is rounded to 3 decimals with the interpreter's rounding, so 0.4567 becomes 0.457.
        qm::setattr(self, n_K_casoBase, redondear(k, 3));
    }
    {
        qm::Ref base = proyecto(self, n_proyecto);
        qm::Ref texto = qm::call_method(base, n_getCTE2020_HE1_K_justificacion);
        qm::setattr(self, n_K_casoBase_justificacion, texto);
    }
    {
        qm::Ref mejorado = proyecto(self, n_proyectoMejorado);
        // Without an improved project the method stops here. K_cM, K_cM_justificacion and
        // superficieEnvolvente keep whatever values they had before.
        if (mejorado.get() == Py_None) return qm::none();
    }
    {
        qm::Ref mejorado = proyecto(self, n_proyectoMejorado);
        qm::Ref k = qm::call_method(mejorado, n_getCTE2020_HE1_K);
        qm::setattr(self, n_K_cM, redondear(k, 3));
    }
    {
        qm::Ref mejorado = proyecto(self, n_proyectoMejorado);
        qm::Ref texto = qm::call_method(mejorado, n_getCTE2020_HE1_K_justificacion);
        qm::setattr(self, n_K_cM_justificacion, texto);
    }
    {
        // K_cM_justificacion += "\n" + the list of the retrofitted elements
        qm::Ref actual = qm::getattr(self, n_K_cM_justificacion);
        qm::Ref cj = conjunto(self);
        qm::Ref listado = qm::call_method(cj, n_get_listado_elementos_envolvente_rehabilitados_justificacion);
        // The newline is a byte text; qs::add_text joins it with the list text, which may be
        // unicode.
        qm::Ref salto = qm::bytes("\n");
        qm::Ref cola = qs::add_text(salto, listado);
        // Two texts are joined with the host's text addition. Anything else falls back to the
        // interpreter's +=, so non-text values combine or raise exactly as the operator would.
        qm::Ref nuevo = qm::is_text(actual) && qm::is_text(cola) ? qs::add_text(actual, cola)
                                                                 : qm::inplace_add(actual, cola);
        qm::setattr(self, n_K_cM_justificacion, nuevo);
    }
    {
        qm::Ref base = proyecto(self, n_proyecto);
        qm::Ref area = qm::getattr(base, n_superficieEnvolvente);
        // The envelope area is copied from the base project, not from the improved one.
        qm::setattr(self, n_superficieEnvolvente, area);
    }
    return qm::none();
}

// Reads the values that get_parametros_calculo left on the sheet. A missing attribute raises
// before the dictionary is built, and the seven keys are set in the literal's order.
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref codigo = qm::getattr(self, n_codigo);
    qm::Ref duracion = qm::getattr(self, n_duracion);
    qm::Ref kBase = qm::getattr(self, n_K_casoBase);
    qm::Ref kMejorado = qm::getattr(self, n_K_cM);
    qm::Ref inversion = qm::getattr(self, n_inversion);
    qm::Ref area = qm::getattr(self, n_superficieEnvolvente);
    qm::Ref justificacion = unir_textos(self, n_K_casoBase_justificacion, n_K_cM_justificacion);
    qm::Ref d = diccionario(7);
    poner(d, "codigo", codigo);
    poner(d, "duracion", duracion);
    poner(d, "K_casoBase", kBase);
    poner(d, "K_cM", kMejorado);
    poner(d, "inversion", inversion);
    poner(d, "superficieEnvolvente", area);
    poner(d, "justificacion", justificacion);
    return d;
}

}  // namespace sheets
