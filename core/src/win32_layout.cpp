// Compile-time checks of the 32-bit Windows build (built into the layer only there).
//
// The modules read the interpreter's objects through the macros of its headers (PyString_AS_STRING,
// PyList_GET_ITEM, PyFloat_AS_DOUBLE, Py_TYPE(o)->tp_flags, PyThreadState_GET()->exc_type, ...),
// so the layout this compiler gives those structures must be the one python27.dll (MSVC, 32-bit)
// was built with.  A wrong configuration header or compiler option stops the build here instead of
// reading the wrong bytes at run time.
#include <Python.h>
#include <frameobject.h>

#include <cstddef>

#if !defined(_WIN32) || defined(_WIN64)
#error "win32_layout.cpp belongs to the 32-bit Windows build only"
#endif

// The data model and the unicode width of the host's interpreter.
static_assert(sizeof(void*) == 4, "32-bit pointers");
static_assert(sizeof(long) == 4, "32-bit long (LLP64/ILP32 Windows)");
static_assert(sizeof(int) == 4, "32-bit int");
static_assert(sizeof(PY_LONG_LONG) == 8, "64-bit long long");
static_assert(sizeof(Py_ssize_t) == 4 && sizeof(size_t) == 4, "32-bit Py_ssize_t and size_t");
static_assert(sizeof(Py_UNICODE) == 2 && sizeof(wchar_t) == 2, "16-bit unicode (UCS-2) as wchar_t");
static_assert(sizeof(Py_UCS4) == 4, "Py_UCS4");
static_assert(sizeof(double) == 8 && alignof(double) == 8, "doubles aligned on 8 in structures, as MSVC does");
#ifdef Py_UNICODE_WIDE
#error "the host's interpreter is a narrow (UCS-2) build"
#endif

// Object headers and the variable-size header.
static_assert(sizeof(PyObject) == 8, "PyObject: refcount, type");
static_assert(sizeof(PyVarObject) == 12, "PyVarObject: refcount, type, size");

// The objects whose fields the header macros read directly.
static_assert(sizeof(PyIntObject) == 12 && offsetof(PyIntObject, ob_ival) == 8, "PyIntObject");
static_assert(offsetof(PyFloatObject, ob_fval) == 8 && sizeof(PyFloatObject) == 16, "PyFloatObject");
static_assert(offsetof(PyStringObject, ob_shash) == 12 && offsetof(PyStringObject, ob_sval) == 20,
              "PyStringObject");
static_assert(offsetof(PyUnicodeObject, length) == 8 && offsetof(PyUnicodeObject, str) == 12 &&
                  sizeof(PyUnicodeObject) == 24,
              "PyUnicodeObject");
static_assert(offsetof(PyTupleObject, ob_item) == 12, "PyTupleObject");
static_assert(offsetof(PyListObject, ob_item) == 12 && sizeof(PyListObject) == 20, "PyListObject");
static_assert(offsetof(PyTypeObject, tp_name) == 12 && offsetof(PyTypeObject, tp_flags) == 84 &&
                  offsetof(PyTypeObject, tp_dictoffset) == 144,
              "PyTypeObject");
static_assert(offsetof(PyMethodDef, ml_flags) == 8 && sizeof(PyMethodDef) == 16, "PyMethodDef");
static_assert(offsetof(PyThreadState, frame) == 8 && offsetof(PyThreadState, exc_type) == 52,
              "PyThreadState");
