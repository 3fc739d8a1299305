// The thread's handled exception, saved and put back (see qm/handled.h).
#include "qm/handled.h"

namespace qm {

namespace {

// Kept in the order of the thread state's type, value and traceback fields, so handle() can pair
// parts[i] with kSysNames[i].
const char* const kSysNames[3] = {"exc_type", "exc_value", "exc_traceback"};

Ref sys_attribute(const char* name) {
    return Ref::borrow(PySys_GetObject(const_cast<char*>(name)));  // borrowed, or NULL when absent
}

// Sets (or, for null, removes) a sys attribute; cannot fail.
void put_sys_attribute(const char* name, PyObject* value) {
    // Writes the interpreter's sys dict directly and clears any failure, so the destructor can run
    // it while an error is set aside.
    PyObject* sysdict = PyThreadState_GET()->interp->sysdict;
    if (!sysdict) return;
    if (value) {
        if (PyDict_SetItemString(sysdict, name, value) < 0) PyErr_Clear();
    } else if (PyDict_GetItemString(sysdict, name)) {
        if (PyDict_DelItemString(sysdict, name) < 0) PyErr_Clear();
    }
}

// Replaces the thread state's three fields; the old values are released last.
void put_thread_state(PyObject* type, PyObject* value, PyObject* traceback) {
    PyThreadState* ts = PyThreadState_GET();
    PyObject* old_type = ts->exc_type;
    PyObject* old_value = ts->exc_value;
    PyObject* old_traceback = ts->exc_traceback;
    // Taking the new references before releasing the old ones keeps a value that is both old and
    // new alive.
    Py_XINCREF(type);
    Py_XINCREF(value);
    Py_XINCREF(traceback);
    ts->exc_type = type;
    ts->exc_value = value;
    ts->exc_traceback = traceback;
    Py_XDECREF(old_type);
    Py_XDECREF(old_value);
    Py_XDECREF(old_traceback);
}

}  // namespace

HandledScope::HandledScope() {
    PyThreadState* ts = PyThreadState_GET();
    // Both snapshots may hold null; a null sys value makes the destructor remove that attribute.
    type_ = Ref::borrow(ts->exc_type);
    value_ = Ref::borrow(ts->exc_value);
    traceback_ = Ref::borrow(ts->exc_traceback);
    sys_type_ = sys_attribute(kSysNames[0]);
    sys_value_ = sys_attribute(kSysNames[1]);
    sys_traceback_ = sys_attribute(kSysNames[2]);
}

HandledScope::~HandledScope() {
    // The pending error is set aside while the state is put back, then restored.
    ErrorAside pending;
    put_thread_state(type_, value_, traceback_);
    put_sys_attribute(kSysNames[0], sys_type_);
    put_sys_attribute(kSysNames[1], sys_value_);
    put_sys_attribute(kSysNames[2], sys_traceback_);
    pending.restore();
}

void HandledScope::handle(PyObject* type, PyObject* value, PyObject* traceback) {
    // Null parts become None in both the thread state and sys, unlike the destructor's restore.
    PyObject* parts[3] = {type ? type : Py_None, value ? value : Py_None, traceback ? traceback : Py_None};
    put_thread_state(parts[0], parts[1], parts[2]);
    for (int i = 0; i < 3; ++i) put_sys_attribute(kSysNames[i], parts[i]);
}

}  // namespace qm
