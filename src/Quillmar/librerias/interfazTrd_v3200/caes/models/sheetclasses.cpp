// The class statements of the standardized measure sheets and of the record
// of a window whose U-value changed.  Their methods are the functions of
// sheets.h; each body binds `objects`, its fields and its methods in this
// order.
#include "models.h"
#include "sheets.h"

#include <vector>

namespace {

struct FloatDecl {
    const char* name;
    const char* verbose;  // UTF-8, made a unicode text
    double def;
};

struct MethodDecl {
    const char* name;
    qm::Impl impl;
    bool property;  // read-only property instead of a method
    const char* doc = nullptr;  // byte text of the method's doc, or none
};

struct SheetDecl {
    const char* name;
    const char* base;
    const char* doc;  // byte text, UTF-8; null for none
    std::vector<FloatDecl> floats;
    std::vector<MethodDecl> methods;
};

#define QM_DOC(text) "\n    " text "\n    "

const std::vector<SheetDecl>& declarations() {
    static const std::vector<SheetDecl> s = {
        {"Ficha_Res010_envolvente_reformaMas25", "Ficha", nullptr,
         {{"K_casoBase", "K_casoBase", 0.0},
          {"K_cM", "K_cM: caso mejorado", 0.0},
          {"superficieEnvolvente", "Superficie envolvente", 0.0}},
         {{"get_parametros_calculo", sheets::py_Ficha_Res010_envolvente_reformaMas25_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res010_envolvente_reformaMas25_get_dict_datos, false},
          {"__init__", sheets::py_Ficha_Res010_envolvente_reformaMas25_init, false}}},
        {"Ficha_Res011_envolvente_reformaMas25", "Ficha_Res010_envolvente_reformaMas25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Res011_envolvente_reformaMas25_init, false}}},
        {"Ficha_Res020_envolvente_reformaMenos25", "Ficha", nullptr,
         {{"u_casoBase", "U antes [W/m\xc2\xb2K]", 0.0},
          {"u_cM", "U despu\xc3\xa9s [W/m\xc2\xb2K]", 0.0},
          {"superficieEnvolvente", "Superficie envolvente", 0.0}},
         {{"get_parametros_calculo", sheets::py_Ficha_Res020_envolvente_reformaMenos25_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res020_envolvente_reformaMenos25_get_dict_datos, false},
          {"__init__", sheets::py_Ficha_Res020_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Res021_envolvente_reformaMenos25", "Ficha_Res020_envolvente_reformaMenos25", nullptr, {},
         {{"__init__", sheets::py_Ficha_Res021_envolvente_reformaMenos25_init, false}}},
        {"Ficha_Res080_envolvente_rehabilitacionProfunda", "Ficha", QM_DOC("class: Rehabilitacion profunda"),
         {{"enFinalAntesActuacion", "enFinalAntesActuacion (kWh)", 0.0},
          {"enFinalDespuesActuacion", "enFinalDespuesActuacion (kWh)", 0.0}},
         {{"__init__", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_parametros_calculo, false,
           "\n        class: Ficha_Res080_envolvente_rehabilitacionProfunda\n        "},
          {"justificacion", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_justificacion, false},
          {"get_dict_datos", sheets::py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_dict_datos, false}}},
        {"Ficha_Res030_instalacion_solarTermica", "Ficha", QM_DOC("class: Ficha_Res30_instalacion_solarTermica"),
         {{"e_st_nueva", "Energ\xc3\xad" "a solar t\xc3\xa9rmica aportada por la instalaci\xc3\xb3n al a\xc3\xb1o", 0.0},
          {"e_st_anterior",
           "Energ\xc3\xad" "a solar t\xc3\xa9rmica que aportaba la instalaci\xc3\xb3n anterior al a\xc3\xb1o", 0.0}},
         {{"__init__", sheets::py_Ficha_Res030_instalacion_solarTermica_init, false},
          {"get_parametros_calculo", sheets::py_Ficha_Res030_instalacion_solarTermica_get_parametros_calculo, false},
          {"get_dict_datos", sheets::py_Ficha_Res030_instalacion_solarTermica_get_dict_datos, false}}},
        {"Ficha_Res060_instalacion_bombaDeCalor", "Ficha", QM_DOC("class: Ficha_Res060_instalacion_bombaDeCalor"),
         {{"demandaCalefaccion", "ddaCal", 0.0},
          {"demandaACS", "ddaACS", 0.0},
          {"superficie", "superficie calificable", 0.0},
          {"rendimientoCaldera", "rendimiento caldera f\xc3\xb3sil", 0.92},
          {"sCOPbdc", "SCOP_Cal", 0.0},
          {"sCOPdhw", "SCOP_ACS", 0.0}},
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
        // The changed-window record; its relation `ficha` comes first (see below).
        {"Ficha_Res070_Hueco", "Model",
         QM_DOC("class: Ficha_Res070_Hueco - el objeto son las caracteristicas del hueco que cambio"),
         {{"UhuecoExistente", "UhuecoExistente", 0.0},
          {"UhuecoMejorado", "UhuecoMejorado", 0.0},
          {"superficie", "Superficie del hueco", 0.0}},
         {{"get_dict_datos", sheets::py_Ficha_Res070_Hueco_get_dict_datos, false}}},
        // Its choice field `actividad` follows the float fields (see below).
        {"Ficha_Ter030_instalacion_luminariasLED", "Ficha", nullptr,
         {{"potencia_nueva", "Potencia nueva [kW]", 0.0}, {"potencia_anterior", "Potencia anterior [kW]", 0.0}},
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
    return s;
}

// The activities of the LED lighting sheet, in order; the first is the default.
const char* const kActividades[8] = {"Oficinas",
                                     "Edificios educativos",
                                     "Hospitales",
                                     "Hoteles",
                                     "Restaurantes",
                                     "Instalaciones deportivas",
                                     "Comercio mayorista y minorista",
                                     "Industrias de fabricaci\xc3\xb3n"};

}  // namespace

namespace models {

void declare_sheet_class(qm::Init& m, int index) {
    const SheetDecl& decl = declarations().at(static_cast<size_t>(index));
    qm::Ref base = m.global(decl.base);
    qm::ClassBuilder k = m.cls(decl.name, {base.get()}, decl.doc);
    k.attr("objects", qm::call(m.global("Manager")));
    if (index == 9) {
        // The window's sheet: the class object of the window-renewal sheet itself.
        qm::Ref destino = m.global("Ficha_Res070_envolvente_renovacionHuecos");
        qm::Ref related = qm::text("huecos");
        k.attr("ficha", field(m, "ForeignKey", {{"model", destino.get()}, {"related_name", related.get()}}));
    }
    for (const FloatDecl& f : decl.floats) {
        qm::Ref verbose = qm::text(f.verbose);
        qm::Ref def = qm::real(f.def);
        k.attr(f.name, field(m, "FloatField", {{"verbose_name", verbose.get()}, {"default", def.get()}}));
    }
    if (index == 10) {
        qm::Ref opciones = qm::new_list(8);
        for (int i = 0; i < 8; ++i) qm::list_set(opciones, i, qm::text(kActividades[i]));
        qm::Ref def = qm::text(kActividades[0]);
        k.attr("actividad", field(m, "ChoiceField",
                                  {{"choices", opciones.get()}, {"default", def.get()}, {"required", Py_True}}));
    }
    for (const MethodDecl& f : decl.methods) {
        if (f.property)
            k.property(f.name, f.impl);
        else
            k.method(f.name, {"self"}, f.impl, f.doc);
    }
    m.bind(decl.name, k.build());
}

}  // namespace models
