// Placeholders of the RES070 family, of the changed-window record and of the
// RES080 family: each raises NotImplementedError until the family's own file
// replaces this one.
#include "sheets.h"

namespace {
qm::Ref todo(const qm::Call& c) { qm::raise_format(PyExc_NotImplementedError, "%.200s", c.name()); }
}  // namespace

namespace sheets {
namespace Res070 {
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref getJustificacion(const qm::Call& c) { return todo(c); }
qm::Ref get_listado_huecos(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
}  // namespace Res070
namespace Res070_Hueco { qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); } }
namespace Res080 {
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref justificacion(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
}  // namespace Res080
}  // namespace sheets
