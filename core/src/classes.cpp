// Classes made as the class statement makes them, and the descriptor that
// binds the layer's functions as methods (see qm/qm.h).
// The layer is compiled into every module with hidden visibility, so each
// module has its own copy of its state.
#include "functions.h"

namespace qm {

// ---------------------------------------------------------------- methods

// Wraps a builtin function so that, found in a class, it binds like a def
// function: instance.method gives a bound method, Class.method an unbound one.
struct MethodDescr {
    PyObject_HEAD PyObject* func;
};

static void descr_dealloc(PyObject* o) {
    Py_XDECREF(reinterpret_cast<MethodDescr*>(o)->func);
    PyObject_Del(o);
}

static PyObject* descr_get(PyObject* self, PyObject* obj, PyObject* type) {
    if (obj == Py_None) obj = nullptr;
    return PyMethod_New(reinterpret_cast<MethodDescr*>(self)->func, obj, type);
}

static PyObject* descr_call(PyObject* self, PyObject* args, PyObject* kw) {
    return PyObject_Call(reinterpret_cast<MethodDescr*>(self)->func, args, kw);
}

static PyObject* descr_getattr(PyObject* self, PyObject* name) {
    // __name__, __doc__ and the rest come from the wrapped function.
    return PyObject_GetAttr(reinterpret_cast<MethodDescr*>(self)->func, name);
}

static PyTypeObject MethodDescrType = {
    PyVarObject_HEAD_INIT(nullptr, 0) "qm.method", sizeof(MethodDescr), 0, descr_dealloc,
};

// Readies the descriptor type, once.
static bool ready_descr_type() {
    static bool done = false;
    if (done) return true;
    MethodDescrType.tp_flags = Py_TPFLAGS_DEFAULT;
    MethodDescrType.tp_descr_get = descr_get;
    MethodDescrType.tp_call = descr_call;
    MethodDescrType.tp_getattro = descr_getattr;
    if (PyType_Ready(&MethodDescrType) < 0) return false;
    done = true;
    return true;
}

// A function wrapped so that it binds as a method.
static Ref method_descr(Ref f) {
    if (!ready_descr_type()) fail();
    MethodDescr* d = PyObject_New(MethodDescr, &MethodDescrType);
    if (!d) fail();
    d->func = f.release();
    return Ref::steal(reinterpret_cast<PyObject*>(d));
}

// ---------------------------------------------------------------- classes

ClassBuilder::ClassBuilder(PyObject* globals, const char* name, std::initializer_list<PyObject*> bases,
                           const char* doc)
    : globals_(globals), name_(name), bases_(tuple_of(bases)), ns_(new_dict()) {
    PyObject* modname = PyDict_GetItemString(globals, "__name__");
    if (modname) check(PyDict_SetItemString(ns_, "__module__", modname));
    if (doc) check(PyDict_SetItemString(ns_, "__doc__", bytes(doc)));
}

ClassBuilder& ClassBuilder::attr(const char* name, Ref value) {
    check(PyDict_SetItemString(ns_, name, value));
    return *this;
}

ClassBuilder& ClassBuilder::method(const char* name, std::vector<Param> params, Impl impl, const char* doc) {
    return attr(name, method_descr(make_function(globals_, name, std::move(params), impl, doc)));
}

ClassBuilder& ClassBuilder::method_star(const char* name, std::vector<std::string> params, Impl impl,
                                        const char* doc) {
    return attr(name, method_descr(make_function_star(globals_, name, std::move(params), impl, doc)));
}

ClassBuilder& ClassBuilder::property(const char* name, Impl getter, const char* doc) {
    Ref f = new_function(globals_, name, {"self"}, {}, getter, doc, true, false);
    Ref prop = call(reinterpret_cast<PyObject*>(&PyProperty_Type), {f.get()});
    return attr(name, prop);
}

Ref ClassBuilder::build() {
    // The metaclass as the class statement picks it.
    Ref meta = Ref::borrow(PyDict_GetItemString(ns_, "__metaclass__"));
    if (!meta && PyTuple_GET_SIZE(bases_.get()) > 0) {
        PyObject* base = PyTuple_GET_ITEM(bases_.get(), 0);
        meta = Ref::steal_or_null(PyObject_GetAttrString(base, "__class__"));
        if (!meta) {
            clear_error();
            meta = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(base)));
        }
    }
    if (!meta) meta = Ref::borrow(PyDict_GetItemString(globals_, "__metaclass__"));
    if (!meta) meta = Ref::borrow(reinterpret_cast<PyObject*>(&PyClass_Type));
    Ref n = bytes(name_);
    return call(meta, {n.get(), bases_.get(), ns_.get()});
}

Ref super_init(const Call& c, const Name& cls, PyObject* self, std::initializer_list<PyObject*> args) {
    Ref k = c.global(cls);
    Ref sup = call(reinterpret_cast<PyObject*>(&PySuper_Type), {k.get(), self});
    static const Name n_init("__init__");
    return call_method(sup, n_init, args);
}

}  // namespace qm
