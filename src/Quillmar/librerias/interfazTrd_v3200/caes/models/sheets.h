// The C++ implementations of the measure-sheet classes' methods and
// properties, as the class declarations of sheetclasses.cpp bind them.
//
// One namespace per class, named by the class's code (Ficha_Res010_... is
// sheets::Res010; the changed-window record Ficha_Res070_Hueco is
// sheets::Res070_Hueco).  Every function receives the record as c[0] and the
// module's globals through c.global(...): look classes and imported functions
// up there at call time (c.global("Documento"), c.global("Ficha_Res010_envolvente_reformaMas25")).
//
// Who implements what:
//   * the constructors (`init`) of the eighteen sheet classes:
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

namespace sheets {

// The two headings that open the halves of several justification texts
// (UTF-8 source text; make the unicode text with qm::text).
inline constexpr char kSituacionPartida[] =
    "<br/><font size='12'><strong>SITUACI\xc3\x93N DE PARTIDA<br/></strong></font>";
inline constexpr char kTrasLaActuacion[] =
    "<br/><br/><font size='12'><strong>TRAS LA ACTUACI\xc3\x93N<br/></strong></font>";

// Ficha_Res010_envolvente_reformaMas25 (binds get_parametros_calculo, get_dict_datos, __init__)
namespace Res010 {
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
qm::Ref init(const qm::Call& c);
}  // namespace Res010

// Ficha_Res011_envolvente_reformaMas25 (binds __init__)
namespace Res011 {
qm::Ref init(const qm::Call& c);
}

// Ficha_Res020_envolvente_reformaMenos25 (binds get_parametros_calculo, get_dict_datos, __init__)
namespace Res020 {
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
qm::Ref init(const qm::Call& c);
}  // namespace Res020

// Ficha_Res021_envolvente_reformaMenos25 (binds __init__)
namespace Res021 {
qm::Ref init(const qm::Call& c);
}

// Ficha_Res080_envolvente_rehabilitacionProfunda (binds __init__, get_parametros_calculo,
// justificacion, get_dict_datos)
namespace Res080 {
qm::Ref init(const qm::Call& c);
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref justificacion(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
}  // namespace Res080

// Ficha_Res030_instalacion_solarTermica (binds __init__, get_parametros_calculo, get_dict_datos)
namespace Res030 {
qm::Ref init(const qm::Call& c);
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
}  // namespace Res030

// Ficha_Res060_instalacion_bombaDeCalor (binds __init__, get_parametros_calculo, get_dict_datos,
// getDocumentacion)
namespace Res060 {
qm::Ref init(const qm::Call& c);
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
qm::Ref getDocumentacion(const qm::Call& c);
}  // namespace Res060

// Ficha_Res070_envolvente_renovacionHuecos (binds __init__, get_parametros_calculo,
// getJustificacion, get_listado_huecos, get_dict_datos)
namespace Res070 {
qm::Ref init(const qm::Call& c);
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref getJustificacion(const qm::Call& c);
qm::Ref get_listado_huecos(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
}  // namespace Res070

// Ficha_Res071_envolvente_renovacionHuecos (binds __init__)
namespace Res071 {
qm::Ref init(const qm::Call& c);
}

// Ficha_Res070_Hueco, the changed-window record (binds get_dict_datos; no constructor)
namespace Res070_Hueco {
qm::Ref get_dict_datos(const qm::Call& c);
}

// Ficha_Ter030_instalacion_luminariasLED (binds __init__, tiempo_utilizacion as a read-only
// property, get_parametros_calculo, get_dict_datos)
namespace Ter030 {
qm::Ref init(const qm::Call& c);
qm::Ref tiempo_utilizacion(const qm::Call& c);  // property getter: c[0] is the record
qm::Ref get_parametros_calculo(const qm::Call& c);
qm::Ref get_dict_datos(const qm::Call& c);
}  // namespace Ter030

// The remaining classes bind only their constructor.
namespace Ter010 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter010_envolvente_reformaMas25
namespace Ter011 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter011_envolvente_reformaMas25
namespace Ter020 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter020_envolvente_reformaMenos25
namespace Ter021 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter021_envolvente_reformaMenos25
namespace Ter060 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter060_envolvente_renovacionHuecos
namespace Ter061 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter061_envolvente_renovacionHuecos
namespace Ter080 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter080_envolvente_rehabilitacionProfunda
namespace Ter100 { qm::Ref init(const qm::Call& c); }  // Ficha_Ter100_instalacion_bombaDeCalor

}  // namespace sheets

#endif  // QM_CAES_MODELS_SHEETS_H
