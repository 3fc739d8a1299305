// Shared pieces of the CAE action records module: the class declarations
// that module.cpp runs in module order, and small helpers of the record code.
#ifndef QM_CAES_MODELS_MODELS_H
#define QM_CAES_MODELS_MODELS_H

#include "qm/qm.h"
#include "names.h"

#include <utility>
#include <vector>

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

// The class statements, in module order (parties.cpp, action.cpp, ficha.cpp;
// the sheets below).  Each builds its class and binds it in the module.
void declare_PropietarioAhorro(qm::Init& m);
void declare_RepresentanteAhorro(qm::Init& m);
void declare_Intermediario(qm::Init& m);
void declare_RepresentanteAhorroIntermediario(qm::Init& m);
void declare_Actuacion(qm::Init& m);
void declare_Ficha(qm::Init& m);
void declare_Documento(qm::Init& m);

// A field statement of a measure-sheet class body.
struct SheetField {
    enum Kind { kFloat, kForeignKey, kChoice };
    Kind kind = kFloat;
    const char* name = nullptr;
    // kFloat: the verbose name; kForeignKey: the related name (UTF-8, made a
    // unicode text).
    const char* text = nullptr;
    double def = 0.0;                  // kFloat: the default
    const char* model = nullptr;       // kForeignKey: the module global of the related class
    std::vector<const char*> choices;  // kChoice: UTF-8 texts in order; the first is the default
};

// A method of a measure-sheet class body, or a read-only property.
struct SheetMethod {
    const char* name;
    qm::Impl impl;
    bool property;              // read-only property instead of a method
    const char* doc = nullptr;  // byte text of the method's doc, or none
};

// One class statement of a measure sheet: the class, its base (a module
// global), its doc, then what its body binds after `objects`, in order.
struct SheetClass {
    const char* name;
    const char* base;
    const char* doc;  // byte text, UTF-8; null for none
    std::vector<SheetField> fields;
    std::vector<SheetMethod> methods;
};

// The measure-sheet class statements in module order (sheetclasses.cpp); the
// module declares each in turn, a base before its subclasses.
const std::vector<SheetClass>& sheet_classes();
void declare_sheet_class(qm::Init& m, const SheetClass& decl);

// The default profile setting, read while the module loads.
void bind_settings(qm::Init& m);

}  // namespace models

#endif  // QM_CAES_MODELS_MODELS_H
