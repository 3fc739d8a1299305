// Placeholders of the sheet constructors and of the RES010, RES020, RES030,
// RES060 and TER030 families: each raises NotImplementedError until the
// family's own file replaces this one.
#include "sheets.h"

namespace {
// Raises NotImplementedError with the call's own name as its message; "%.200s" keeps at most 200
// bytes of that name, so a long name cannot bloat the message.
qm::Ref todo(const qm::Call& c) { qm::raise_format(PyExc_NotImplementedError, "%.200s", c.name()); }
}  // namespace

namespace sheets {
namespace Res010 {
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
qm::Ref init(const qm::Call& c) { return todo(c); }
}  // namespace Res010
namespace Res011 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Res020 {
// The RES020 stubs forward exactly as the RES010 ones do; the three differ only in the name their
// call carries.
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
qm::Ref init(const qm::Call& c) { return todo(c); }
}  // namespace Res020
namespace Res021 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Res080 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Res030 {
// The stubs keep no state and do not call one another, so the order of the calls does not matter.
qm::Ref init(const qm::Call& c) { return todo(c); }
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
}  // namespace Res030
namespace Res060 {
// getDocumentacion is the one entry point here besides init and the calculation pair, and it fails
// the same way.
qm::Ref init(const qm::Call& c) { return todo(c); }
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
qm::Ref getDocumentacion(const qm::Call& c) { return todo(c); }
}  // namespace Res060
namespace Res070 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Res071 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter030 {
// tiempo_utilizacion is a stub too, so no activity is looked up and no hours figure is produced;
// any caller gets the error instead.
qm::Ref init(const qm::Call& c) { return todo(c); }
qm::Ref tiempo_utilizacion(const qm::Call& c) { return todo(c); }
qm::Ref get_parametros_calculo(const qm::Call& c) { return todo(c); }
qm::Ref get_dict_datos(const qm::Call& c) { return todo(c); }
}  // namespace Ter030
namespace Ter010 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter011 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter020 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter021 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter060 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter061 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter080 { qm::Ref init(const qm::Call& c) { return todo(c); } }
namespace Ter100 { qm::Ref init(const qm::Call& c) { return todo(c); } }
}  // namespace sheets
