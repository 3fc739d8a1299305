// Files of the user's disk opened for reading (see qs/files.h).
#include "qs/files.h"

#include <cstring>

namespace qs {

namespace {

const qm::Name n_open("open");
const qm::Name n_fstat("fstat");
const qm::Name n_fdopen("fdopen");
const qm::Name n_close("close");
const qm::Name n_st_mode("st_mode");
const qm::Name n_st_size("st_size");
const qm::Name n_S_ISREG("S_ISREG");
const qm::Name n_S_ISDIR("S_ISDIR");
const qm::Name n_O_RDONLY("O_RDONLY");
const qm::Name n_O_NONBLOCK("O_NONBLOCK");
const qm::Name n_O_BINARY("O_BINARY");
const qm::Name n_fcntl("fcntl");
const qm::Name n_F_GETFL("F_GETFL");
const qm::Name n_F_SETFL("F_SETFL");
const qm::Name n_errno("errno");
const qm::Name n_strerror("strerror");
const qm::Name n_EISDIR("EISDIR");


// The interpreter's builtin open itself (not one that was put in its place):
// a built-in function named open of the module __builtin__.
bool is_builtin_open(PyObject* f) {
    if (!PyCFunction_Check(f) || PyCFunction_GET_SELF(f) != nullptr) return false;
    PyCFunctionObject* cf = reinterpret_cast<PyCFunctionObject*>(f);
    if (std::strcmp(cf->m_ml->ml_name, "open") != 0) return false;
    return cf->m_module && PyString_Check(cf->m_module) &&
           std::strcmp(PyString_AS_STRING(cf->m_module), "__builtin__") == 0;
}

// flags | os.<name>, when the platform has it.
qm::Ref with_flag(PyObject* os, PyObject* flags, const qm::Name& name) {
    qm::Ref flag = qm::getattr_or_null(os, name);
    if (!flag) return qm::Ref::borrow(flags);
    return qm::Ref::steal(PyNumber_Or(flags, flag));
}

// The OSError of os.open as the IOError that open raises for the same
// failure: IOError(errno, strerror, filename).
[[noreturn]] void raise_as_open_does(PyObject* path) {
    qm::ErrorAside pending;
    pending.normalize();
    if (!PyErr_GivenExceptionMatches(pending.type(), PyExc_OSError) || !pending.value()) {
        pending.restore();
        qm::fail();
    }
    qm::Ref number = qm::getattr(pending.value(), n_errno);
    qm::Ref message = qm::getattr(pending.value(), n_strerror);
    qm::Ref error = qm::call(PyExc_IOError, {number.get(), message.get(), path});
    pending.replace(PyExc_IOError, error);
    pending.restore();
    qm::fail();
}

// os.close(fd) after a failure: the failure stays the error that passes,
// but for an interrupt while it closes, which passes in its place.
void close_fd_keeping_error(PyObject* os, PyObject* fd) {
    qm::ErrorAside pending;
    qm::Ref closed = qm::Ref::steal_or_null(PyObject_CallMethodObjArgs(os, n_close.get(), fd, nullptr));
    if (!closed) qm::clear_error();
    pending.restore();
}

// IOError(None, "<what>", path): its message shows the path escaped, and its
// `filename` is the path as given.
[[noreturn]] void raise_naming(PyObject* path, const char* what) {
    qm::raise_obj(PyExc_IOError, qm::tuple_of({Py_None, qm::bytes(what).get(), path}));
}

// Refuses what the descriptor's status says is not a regular file.
void check_regular(PyObject* os, PyObject* st, PyObject* path) {
    qm::Ref stat = qm::import_absolute("stat");
    qm::Ref mode = qm::getattr(st, n_st_mode);
    if (qm::truth(qm::call_method(stat, n_S_ISREG, {mode.get()}))) return;
    if (qm::truth(qm::call_method(stat, n_S_ISDIR, {mode.get()}))) {
        qm::Ref errno_module = qm::import_absolute("errno");
        qm::Ref number = qm::getattr(errno_module, n_EISDIR);
        qm::Ref message = qm::call_method(os, n_strerror.c_str(), {number.get()});
        qm::raise_obj(PyExc_IOError, qm::tuple_of({number.get(), message.get(), path}));
    }
    raise_naming(path, "not a regular file");
}

// Clears O_NONBLOCK again, where the platform has it and fcntl.
void clear_nonblocking(PyObject* fd, PyObject* nonblocking) {
    qm::Ref fcntl = qm::Ref::steal_or_null(PyImport_ImportModule("fcntl"));
    if (!fcntl) {
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) qm::fail();
        qm::clear_error();
        return;
    }
    qm::Ref get = qm::getattr(fcntl, n_F_GETFL);
    qm::Ref flags = qm::call_method(fcntl, n_fcntl, {fd, get.get()});
    qm::Ref inverse = qm::Ref::steal(PyNumber_Invert(nonblocking));
    qm::Ref cleared = qm::Ref::steal(PyNumber_And(flags, inverse));
    qm::Ref set = qm::getattr(fcntl, n_F_SETFL);
    qm::call_method(fcntl, n_fcntl, {fd, set.get(), cleared.get()});
}

}  // namespace

qm::Ref open_regular_file(PyObject* opener, PyObject* path, const char* mode, long max_bytes) {
    bool binary = std::strcmp(mode, "rb") == 0;
    if (!binary && std::strcmp(mode, "r") != 0) qm::raise_format(PyExc_ValueError, "mode %.20s: read only", mode);
    qm::Ref os = qm::import_absolute("os");
    qm::Ref flags = qm::getattr(os, n_O_RDONLY);
    qm::Ref nonblocking = qm::getattr_or_null(os, n_O_NONBLOCK);
    if (nonblocking) flags = qm::Ref::steal(PyNumber_Or(flags, nonblocking));
    if (binary) flags = with_flag(os, flags, n_O_BINARY);
    qm::Ref fd = qm::Ref::steal_or_null(PyObject_CallMethodObjArgs(os, n_open.get(), path, flags.get(), nullptr));
    if (!fd) raise_as_open_does(path);
    qm::Ref file;
    try {
        qm::Ref st = qm::call_method(os, n_fstat, {fd.get()});
        check_regular(os, st, path);
        if (max_bytes >= 0 && qm::gt(qm::getattr(st, n_st_size), qm::integer(max_bytes))) {
            raise_naming(path, "file too large");
        }
        if (is_builtin_open(opener)) {
            if (nonblocking) clear_nonblocking(fd, nonblocking);
            file = qm::call_method(os, n_fdopen, {fd.get(), qm::bytes(mode).get()});
            return file;
        }
    } catch (...) {
        // a Python error, or memory running out on the way: the descriptor is not kept
        close_fd_keeping_error(os, fd);
        throw;
    }
    // Another open: the file checked is let go, and that open opens the path.
    qm::call_method(os, n_close, {fd.get()});
    return qm::call(opener, {path, qm::bytes(mode).get()});
}

}  // namespace qs
