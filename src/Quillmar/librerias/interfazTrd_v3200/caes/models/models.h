// Shared pieces of the CAE action records module: the class declarations
// that module.cpp runs in module order, and small helpers of the record code.
#ifndef QM_CAES_MODELS_MODELS_H
#define QM_CAES_MODELS_MODELS_H

#include "qm/qm.h"
#include "names.h"

#include <utility>

namespace models {

using Keywords = std::initializer_list<std::pair<const char*, PyObject*>>;

// A field statement of a class body: the field class looked up by name in the
// module namespace now, called with keyword arguments only.
qm::Ref field(const qm::Init& m, const char* field_class, Keywords kw);

// hasattr(o, name) as the interpreter's builtin does it: false when the read
// raises an Exception (the error is cleared), other errors pass.
bool has_attr(PyObject* o, const qm::Name& name);

// The text of the class name of o (o.__class__.__name__) equals the literal.
bool class_name_is(PyObject* o, const char* name);

// The class statements, in module order (parties.cpp, action.cpp, ficha.cpp,
// sheetclasses.cpp).  Each builds its class and binds it in the module.
void declare_PropietarioAhorro(qm::Init& m);
void declare_RepresentanteAhorro(qm::Init& m);
void declare_Intermediario(qm::Init& m);
void declare_RepresentanteAhorroIntermediario(qm::Init& m);
void declare_Actuacion(qm::Init& m);
void declare_Ficha(qm::Init& m);
void declare_Documento(qm::Init& m);

// The measure-sheet classes, by their position in the module (0 to 18).
constexpr int kSheetClasses = 19;
void declare_sheet_class(qm::Init& m, int index);

// The default profile setting, read while the module loads.
void bind_settings(qm::Init& m);

}  // namespace models

#endif  // QM_CAES_MODELS_MODELS_H
