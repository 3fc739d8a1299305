// The class statements of the standardized measure sheets and of the record
// of a window whose U-value changed, as one table that the module reads in
// order.  Their methods are the functions of sheets.h; each body binds
// `objects`, its fields and its methods in this order.
#include "models.h"
#include "sheets.h"

#include <utility>
#include <vector>

namespace models {

namespace {

// The text slot holds the verbose name. The default is 0.0 unless given, as with
// rendimientoCaldera at 0.92.
SheetField float_field(const char* name, const char* verbose, double def = 0.0) {
    return {SheetField::kFloat, name, verbose, def};
}

// The text slot holds the related name here. The model is kept as a name and looked up only when
// make_field runs.
SheetField foreign_key(const char* name, const char* model, const char* related_name) {
    return {SheetField::kForeignKey, name, related_name, 0.0, model};
}

// No text and no model; only the choices are kept.
SheetField choice_field(const char* name, std::vector<const char*> choices) {
    return {SheetField::kChoice, name, nullptr, 0.0, nullptr, std::move(choices)};
}

}  // namespace

// A class documentation as the class statement indents it.
#define QM_DOC(text) "\n    " text "\n    "

// Built once, on the first call, as a function-local static. declare_sheet_class looks each base
// up as a global when it runs, so every base must be declared before the entries that use it:
// Ficha before all of them, Res010 before Res011 and Ter010, Ter010 before Ter011. Each entry
// lists the class name, the base name, the optional documentation, the fields, and the methods as
// name, implementation, property flag and optional documentation.
const std::vector<SheetClass>& sheet_classes() {
    static const std::vector<SheetClass> s = {
        {"Ficha_Res010_envolvente_reformaMas25", "Ficha", nullptr,
         {float_field("K_casoBase", "K_casoBase"),
          float_field("K_cM", "K_cM: caso mejorado"),
          float_field("superficieEnvolvente", "Superficie envolvente")},
         {{"get_parametros_calculo", sheets::py_Ficha_Res010_envolvente_reformaMas25_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res010_envolvente_reformaMas25_get_dict_datos, false},
          {"__init__", sheets::py_Ficha_Res010_envolvente_reformaMas25_init, false}}},
        {"Ficha_Res011_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Res011_envolvente_reformaMas25_init, false}}},
        {"Ficha_Res020_envolvente_reformaMenos25", "Ficha", nullptr,
         {float_field("u_casoBase", "U antes [W/m\xc2\xb2K]"),
          float_field("u_cM", "U despu\xc3\xa9s [W/m\xc2\xb2K]"),
          float_field("superficieEnvolvente", "Superficie envolvente")},
         {{"get_parametros_calculo", sheets::py_Ficha_Res020_envolvente_reformaMenos25_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res020_envolvente_reformaMenos25_get_dict_datos, false},
          {"__init__", sheets::py_Ficha_Res020_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Res021_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Res021_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Res080_envolvente_rehabilitacionProfunda", "Ficha", QM_DOC("class: Rehabilitacion profunda"),
         {float_field("enFinalAntesActuacion", "enFinalAntesActuacion (kWh)"),
          float_field("enFinalDespuesActuacion", "enFinalDespuesActuacion (kWh)")},
         {{"__init__", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_parametros_calculo, false,
           "\n        class: Ficha_Res080_envolvente_rehabilitacionProfunda\n        "},
          {"justificacion", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_justificacion, false},
          {"get_dict_datos", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_dict_datos, false}}},
        {"Ficha_Res030_instalacion_solarTermica", "Ficha", QM_DOC("class: Ficha_Res30_instalacion_solarTermica"),
         {float_field("e_st_nueva",
                      "Energ\xc3\xad" "a solar t\xc3\xa9rmica aportada por la instalaci\xc3\xb3n al a\xc3\xb1o"),
          float_field("e_st_anterior",
                      "Energ\xc3\xad" "a solar t\xc3\xa9rmica que aportaba la instalaci\xc3\xb3n anterior al a\xc3\xb1o")},
         {{"__init__", sheets::py_Ficha_Res030_instalacion_solarTermica_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res030_instalacion_solarTermica_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res030_instalacion_solarTermica_get_dict_datos, false}}},
        {"Ficha_Res060_instalacion_bombaDeCalor", "Ficha", QM_DOC("class: Ficha_Res060_instalacion_bombaDeCalor"),
         {float_field("demandaCalefaccion", "ddaCal"),
          float_field("demandaACS", "ddaACS"),
          float_field("superficie", "superficie calificable"),
          float_field("rendimientoCaldera", "rendimiento caldera f\xc3\xb3sil", 0.92),
          float_field("sCOPbdc", "SCOP_Cal"),
          float_field("sCOPdhw", "SCOP_ACS")},
         {{"__init__", sheets::py_Ficha_Res060_instalacion_bombaDeCalor_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res060_instalacion_bombaDeCalor_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res060_instalacion_bombaDeCalor_get_dict_datos, false},
          {"getDocumentacion", sheets::py_Ficha_Res060_instalacion_bombaDeCalor_getDocumentacion, false}}},
        {"Ficha_Res070_envolvente_renovacionHuecos", "Ficha", QM_DOC("class: Renovaci\xc3\xb3n huecos"), {},
         {{"__init__", sheets::py_Ficha_Res070_envolvente_renovacionHuecos_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res070_envolvente_renovacionHuecos_get_parametros_calculo, false},
          {"getJustificacion", sheets::py_Ficha_Res070_envolvente_renovacionHuecos_getJustificacion, false},
          {"get_listado_huecos", sheets::py_Ficha_Res070_envolvente_renovacionHuecos_get_listado_huecos, false},
          {"get_dict_datos", sheets::py_Ficha_Res070_envolvente_renovacionHuecos_get_dict_datos, false}}},
        {"Ficha_Res071_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos",
         QM_DOC("class: Renovaci\xc3\xb3n huecos"), {}, {{"__init__", sheets::py_Ficha_Res071_envolvente_renovacionHuecos_init, false}}},
        // The changed-window record: its relation to the window-renewal sheet class comes first.
        {"Ficha_Res070_Hueco", "Model",
         QM_DOC("class: Ficha_Res070_Hueco - el objeto son las caracteristicas del hueco que cambio"),
         {foreign_key("ficha", "Ficha_Res070_envolvente_renovacionHuecos", "huecos"),
          float_field("UhuecoExistente", "UhuecoExistente"),
          float_field("UhuecoMejorado", "UhuecoMejorado"),
          float_field("superficie", "Superficie del hueco")},
         {{"get_dict_datos", sheets::py_Ficha_Res070_Hueco_get_dict_datos, false}}},
        {"Ficha_Ter030_instalacion_luminariasLED", "Ficha", nullptr,
         {float_field("potencia_nueva", "Potencia nueva [kW]"),
          float_field("potencia_anterior", "Potencia anterior [kW]"),
          // The activities in order; the first is the default.
          choice_field("actividad", {"Oficinas", "Edificios educativos", "Hospitales", "Hoteles", "Restaurantes",
                                     "Instalaciones deportivas", "Comercio mayorista y minorista",
                                     "Industrias de fabricaci\xc3\xb3n"})},
         {{"__init__", sheets::py_Ficha_Ter030_instalacion_luminariasLED_init, false},
          {"tiempo_utilizacion", sheets::py_Ficha_Ter030_instalacion_luminariasLED_tiempo_utilizacion, true},
          {"get_parametros_calculo", sheets::py_Ficha_Ter030_instalacion_luminariasLED_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Ter030_instalacion_luminariasLED_get_dict_datos, false}}},
        {"Ficha_Ter010_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Ter010_envolvente_reformaMas25_init, false}}},
        {"Ficha_Ter011_envolvente_reformaMas25", "Ficha_Ter010_envolvente_reformaMas25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Ter011_envolvente_reformaMas25_init, false}}},
        {"Ficha_Ter020_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Ter020_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Ter021_envolvente_reformaMenos25", "Ficha_Ter020_envolvente_reformaMenos25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Ter021_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Ter060_envolvente_renovacionHuecos", "Ficha_Res070_envolvente_renovacionHuecos",
         QM_DOC("class: Renovaci\xc3\xb3n huecos"), {}, {{"__init__", sheets::py_Ficha_Ter060_envolvente_renovacionHuecos_init, false}}},
        {"Ficha_Ter061_envolvente_renovacionHuecos", "Ficha_Ter060_envolvente_renovacionHuecos",
         QM_DOC("class: Renovaci\xc3\xb3n huecos"), {}, {{"__init__", sheets::py_Ficha_Ter061_envolvente_renovacionHuecos_init, false}}},
        {"Ficha_Ter080_envolvente_rehabilitacionProfunda", "Ficha_Res080_envolvente_rehabilitacionProfunda",
         QM_DOC("class: Rehabilitacion profunda"), {}, {{"__init__", sheets::py_Ficha_Ter080_envolvente_rehabilitacionProfunda_init, false}}},
        {"Ficha_Ter100_instalacion_bombaDeCalor", "Ficha_Res060_instalacion_bombaDeCalor",
         QM_DOC("class: Ficha_Res060_instalacion_bombaDeCalor"), {}, {{"__init__", sheets::py_Ficha_Ter100_instalacion_bombaDeCalor_init, false}}},
    };
    // Returns a reference to that one static vector; callers never get a copy.
    return s;
}

#undef QM_DOC

namespace {

// The field object of a field statement, its arguments evaluated in the
// order the statement writes them, then the field class looked up.
qm::Ref make_field(const qm::Init& m, const SheetField& f) {
    // The verbose name comes from text and the default from def. A float field leaves the model
    // slot unused.
    if (f.kind == SheetField::kFloat) {
        qm::Ref verbose = qm::text(f.text);
        qm::Ref def = qm::real(f.def);
        return field(m, "FloatField", {{"verbose_name", verbose.get()}, {"default", def.get()}});
    }
    if (f.kind == SheetField::kForeignKey) {
        // The related class is the module global of that name now.
        qm::Ref destino = m.global(f.model);
        // For a foreign key the text slot is read as the related name, not as a verbose name.
        qm::Ref related = qm::text(f.text);
        return field(m, "ForeignKey", {{"model", destino.get()}, {"related_name", related.get()}});
    }
    // Any kind other than float or foreign key is treated as a choice field. The choices become a
    // list of texts in table order.
    Py_ssize_t n = static_cast<Py_ssize_t>(f.choices.size());
    qm::Ref opciones = qm::new_list(n);
    for (Py_ssize_t i = 0; i < n; ++i) qm::list_set(opciones, i, qm::text(f.choices[static_cast<size_t>(i)]));
    // The first choice is the default, so the choices must not be empty; front() on an empty
    // vector is undefined. For actividad the default is "Oficinas".
    qm::Ref def = qm::text(f.choices.front());
    return field(m, "ChoiceField", {{"choices", opciones.get()}, {"default", def.get()}, {"required", Py_True}});
}

}  // namespace

// Runs once per table entry, in table order, inside module loading. The base is whatever global
// has that name at this moment, and the new class is bound only at the end, so later entries can
// use it as a base or as a foreign-key target.
void declare_sheet_class(qm::Init& m, const SheetClass& decl) {
    qm::Ref base = m.global(decl.base);
    qm::ClassBuilder k = m.cls(decl.name, {base.get()}, decl.doc);
    // objects is bound before the fields, as in the hand-written record classes.
    k.attr("objects", qm::call(m.global("Manager")));
    // Fields are added in table order. Subclasses with an empty field list keep the fields of
    // their base, as Ter100 does from Res060.
    for (const SheetField& f : decl.fields) k.attr(f.name, make_field(m, f));
    for (const SheetMethod& f : decl.methods) {
        // Only tiempo_utilizacion has the property flag set. A property gets no documentation, and
        // every other method takes only self.
        if (f.property)
            k.property(f.name, f.impl);
        else
            k.method(f.name, {"self"}, f.impl, f.doc);
    }
    m.bind(decl.name, k.build());
}

}  // namespace models
