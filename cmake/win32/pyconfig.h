/* Configuration header of the host's interpreter, for the 32-bit Windows build only.
 *
 * The interpreter's own headers are the same on every platform except this one.  The values are
 * those of the official Windows release of CPython 2.7.18 (32-bit, built with MSVC 2008, MSC
 * v.1500, linked against msvcr90.dll), whose configuration header is written by hand (PC/pyconfig.h
 * in the interpreter's sources) instead of by configure.  Only what the public headers read is set
 * here; the rest of the official header configures the interpreter's own sources.  The build copies the interpreter's headers
 * next to this file (build-win32/python27-include/), so Python.h's #include "pyconfig.h" finds this
 * one and never the Linux one.
 *
 * Compile-time checks of the sizes that follow from it are in core/src/win32_layout.cpp.
 */
#ifndef Py_PYCONFIG_H
#define Py_PYCONFIG_H

#if !defined(_WIN32) || defined(_WIN64)
#error "This configuration header describes the 32-bit Windows interpreter only."
#endif

/* Platform: the official header defines MS_WINDOWS and MS_WIN32 on every Windows target (and
 * MS_WIN64 on the 64-bit one only).  MS_WIN32 with 2-byte Py_UNICODE makes
 * unicodeobject.h take wchar_t as Py_UNICODE. */
#define MS_WIN32
#define MS_WINDOWS
#ifndef NT_THREADS
#define NT_THREADS
#endif
#define PLATFORM "win32"

/* The C API comes from python27.dll: with these two, pyport.h declares every function and datum of
 * the API __declspec(dllimport) and PyMODINIT_FUNC __declspec(dllexport) (the official header sets
 * both for any build that does not say Py_NO_ENABLE_SHARED). */
#define HAVE_DECLSPEC_DLL
#define Py_ENABLE_SHARED 1

/* Threads: the official build has them (NT threads), so PyThreadState_GET and the GIL calls are the
 * real ones. */
#define WITH_THREAD 1

/* Allocator: the official build uses the small-object allocator, so PyObject_MALLOC and friends call
 * into python27.dll (memory never comes from the module's own C runtime). */
#define WITH_PYMALLOC 1
#define WITH_DOC_STRINGS 1

/* Unicode: UCS-2, 16-bit Py_UNICODE (wchar_t); the API names are the PyUnicodeUCS2_* ones. */
#define Py_USING_UNICODE 1
#define Py_UNICODE_SIZE 2
#define HAVE_WCHAR_H 1
#define SIZEOF_WCHAR_T 2
#define SIZEOF_SHORT 2

/* Sizes of the 32-bit MSVC data model: ILP32, with a 64-bit long long (__int64 in the official
 * header: the same type) and, from MSVC 2005 on, a 64-bit time_t. */
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 4
#define SIZEOF_SIZE_T 4
#define SIZEOF_TIME_T 8
#define HAVE_LONG_LONG 1
#define PY_LONG_LONG long long
/* PY_FORMAT_SIZE_T and PY_FORMAT_LONG_LONG are left to pyport.h, which gives "" and "I64" here, as
 * the official build has them. */

/* What the public headers test before including a system header or declaring a math function.
 * The official build has the same answers (no unistd.h, sys/select.h or sys/time.h on Windows);
 * the math functions are there in mingw-w64's runtime as they are in MSVC's. */
#define HAVE_STDDEF_H 1
#define HAVE_ERRNO_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_HYPOT 1
#define HAVE_COPYSIGN 1
#define HAVE_PROTOTYPES 1
#define HAVE_STDARG_PROTOTYPES 1

/* Floating point: MSVC's own classification functions, from float.h.  The build uses SSE2 double
 * arithmetic (no x87 double rounding), as the interpreter's own numbers do. */
#include <float.h>
#define Py_IS_NAN _isnan
#define Py_IS_INFINITY(X) (!_finite(X) && !_isnan(X))
#define Py_IS_FINITE(X) _finite(X)

#endif /* Py_PYCONFIG_H */
