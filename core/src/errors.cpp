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

// What keep_error() put aside on this thread, until an entry raises it.
namespace {
struct Kept {
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
};
thread_local Kept kept = {nullptr, nullptr, nullptr};

bool pending_is_exception() noexcept { return PyErr_ExceptionMatches(PyExc_Exception) != 0; }

// Makes the kept error pending (it replaces whatever was) and forgets it.
void restore_kept() noexcept {
    Kept k = kept;
    kept = Kept{nullptr, nullptr, nullptr};
    PyErr_Restore(k.type, k.value, k.traceback);
}
}  // namespace

void clear_error() {
    if (!PyErr_Occurred()) return;
    if (!pending_is_exception()) throw Error{};
    PyErr_Clear();
}

bool drop_exception() noexcept {
    if (!PyErr_Occurred()) return true;
    if (!pending_is_exception()) return false;
    PyErr_Clear();
    return true;
}

void keep_error() noexcept {
    if (drop_exception()) return;
    if (kept.type) {
        PyErr_Clear();
        return;
    }
    PyErr_Fetch(&kept.type, &kept.value, &kept.traceback);
}

bool error_kept() noexcept { return kept.type != nullptr; }

void raise_kept() {
    if (!kept.type) return;
    restore_kept();
    throw Error{};
}

PyObject* finish_entry(PyObject* result) noexcept {
    if (!kept.type) return result;
    Py_XDECREF(result);
    if (PyErr_Occurred() && !pending_is_exception()) {
        Py_CLEAR(kept.type);
        Py_CLEAR(kept.value);
        Py_CLEAR(kept.traceback);
        return nullptr;
    }
    restore_kept();
    return nullptr;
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
        keep_error();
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
