// The C++ implementations of the measure-sheet classes' methods and
// properties, as the class declarations of sheetclasses.cpp bind them.
//
// Each is named py_<class>_<method> after the class that binds it (the
// constructor __init__: py_<class>_init, as CONTRIBUTING.md names special
// methods).  Every function receives the record as its first argument and
// the module's globals through c.global(...): look classes and imported
// functions up there at call time (c.global("Documento"),
// c.global("Ficha_Res010_envolvente_reformaMas25")).
//
// Who implements what:
//   * the constructors of the eighteen sheet classes:
//     sheets_constructors.cpp;
//   * RES010 family: sheets_res010.cpp; RES020 family: sheets_res020.cpp;
//     RES030: sheets_res030.cpp; RES060 with its getDocumentacion (and
//     TER100 by inheritance): sheets_res060.cpp; TER030 with its
//     tiempo_utilizacion property: sheets_ter030.cpp;
//   * RES070 family and Ficha_Res070_Hueco.get_dict_datos: sheets_res070.cpp;
//     RES080 family: sheets_res080.cpp;
//   * helpers shared by the sheet files: sheets_common.h / .cpp;
//   * Ficha's own members (getDocumentacion, G, ahorroEconomico,
//     get_parametros_calculo) and Documento: ficha.cpp; the class
//     statements that bind the functions below: sheetclasses.cpp.
#ifndef QM_CAES_MODELS_SHEETS_H
#define QM_CAES_MODELS_SHEETS_H

#include "qm/qm.h"
#include "names.h"

namespace sheets {

// The two headings that open the halves of several justification texts
// (UTF-8 source text; make the unicode text with qm::text).
inline constexpr char kSituacionPartida[] =
    "<br/><font size='12'><strong>SITUACI\xc3\x93N DE PARTIDA<br/></strong></font>";
inline constexpr char kTrasLaActuacion[] =
    "<br/><br/><font size='12'><strong>TRAS LA ACTUACI\xc3\x93N<br/></strong></font>";

// Ficha_Res010_envolvente_reformaMas25
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_get_dict_datos(const qm::Call& c);
qm::Ref py_Ficha_Res010_envolvente_reformaMas25_init(const qm::Call& c);

// Ficha_Res011_envolvente_reformaMas25
qm::Ref py_Ficha_Res011_envolvente_reformaMas25_init(const qm::Call& c);

// Ficha_Res020_envolvente_reformaMenos25
qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_get_dict_datos(const qm::Call& c);
qm::Ref py_Ficha_Res020_envolvente_reformaMenos25_init(const qm::Call& c);

// Ficha_Res021_envolvente_reformaMenos25
qm::Ref py_Ficha_Res021_envolvente_reformaMenos25_init(const qm::Call& c);

// Ficha_Res080_envolvente_rehabilitacionProfunda
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_init(const qm::Call& c);
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_get_dict_datos(const qm::Call& c);
qm::Ref py_Ficha_Res080_envolvente_rehabilitacionProfunda_justificacion(const qm::Call& c);

// Ficha_Res030_instalacion_solarTermica
qm::Ref py_Ficha_Res030_instalacion_solarTermica_init(const qm::Call& c);
qm::Ref py_Ficha_Res030_instalacion_solarTermica_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res030_instalacion_solarTermica_get_dict_datos(const qm::Call& c);

// Ficha_Res060_instalacion_bombaDeCalor
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_init(const qm::Call& c);
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_get_dict_datos(const qm::Call& c);
qm::Ref py_Ficha_Res060_instalacion_bombaDeCalor_getDocumentacion(const qm::Call& c);

// Ficha_Res070_envolvente_renovacionHuecos
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_init(const qm::Call& c);
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_listado_huecos(const qm::Call& c);
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_get_dict_datos(const qm::Call& c);
qm::Ref py_Ficha_Res070_envolvente_renovacionHuecos_getJustificacion(const qm::Call& c);

// Ficha_Res071_envolvente_renovacionHuecos
qm::Ref py_Ficha_Res071_envolvente_renovacionHuecos_init(const qm::Call& c);

// Ficha_Res070_Hueco
qm::Ref py_Ficha_Res070_Hueco_get_dict_datos(const qm::Call& c);

// Ficha_Ter030_instalacion_luminariasLED
qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_init(const qm::Call& c);
qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_tiempo_utilizacion(const qm::Call& c);
qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_get_parametros_calculo(const qm::Call& c);
qm::Ref py_Ficha_Ter030_instalacion_luminariasLED_get_dict_datos(const qm::Call& c);

// Ficha_Ter010_envolvente_reformaMas25
qm::Ref py_Ficha_Ter010_envolvente_reformaMas25_init(const qm::Call& c);

// Ficha_Ter011_envolvente_reformaMas25
qm::Ref py_Ficha_Ter011_envolvente_reformaMas25_init(const qm::Call& c);

// Ficha_Ter020_envolvente_reformaMenos25
qm::Ref py_Ficha_Ter020_envolvente_reformaMenos25_init(const qm::Call& c);

// Ficha_Ter021_envolvente_reformaMenos25
qm::Ref py_Ficha_Ter021_envolvente_reformaMenos25_init(const qm::Call& c);

// Ficha_Ter060_envolvente_renovacionHuecos
qm::Ref py_Ficha_Ter060_envolvente_renovacionHuecos_init(const qm::Call& c);

// Ficha_Ter061_envolvente_renovacionHuecos
qm::Ref py_Ficha_Ter061_envolvente_renovacionHuecos_init(const qm::Call& c);

// Ficha_Ter080_envolvente_rehabilitacionProfunda
qm::Ref py_Ficha_Ter080_envolvente_rehabilitacionProfunda_init(const qm::Call& c);

// Ficha_Ter100_instalacion_bombaDeCalor
qm::Ref py_Ficha_Ter100_instalacion_bombaDeCalor_init(const qm::Call& c);

}  // namespace sheets

#endif  // QM_CAES_MODELS_SHEETS_H
