// The base measure sheet and a sheet's required documents.
#include "models.h"

namespace {

const qm::Name n_HE1("HE1");
const qm::Name n_coeficienteGgradosHora("coeficienteGgradosHora");

// One row of the standard document list; seGenera and seModifica are copied unchanged into the
// record's boolean fields of the same names.
struct Documento {
    const char* nombre;  // UTF-8
    bool seGenera;
    bool seModifica;
};

// The standard documents of a sheet, in order.
const Documento kDocumentos[7] = {
    {"Declaraci\xc3\xb3n responsable", true, true},
    {"Convenio CAE", true, true},
    {"Ficha ahorros energ\xc3\xa9ticos", true, false},
    {"Certificado de eficiencia energ\xc3\xa9tica_Estado final", true, true},
    {"Facturas justificativas de la inversi\xc3\xb3n realizada", false, true},
    {"Informe fotogr\xc3\xa1" "fico", false, true},
    {"Declaraci\xc3\xb3n responsable referida a la solicitud ayudas p\xc3\xba" "blicas", true, true},
};

// The energy saving times the price per kWh.
qm::Ref py_Ficha_ahorroEconomico(const qm::Call& c) {
    // c[0] is the instance the property is read on.
    PyObject* self = c[0];
    qm::Ref energia = qm::getattr(self, n_ahorroEnergetico);
    qm::Ref precio = qm::getattr(self, n_preciokWh);
    // Both fields default to 0.0, so an untouched sheet yields 0.0; with ahorroEnergetico 1000 and
    // preciokWh 0.12 the result is 120.
    return qm::mul(energia, precio);
}

// Seven new documents linked to the sheet.
qm::Ref py_Ficha_getDocumentacion(const qm::Call& c) {
    PyObject* self = c[0];
    // Each call builds seven fresh Documento objects, one per row in table order; nothing looks
    // for existing ones, so a second call builds seven more.
    for (const Documento& doc : kDocumentos) {
        // The class is looked up in the module globals at call time, on every pass.
        qm::Ref clase = c.global(n_Documento);
        qm::Ref d = qm::call(clase);
        qm::setattr(d, n_nombre, qm::text(doc.nombre));
        // Every standard document gets the same type text.
        qm::setattr(d, n_tipo, qm::text("pdf"));
        qm::setattr(d, n_seGenera, doc.seGenera ? Py_True : Py_False);
        qm::setattr(d, n_seModifica, doc.seModifica ? Py_True : Py_False);
        // The link to the sheet is the only place the new record is kept, because the method
        // returns None rather than the objects; they are reachable through the related name
        // "documentos".
        qm::setattr(d, n_ficha, self);
    }
    return qm::none();
}

// The degree-hour coefficient of the base project's climate zone.
qm::Ref py_Ficha_G(const qm::Call& c) {
    PyObject* self = c[0];
    // Looked up at call time, so the global only has to exist when G is read, not when the class
    // is declared.
    qm::Ref f = c.global(n_coeficienteGgradosHora);
    qm::Ref actuacion = qm::getattr(self, n_actuacion);
    qm::Ref conjunto = qm::getattr(actuacion, n_conjunto);
    qm::Ref proyecto = qm::getattr(conjunto, n_proyecto);
    // Reaches the project through actuacion, then conjunto, then proyecto; the HE1 value is passed
    // as the only positional argument.
    qm::Ref zona = qm::getattr(proyecto, n_HE1);
    return qm::call(f, {zona.get()});
}

// Ignores self and always returns None.
qm::Ref py_Ficha_get_parametros_calculo(const qm::Call&) { return qm::none(); }

// The record base constructor only.
qm::Ref py_Documento_init(const qm::Call& c) {
    PyObject* self = c[0];
    // Runs the base class constructor with self only, so the fields keep their declared defaults
    // until set, as getDocumentacion does.
    qm::super_init(c, n_Documento, self);
    return qm::none();
}


}  // namespace

namespace models {

// Needs Model, Manager and Actuacion already bound as module globals, so it must run after
// declare_Actuacion, as the module order in models.h gives.
void declare_Ficha(qm::Init& m) {
    qm::Ref base = m.global("Model");
    qm::ClassBuilder k = m.cls("Ficha", {base.get()});
    // Each class gets its own new Manager instance.
    k.attr("objects", qm::call(m.global("Manager")));
    k.attr("nombre", field(m, "CharField",
                           {{"required", Py_True}, {"verbose_name", qm::text("Nombre de la medida de mejora").get()}}));
    k.attr("codigo", field(m, "CharField",
                           {{"required", Py_True}, {"verbose_name", qm::text("C\xc3\xb3" "digo de la medida de mejora").get()}}));
    k.attr("actuacion", field(m, "ForeignKey",
                              {{"model", m.global("Actuacion").get()}, {"related_name", qm::text("fichas").get()}}));
    k.attr("preciokWh", field(m, "FloatField", {{"verbose_name", qm::text("Precio kWh").get()}, {"default", qm::real(0.0).get()}}));
    // The one byte label in Windows-1252: o with acute accent 0xF3, euro sign 0x80.
    k.attr("inversion", field(m, "FloatField",
                              {{"verbose_name", qm::bytes("Inversi\xf3n [\x80]").get()}, {"default", qm::real(0.0).get()}}));
    k.attr("ahorroEnergetico", field(m, "FloatField", {{"verbose_name", qm::text("Ahorro energ\xc3\xa9tico").get()},
                                                       {"default", qm::real(0.0).get()}}));
    // Unlike the other float fields, duracion defaults to 10.0 and Fp (below) to 1.0.
    k.attr("duracion", field(m, "FloatField", {{"verbose_name", qm::text("Duraci\xc3\xb3n en a\xc3\xb1os de la medida").get()},
                                               {"default", qm::real(10.0).get()}}));
    k.attr("version", field(m, "CharField",
                            {{"required", Py_True},
                             {"default", qm::text("0.0").get()},
                             {"verbose_name", qm::text("Versi\xc3\xb3n con la que se realiza el c\xc3\xa1lculo").get()}}));
    k.attr("Fp", field(m, "FloatField",
                       {{"verbose_name", qm::text("Factor de ponderaci\xc3\xb3n").get()}, {"default", qm::real(1.0).get()}}));
    k.attr("avisoProcesado",
           field(m, "CharField",
                 {{"verbose_name", qm::text("Avisos que se producen durante el procesado de la ficha").get()},
                  {"default", qm::bytes("").get()}}));
    // Read-only: computed on each read from ahorroEnergetico and preciokWh, never stored.
    k.property("ahorroEconomico", py_Ficha_ahorroEconomico);
    k.method("getDocumentacion", {"self"}, py_Ficha_getDocumentacion);
    k.property("G", py_Ficha_G);
    k.method("get_parametros_calculo", {"self"}, py_Ficha_get_parametros_calculo);
    // Binding the class as a module global lets declare_Documento find it for its ForeignKey, so
    // Ficha must be declared first.
    m.bind("Ficha", k.build());
}

void declare_Documento(qm::Init& m) {
    qm::Ref base = m.global("Model");
    qm::ClassBuilder k = m.cls("Documento", {base.get()});
    k.attr("objects", qm::call(m.global("Manager")));
    k.attr("nombre", field(m, "CharField", {{"required", Py_True}, {"verbose_name", qm::text("Nombre del documento").get()}}));
    k.attr("tipo", field(m, "CharField", {{"required", Py_True}, {"verbose_name", qm::text("Tipo").get()}}));
    k.attr("seGenera", field(m, "BooleanField", {{"required", Py_True},
                                                 {"default", Py_False},
                                                 {"verbose_name", qm::text("\xc2\xbfse genera la ficha?").get()}}));
    k.attr("seModifica", field(m, "BooleanField", {{"required", Py_True},
                                                   {"default", Py_False},
                                                   {"verbose_name", qm::text("\xc2\xbftiene que ser firmado o editado?").get()}}));
    k.attr("ficha", field(m, "ForeignKey", {{"model", m.global("Ficha").get()}, {"related_name", qm::text("documentos").get()}}));
    // Declared with self as its only parameter, so Documento() accepts no field values as
    // arguments.
    k.method("__init__", {"self"}, py_Documento_init);
    m.bind("Documento", k.build());
}

}  // namespace models
