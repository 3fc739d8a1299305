// Records of a CAE action: the savings owner, the representatives and the
// intermediary, the action with its sheet selection, totals and server
// submission, the base measure sheet and its documents, and the
// standardized measure-sheet classes.
//
// Loading runs the module's statements in order: the imports, then the class
// statements.  The default profile of the query account is a setting of the
// add-on ([caes] perfilConsulta, docs/settings.md), bound last as the module
// attribute of the same name.
#include "models.h"
#include "qs/settings.h"

namespace {

// from <module> import a, b, ...: one import with the whole list, then each
// name bound in turn, so that the names before a missing one stay bound.
void from_import(qm::Init& m, const char* module, std::initializer_list<const char*> names) {
    qm::Ref mod = m.import_for(module, names);
    for (const char* name : names) m.bind(name, qm::import_attr(mod, name));
}

}  // namespace

namespace models {

qm::Ref field(const qm::Init& m, const char* field_class, Keywords kw) {
    qm::Ref k = m.global(field_class);
    return qm::call_kw(k, {}, kw);
}

bool has_attr(PyObject* o, const qm::Name& name) {
    qm::Ref v = qm::Ref::steal_or_null(PyObject_GetAttr(o, name.get()));
    if (v) return true;
    qm::clear_error();  // as hasattr: only an Exception means "no"
    return false;
}

bool class_name_is(PyObject* o, const char* name) {
    qm::Ref k = qm::getattr(o, n_dunder_class);
    qm::Ref nombre = qm::getattr(k, n_dunder_name);
    qm::Ref literal = qm::bytes(name);
    return qm::eq(nombre, literal);
}

void bind_settings(qm::Init& m) {
    std::vector<qm::Ref> values = qs::read_settings(m, "caes", {"perfilConsulta"});
    m.bind("perfilConsulta", values[0] ? values[0] : qm::none());
}

}  // namespace models

QM_MODULE_INIT(models) {
    QM_AT; m.bind("json", m.import_module("json"));
    QM_AT; from_import(m, "Quillmar.librerias.interfazTrd_v3200.caes.serverLink", {"postCreacionActuacionCae"});
    QM_AT; from_import(m, "Quillmar.librerias.interfazTrd_v3200.caes.zoneCoefficients", {"coeficienteGgradosHora"});
    QM_AT; from_import(m, "Quillmar.librerias.interfazTrd_v3200.models", {"ConjuntoMedidaMejora", "Proyecto"});
    QM_AT; from_import(m, "Quillmar.librerias.recordKit_v124.models",
                       {"Model", "Manager", "FloatField", "CharField", "ListField", "OneToOneField", "ForeignKey",
                        "BooleanField", "ChoiceField", "DateField"});
    QM_AT; from_import(m, "docPress.pdf",
                       {"caePDF_ficha_Res020_rehabilitacionEnvolventeTermicaFinal",
                        "caePDF_ficha_Res070_envolvente_renovacionHuecos",
                        "caePDF_ficha_Res030_instalacion_termicaConSolarTermica",
                        "caePDF_ficha_Res010_envolvente_reformaMas25", "caePDF_ficha_Res080_rehabilitacionProfunda"});
    QM_AT; m.bind("datetime", m.import_module("datetime"));
    QM_AT; from_import(m, "reportlab.platypus", {"Paragraph", "Table", "TableStyle", "Spacer"});
    QM_AT; from_import(m, "reportlab.lib.styles", {"getSampleStyleSheet"});
    QM_AT; from_import(m, "reportlab.lib.units", {"cm"});
    QM_AT; from_import(m, "reportlab.lib", {"colors"});
    QM_AT; from_import(m, "reportlab.pdfbase", {"pdfmetrics"});
    QM_AT; from_import(m, "reportlab.pdfbase.ttfonts", {"TTFont"});
    QM_AT; from_import(m, "reportlab.platypus", {"Paragraph", "Spacer", "Table"});
    QM_AT; from_import(m, "reportlab.lib.styles", {"getSampleStyleSheet", "ParagraphStyle"});
    QM_AT; m.bind("sys", m.import_module("sys"));
    QM_AT; from_import(m, "reportlab.platypus", {"Preformatted"});
    QM_AT; from_import(m, "reportlab.lib.styles", {"ParagraphStyle"});
    QM_AT; from_import(m, "Quillmar.librerias.interfazTrd_v3200.caes.idChecks",
                       {"comprobacionCIF", "comprobacionLetraNIE", "comprobacionLetraDNI"});

    QM_AT; models::declare_PropietarioAhorro(m);
    QM_AT; models::declare_RepresentanteAhorro(m);
    QM_AT; models::declare_Intermediario(m);
    QM_AT; models::declare_RepresentanteAhorroIntermediario(m);
    QM_AT; models::declare_Actuacion(m);
    QM_AT; models::declare_Ficha(m);
    QM_AT; models::declare_Documento(m);

    for (const models::SheetClass& decl : models::sheet_classes()) {
        QM_AT; models::declare_sheet_class(m, decl);
    }

    QM_AT; models::bind_settings(m);
}
