// The layer's errors: C++ exceptions standing for Python errors, and the
// traceback entries of C++ functions (see qm/qm.h).
// The layer is compiled into every module with hidden visibility, so each
// module has its own copy of its state.
#include "qm/qm.h"

#include <frameobject.h>

#include <cstdarg>

namespace qm {

// ---------------------------------------------------------------- errors

void fail() {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    throw Error{};
}

void set_error_from_exception() noexcept {
    try {
        throw;
    } catch (const Error&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

void clear_error() noexcept {
    bool interrupt = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) != 0;
    PyErr_Clear();
    if (interrupt) PyErr_SetInterrupt();
}

void close_keeping_error(PyObject* file) {
    static const Name n_close("close");
    ErrorAside pending;
    PyObject* r = nullptr;
    try {
        r = PyObject_CallMethodObjArgs(file, n_close.get(), nullptr);
    } catch (const Error&) {
        // The name could not be made: close() fails as if called.
    }
    if (pending) {
        Py_XDECREF(r);
        PyErr_Clear();
        pending.restore();
        return;
    }
    Ref::steal(r);  // throws when close() failed
}

void raise(PyObject* type, const char* msg) {
    PyErr_SetString(type, msg);
    throw Error{};
}

void raise_format(PyObject* type, const char* fmt, ...) {
    va_list va;
    va_start(va, fmt);
    PyObject* s = PyString_FromFormatV(fmt, va);
    va_end(va);
    if (s) {
        PyErr_SetObject(type, s);
        Py_DECREF(s);
    }
    throw Error{};
}

void raise_obj(PyObject* type, PyObject* value) {
    PyErr_SetObject(type, value);
    throw Error{};
}

void add_traceback(const char* funcname, const char* file, int line) {
    ErrorAside pending;
    PyCodeObject* code = PyCode_NewEmpty(file, funcname, line);
    PyObject* globals = PyDict_New();
    PyFrameObject* frame = nullptr;
    if (code && globals) frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
    if (PyErr_Occurred()) PyErr_Clear();
    pending.restore();
    if (frame) {
        frame->f_lineno = line;
        PyTraceBack_Here(frame);
    }
    Py_XDECREF(frame);
    Py_XDECREF(globals);
    Py_XDECREF(code);
}

}  // namespace qm
