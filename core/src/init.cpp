// The init frame of a module and the imports of a module body (see
// qm/qm.h).
// The layer is compiled into every module with hidden visibility, so each
// module has its own copy of its state.
#include "qm/qm.h"

#include <cstdio>

namespace qm {

// ---------------------------------------------------------------- imports

static Ref builtin_import(PyObject* globals, const char* name, PyObject* fromlist) {
    static const Name n_import("__import__");
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    // Held for the call: an import may rebind __builtin__.__import__.
    Ref imp = Ref::borrow(builtins ? PyDict_GetItem(builtins, n_import.get()) : nullptr);
    if (!imp) raise(PyExc_ImportError, "__import__ not found");
    Ref n = bytes(name);
    Ref level = integer(-1);
    return call(imp, {n.get(), globals, Py_None, fromlist ? fromlist : Py_None, level.get()});
}

Ref import_module(PyObject* globals, const char* name) { return builtin_import(globals, name, nullptr); }

Ref import_dotted(PyObject* globals, const char* name) {
    Ref top = builtin_import(globals, name, nullptr);
    // Walk from the package the statement binds down to the module itself.
    std::string rest(name);
    size_t dot = rest.find('.');
    Ref cur = top;
    while (dot != std::string::npos) {
        rest = rest.substr(dot + 1);
        dot = rest.find('.');
        cur = getattr(cur, rest.substr(0, dot).c_str());
    }
    return cur;
}

Ref import_attr(PyObject* module, const char* attr) {
    PyObject* r = PyObject_GetAttrString(module, attr);
    if (!r) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            raise_format(PyExc_ImportError, "cannot import name %.230s", attr);
        }
        fail();
    }
    return Ref::steal(r);
}

Ref import_from(PyObject* globals, const char* name, const char* attr) {
    Ref a = bytes(attr);
    Ref fromlist = tuple_of({a.get()});
    Ref mod = builtin_import(globals, name, fromlist);
    return import_attr(mod, attr);
}

Ref import_for(PyObject* globals, const char* name, std::initializer_list<const char*> attrs) {
    Ref fromlist = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(attrs.size())));
    Py_ssize_t i = 0;
    for (const char* a : attrs) PyTuple_SET_ITEM(fromlist.get(), i++, bytes(a).release());
    return builtin_import(globals, name, fromlist);
}

// ---------------------------------------------------------------- init frame

Init::Init(const char* dotted_name, const char* doc) : dotted_(dotted_name), module_(nullptr), dict_(nullptr), line_(0) {
    module_ = check(Py_InitModule4(const_cast<char*>(dotted_name), nullptr, const_cast<char*>(doc), nullptr,
                                   PYTHON_API_VERSION));
    dict_ = PyModule_GetDict(module_);
}

void Init::bind(const char* name, Ref value) { check(PyDict_SetItemString(dict_, name, value)); }

Ref Init::global(const char* name) const {
    Ref n = Ref::steal(PyString_InternFromString(name));
    return lookup_global(dict_, n);
}

Ref Init::builtin(const char* name) const {
    PyObject* b = PyEval_GetBuiltins();
    PyObject* v = b ? PyDict_GetItemString(b, name) : nullptr;
    if (!v) raise_format(PyExc_NameError, "name '%.200s' is not defined", name);
    return Ref::borrow(v);
}

Ref Init::def(const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    Ref f = make_function(dict_, name, std::move(params), impl, doc);
    bind(name, f);
    return f;
}

Ref Init::def1(const char* name, Impl impl, const char* doc) {
    Ref f = make_function1(dict_, name, impl, doc);
    bind(name, f);
    return f;
}

void run_init(const char* dotted_name, const char* source_file, const char* doc, void (*body)(Init&)) {
    const char* v = Py_GetVersion();
    if (!(v[0] == '2' && v[1] == '.' && v[2] == '7' && !(v[3] >= '0' && v[3] <= '9'))) {
        char msg[200];
        std::snprintf(msg, sizeof msg, "compiletime version 2.7 of module '%.100s' does not match runtime version %.20s",
                      dotted_name, v);
        if (PyErr_WarnEx(PyExc_RuntimeWarning, msg, 1) < 0) return;
    }
    int line = 0;
    bool ok = false;
    try {
        Init m(dotted_name, doc);
        try {
            body(m);
        } catch (...) {
            line = m.line();
            throw;
        }
        ok = true;
    } catch (const Error&) {
        // The error set, or ImportError below when none is.
    } catch (...) {
        set_error_from_exception();
    }
    if (error_kept()) {
        ok = false;
        finish_entry(nullptr);
    }
    if (ok) return;
    std::string where = std::string("init ") + dotted_name;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, where.c_str());
    add_traceback(where.c_str(), source_file, line);
    // A half-built module must not stay importable: drop it from sys.modules
    // so that a later import runs the init again.
    ErrorAside pending;
    PyObject* modules = PyImport_GetModuleDict();
    if (PyDict_GetItemString(modules, dotted_name)) {
        if (PyDict_DelItemString(modules, dotted_name) < 0) PyErr_Clear();
    }
    pending.restore();
}

}  // namespace qm
