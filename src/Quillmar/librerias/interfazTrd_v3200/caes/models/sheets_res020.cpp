// RES020 family (RES020, RES021, TER020, TER021): retrofit of the opaque
// envelope up to 25 %, from the U-values and area that the measure set gives.
#include "sheets.h"
#include "sheets_common.h"

namespace {
const qm::Name n_get_UcasoBase("get_UcasoBase");
const qm::Name n_get_UcasoBase_justificacion("get_UcasoBase_justificacion");
const qm::Name n_get_UcasoMejorado("get_UcasoMejorado");
const qm::Name n_get_UcasoMejorado_justificacion("get_UcasoMejorado_justificacion");
const qm::Name n_u_casoBase("u_casoBase");
const qm::Name n_u_cM("u_cM");
const qm::Name n_u_casoBase_justificacion("u_casoBase_justificacion");
const qm::Name n_u_cM_justificacion("u_cM_justificacion");

// Reads the measure set anew and calls the named method on it with no arguments.
qm::Ref call_conjunto_method(PyObject* self, const qm::Name& metodo) {
    qm::Ref cj = sheets::conjunto(self);
    return qm::call_method(cj, metodo);
}
}  // namespace

namespace sheets {

// Unlike the RES010 family, the U-values and the area all come from the measure set's own methods.
// There is no early return when no improved project exists.
qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_get_parametros_calculo(const qm::Call& c) {
    PyObject* self = c[0];
    call_conjunto_method(self, n_convierteEnCasoBase);
    {
        qm::Ref u = call_conjunto_method(self, n_get_UcasoBase);
        qm::setattr(self, n_u_casoBase, redondear(u, 3));
    }
    {
        qm::Ref texto = call_conjunto_method(self, n_get_UcasoBase_justificacion);
        qm::setattr(self, n_u_casoBase_justificacion, texto);
    }
    // get_UcasoMejorado must yield exactly two items, the improved U-value and the affected area.
    // Any other count raises ValueError from desempaquetar.
    qm::Ref par = call_conjunto_method(self, n_get_UcasoMejorado);
    std::vector<qm::Ref> u_area = desempaquetar(par, 2);
    // Only the U-value is rounded here, to 3 decimals. The area is stored as it was returned and
    // is rounded to 1 decimal when the dictionary is built.
    qm::setattr(self, n_u_cM, redondear(u_area[0], 3));
    qm::setattr(self, n_superficieEnvolvente, u_area[1]);
    {
        qm::Ref texto = call_conjunto_method(self, n_get_UcasoMejorado_justificacion);
        qm::setattr(self, n_u_cM_justificacion, texto);
    }
    return qm::none();
}

qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_get_dict_datos(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref codigo = qm::getattr(self, n_codigo);
    qm::Ref duracion = qm::getattr(self, n_duracion);
    qm::Ref uBase = qm::getattr(self, n_u_casoBase);
    qm::Ref uMejorado = qm::getattr(self, n_u_cM);
    qm::Ref area;
    {
        qm::Ref a = qm::getattr(self, n_superficieEnvolvente);
        // The area is reported to 1 decimal, so 123.456 becomes 123.5.
        area = redondear(a, 1);
    }
    qm::Ref justificacion = unir_textos(self, n_u_casoBase_justificacion, n_u_cM_justificacion);
    // Six entries are set in the literal's order, so the keys list as that literal would.
    qm::Ref d = diccionario(6);
    poner(d, "codigo", codigo);
    poner(d, "duracion", duracion);
    poner(d, "u_casoBase", uBase);
    poner(d, "u_cM", uMejorado);
    poner(d, "superficieEnvolvente", area);
    poner(d, "justificacion", justificacion);
    return d;
}

}  // namespace sheets
