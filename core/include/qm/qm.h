// qm: the thin C++ layer over the CPython 2.7 C API that every Quillmar module
// is written on.
//
// What it gives a module:
//   * Ref            an owning reference (RAII); Ref::borrow / Ref::steal.
//   * RefArray<N>    owned references in a row (up to N inside the object),
//                    pushed and handed on in order without a test per entry.
//   * Error          a C++ exception meaning "a Python error is set".  Every
//                    entry from Python (functions, methods, properties, init)
//                    goes through a trampoline that turns Error, std::bad_alloc
//                    and other std exceptions back into a Python error.
//   * ErrorAside     a pending error put aside and put back (or dropped);
//                    with HandledScope (qm/handled.h) all a module needs of
//                    the interpreter's error state.
//   * check(...)     turns a NULL / -1 result of the C API into Error.
//   * Init           the init frame: QM_MODULE_INIT(name) { ... } defines the
//                    exported init<name>, warns when the interpreter is not 2.7,
//                    creates the module under its full dotted name (given by the
//                    build from the source path), runs the body and, on failure,
//                    adds a traceback entry "init <dotted name>" at the line of
//                    the failing statement (QM_AT marks it), removes the module
//                    from sys.modules and raises (ImportError "init <dotted name>"
//                    when no error is set).
//   * Init::def      module functions with the interpreter's argument binding
//                    and its exact TypeError texts, each parameter declared
//                    once with its default (Param: "x", qm::arg("x") = value);
//                    Init::def1 for the one-parameter positional-only
//                    functions (METH_O).
//   * Call           what a C++ implementation receives: the bound arguments,
//                    and the module globals looked up at call time (module dict,
//                    then builtins; NameError "name '%.200s' is not defined").
//   * Global         a module global the module binds itself (one of its
//                    functions, an imported name): whether the host has
//                    rebound it, and otherwise a call through what it holds.
//   * ClassBuilder   classes made as the class statement makes them: metaclass
//                    of the first base (or __metaclass__, or a classic class when
//                    there is no base), a namespace in declaration order, C++
//                    methods bound like def functions, read-only properties.
//   * operations     getattr/setattr/call/arithmetic helpers that evaluate their
//                    operands in a fixed left-to-right order.
//
// Module code never calls Py_DECREF itself: hold results in Ref.
//
// Minimal module:
//
//   #include "qm/qm.h"
//   static qm::Ref py_twice(const qm::Call& c) {
//       PyObject* x = c[0];
//       return qm::mul(x, qm::integer(2));
//   }
//   QM_MODULE_INIT(example) {
//       QM_AT; m.def("twice", {"x"}, py_twice);
//       QM_AT; m.bind("answer", qm::integer(42));
//   }
//
// The dotted name (QM_DOTTED_NAME) comes from the build; see CMakeLists.txt.
// The layer wraps the C API only; the add-on's own rules and shared services
// (settings, network requests, host texts...) are in services/ (qs/*.h).
#ifndef QM_QM_H
#define QM_QM_H

#include <Python.h>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define QM_EXPORT __declspec(dllexport)
#else
#define QM_EXPORT __attribute__((visibility("default")))
#endif

namespace qm {

// ---------------------------------------------------------------- errors

// Thrown when a Python error is set.  Carries nothing: the error lives in the
// interpreter's thread state.
struct Error {};

// Throws Error; when no Python error is set, sets SystemError first so that a
// forgotten error never turns into a silent NULL.
[[noreturn]] void fail();

inline PyObject* check(PyObject* p) {
    if (!p) fail();
    return p;
}
inline int check(int r) {
    if (r == -1) fail();
    return r;
}
// For C API calls that return -1 and may legitimately do so (PyInt_AsLong...):
// throws only when an error is really set.
inline long check_long(long v) {
    if (v == -1 && PyErr_Occurred()) fail();
    return v;
}
inline double check_double(double v) {
    if (v == -1.0 && PyErr_Occurred()) fail();
    return v;
}

[[noreturn]] void raise(PyObject* type, const char* msg);
[[noreturn]] void raise_format(PyObject* type, const char* fmt, ...);
[[noreturn]] void raise_obj(PyObject* type, PyObject* value);

// Adds to the pending error a traceback entry for a C++ function: its name,
// source file and line, as the interpreter adds one for each frame an error
// leaves.
void add_traceback(const char* funcname, const char* file, int line);
// The one place C++ exceptions become Python errors.  Call it inside
// `catch (...)`: it rethrows the exception being handled and sets the Python
// error that stands for it: for Error the error already set (SystemError
// "error return without exception set" when none is), MemoryError for
// std::bad_alloc, SystemError with what() for another std::exception, and
// SystemError "unknown C++ exception" for anything else.
void set_error_from_exception() noexcept;

// Calls f inside a try block and converts any C++ exception into a Python
// error.  Returns what f returned, or `on_error` after setting the error.
template <class R, class F>
R guard(R on_error, F&& f) {
    try {
        return f();
    } catch (...) {
        set_error_from_exception();
    }
    return on_error;
}

// A pending Python error put aside (PyErr_Fetch when made), so that code can
// run that must not see it or lose it.  restore() makes it pending again and
// gives it up; drop() releases it; what is still held when the object goes
// out of scope is released.  The object is true while it holds an error,
// that is when one was pending and it has been neither restored nor dropped.
class ErrorAside {
public:
    ErrorAside() noexcept { PyErr_Fetch(&type_, &value_, &traceback_); }
    ~ErrorAside() { drop(); }
    ErrorAside(const ErrorAside&) = delete;
    ErrorAside& operator=(const ErrorAside&) = delete;

    void restore() noexcept {
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
    }
    void drop() noexcept {
        Py_CLEAR(type_);
        Py_CLEAR(value_);
        Py_CLEAR(traceback_);
    }
    explicit operator bool() const noexcept { return type_ != nullptr; }
    // Borrowed; value and traceback may be null.
    PyObject* type() const noexcept { return type_; }
    PyObject* value() const noexcept { return value_; }
    PyObject* traceback() const noexcept { return traceback_; }
    // Puts another error in place of the one held (same traceback).
    void replace(PyObject* type, PyObject* value) noexcept {
        Py_XINCREF(type);
        Py_XINCREF(value);
        Py_XDECREF(type_);
        Py_XDECREF(value_);
        type_ = type;
        value_ = value;
    }
    // Makes the value an instance of the type, as an except clause sees it.
    void normalize() noexcept {
        if (type_) PyErr_NormalizeException(&type_, &value_, &traceback_);
    }

private:
    PyObject* type_;
    PyObject* value_;
    PyObject* traceback_;
};

// file.close() that never replaces a pending error: with an error pending, it
// is put aside for the call and put back after it, and a failure of close()
// itself is dropped; with none pending, a failure of close() throws Error as
// any call does.
void close_keeping_error(PyObject* file);

// Going on after something tried failed.  Only an error of the kind
// Exception is ever dropped: anything else (KeyboardInterrupt, which a signal
// handler raises wherever Python code or a check of signals ran; SystemExit;
// GeneratorExit) ends the module function, as it would end the Python the
// function stands for.
//
// clear_error()      drops a pending Exception; anything else stays pending
//                    and Error is thrown, so that it leaves the function at
//                    once.  With no error pending it does nothing.
// drop_exception()   the same for code that cannot throw but can fail on the
//                    spot (a profile function, a C callback): false when the
//                    error stays pending, and the caller then fails with it.
// keep_error()       for code that can neither throw nor fail (a destructor,
//                    a cleanup that must finish): what is not an Exception
//                    is kept for the thread, and the entry of the module
//                    function raises it when the function returns, in place
//                    of its result or of an Exception it raises.  A second
//                    one kept before the first was raised is dropped: an
//                    interrupt leaves the function once.
// raise_kept()       throws Error with the kept error pending, if there is
//                    one: code that can go on no further after it.
void clear_error();
bool drop_exception() noexcept;
void keep_error() noexcept;
bool error_kept() noexcept;
void raise_kept();
// For the entries: the result of a module function with the kept error
// raised in its place (the result is released, and null returned).  An
// error of the kind Exception already pending gives way to it; anything else
// pending stays and the kept one is dropped.
PyObject* finish_entry(PyObject* result) noexcept;

// ---------------------------------------------------------------- references

template <std::size_t N>
class RefArray;

class Ref {
public:
    Ref() noexcept : p_(nullptr) {}
    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ref() { Py_XDECREF(p_); }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes ownership of a new reference; throws Error when it is NULL.
    static Ref steal(PyObject* p) { return Ref(check(p), 0); }
    // Takes ownership of a new reference that may be NULL (no throw).
    static Ref steal_or_null(PyObject* p) noexcept { return Ref(p, 0); }
    // Adds a reference to a borrowed one (NULL allowed).
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p, 0);
    }
    // Adds a reference to a borrowed one that is never NULL (an item of a
    // list or tuple, say), without the test for NULL.
    static Ref borrow_nonnull(PyObject* p) noexcept {
        Py_INCREF(p);
        return Ref(p, 0);
    }

    PyObject* get() const noexcept { return p_; }
    operator PyObject*() const noexcept { return p_; }  // borrowed view
    PyObject* release() noexcept {
        PyObject* p = p_;
        p_ = nullptr;
        return p;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Py_CLEAR(p_); }

private:
    template <std::size_t N>
    friend class RefArray;
    Ref(PyObject* p, int) noexcept : p_(p) {}
    PyObject* p_;
};

// Owned references kept in a row, for code that holds many at once on a hot
// path: up to N inside the object itself, more on the heap.  Each entry is a
// Ref, filled in order and read by index; what is still held is released
// when the array is cleared or destroyed.
//   reserve(n)  room for n entries in all, before they are pushed (may throw
//               std::bad_alloc); reserving once lets every push go without a
//               test or an allocation
//   push(r)     appends r, within the room reserved
//   [i]         entry i, borrowed
//   take()      the first entry not yet taken, moved out (in order, so that
//               the entries can be handed on one by one to the lists that
//               steal them); a taken entry is no longer read
//   clear()     releases what is held; the room stays
template <std::size_t N>
class RefArray {
public:
    RefArray() noexcept : p_(inline_ref()), end_(p_), taken_(p_), cap_(N) {}
    RefArray(const RefArray&) = delete;
    RefArray& operator=(const RefArray&) = delete;
    ~RefArray() {
        clear();
        if (p_ != inline_ref()) ::operator delete(p_);
    }

    void reserve(std::size_t n) {
        if (n <= cap_) return;
        if (n > static_cast<std::size_t>(-1) / sizeof(Ref)) throw std::bad_alloc();
        Ref* p = static_cast<Ref*>(::operator new(n * sizeof(Ref)));
        Ref* q = p + (taken_ - p_);
        for (Ref* r = taken_; r != end_; ++r, ++q) new (q) Ref(std::move(*r));
        const std::ptrdiff_t taken = taken_ - p_;
        if (p_ != inline_ref()) ::operator delete(p_);
        p_ = p;
        taken_ = p + taken;
        end_ = q;
        cap_ = n;
    }
    void push(Ref&& r) noexcept { new (end_++) Ref(std::move(r)); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - p_); }
    PyObject* operator[](std::size_t i) const noexcept { return p_[i].p_; }
    // The entry's reference passes to the Ref returned; the entry itself is
    // left as it is, since it is never read nor released again.
    Ref take() noexcept { return Ref((taken_++)->p_, 0); }
    void clear() noexcept {
        // taken entries no longer own anything: only the rest is released
        for (Ref* r = taken_; r != end_; ++r) r->~Ref();
        end_ = taken_ = p_;
    }

private:
    Ref* inline_ref() noexcept { return reinterpret_cast<Ref*>(buf_); }
    alignas(Ref) unsigned char buf_[N * sizeof(Ref)];
    Ref* p_;       // the entries
    Ref* end_;     // past the last one pushed
    Ref* taken_;   // past the last one taken
    std::size_t cap_;
};

// A reference held by a static for the life of the process (module-level
// state such as builtins fetched at load).  It never decrefs at process exit,
// when the interpreter may already be gone; assigning replaces the old value.
class Keep {
public:
    constexpr Keep() noexcept : p_(nullptr) {}
    Keep& operator=(const Ref& r) noexcept {
        PyObject* old = p_;
        p_ = r.get();
        Py_XINCREF(p_);
        Py_XDECREF(old);
        return *this;
    }
    void clear() noexcept { Py_CLEAR(p_); }
    PyObject* get() const noexcept { return p_; }
    operator PyObject*() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    PyObject* p_;
};

// An interned name, created on first use and kept for the life of the
// process.  Use as a function-local or file static: static const Name n("x");
class Name {
public:
    explicit constexpr Name(const char* s) noexcept : s_(s), p_(nullptr) {}
    PyObject* get() const;
    operator PyObject*() const { return get(); }
    const char* c_str() const noexcept { return s_; }

private:
    const char* s_;
    mutable PyObject* p_;
};

// ---------------------------------------------------------------- values

Ref none();
Ref boolean(bool b);
Ref integer(long v);                 // int
Ref integer_ssize(Py_ssize_t v);     // int (or long when it does not fit)
Ref real(double v);                  // float
Ref bytes(const char* s);            // str
Ref bytes(const char* s, Py_ssize_t n);
Ref bytes(const std::string& s);
Ref text(const char* utf8);          // unicode, from UTF-8 source text
Ref text(const char* utf8, Py_ssize_t n);
Ref new_list(Py_ssize_t n = 0);      // items are NULL until set when n > 0
Ref new_dict();
Ref tuple_of(std::initializer_list<PyObject*> items);  // borrowed items, in order
Ref list_of(std::initializer_list<PyObject*> items);   // borrowed items, in order

// Steals nothing; appends/sets/stores with error checks.
void append(PyObject* list, PyObject* item);
void list_set(PyObject* list, Py_ssize_t i, Ref item);  // list made by new_list(n)
void set_item(PyObject* o, PyObject* key, PyObject* value);
void set_item(PyObject* o, const char* key, PyObject* value);

// ---------------------------------------------------------------- operations

Ref getattr(PyObject* o, PyObject* name);
Ref getattr(PyObject* o, const char* name);
Ref getattr(PyObject* o, const Name& name);
// NULL (no error set) when the attribute read raised anything.
Ref getattr_or_null(PyObject* o, const Name& name);
void setattr(PyObject* o, PyObject* name, PyObject* v);
void setattr(PyObject* o, const char* name, PyObject* v);
void setattr(PyObject* o, const Name& name, PyObject* v);

Ref getitem(PyObject* o, PyObject* key);
Ref getitem(PyObject* o, Py_ssize_t i);   // o[i] through the object protocol
Ref getitem(PyObject* o, const char* key);  // byte-text key
// o[a:b] as the interpreter does it: sq_slice, else mp_subscript with a slice
// object, else TypeError "'%.200s' object is unsliceable".
Ref getslice(PyObject* o, Py_ssize_t a, Py_ssize_t b);
Py_ssize_t length(PyObject* o);
bool truth(PyObject* o);
Ref iter(PyObject* o);
// Next item of an iterator, or NULL at the end (errors throw).
Ref next(PyObject* it);

// Calls, arguments evaluated by the caller in a fixed order and passed here.
Ref call(PyObject* f);
Ref call(PyObject* f, std::initializer_list<PyObject*> args);
Ref call_kw(PyObject* f, std::initializer_list<PyObject*> args,
            std::initializer_list<std::pair<const char*, PyObject*>> kwargs);
Ref call_method(PyObject* o, const Name& name, std::initializer_list<PyObject*> args = {});
Ref call_method(PyObject* o, const char* name, std::initializer_list<PyObject*> args = {});

// Arithmetic as the interpreter's operators (classic division for div).
Ref add(PyObject* a, PyObject* b);
Ref sub(PyObject* a, PyObject* b);
Ref mul(PyObject* a, PyObject* b);
Ref div(PyObject* a, PyObject* b);       // a / b, classic: int/int floors
Ref truediv(PyObject* a, PyObject* b);
Ref floordiv(PyObject* a, PyObject* b);
Ref mod(PyObject* a, PyObject* b);
Ref power(PyObject* a, PyObject* b);
Ref neg(PyObject* a);
Ref absolute(PyObject* a);
Ref inplace_add(PyObject* a, PyObject* b);  // a += b

// Comparisons as the interpreter's operators: the result object, or its truth.
// (PyObject_RichCompareBool is not used: it treats an object as equal to itself.)
Ref compare(PyObject* a, PyObject* b, int op);
bool eq(PyObject* a, PyObject* b);
bool ne(PyObject* a, PyObject* b);
bool lt(PyObject* a, PyObject* b);
bool le(PyObject* a, PyObject* b);
bool gt(PyObject* a, PyObject* b);
bool ge(PyObject* a, PyObject* b);

// float(o) as the builtin does it.
Ref to_float(PyObject* o);
double as_double(PyObject* o);  // PyFloat_AsDouble with error check
long as_long(PyObject* o);      // PyInt_AsLong with error check

// Texts, compared as the interpreter compares them but without its warning
// and without any call into Python (no error can come out of text_eq and
// bytes_eq, and they are cheap enough for hot paths).  A byte text and a
// unicode text are equal only when the byte text is ASCII and holds the same
// characters.
//   text_eq(o, "Cubierta")        o == u"Cubierta"   (literal given in UTF-8)
//   bytes_eq(o, "Hueco")          o == "Hueco"       (byte literal)
//   text_eq_strict(o, "Partición") o == u"Partición", raising UnicodeDecodeError
//                                 when o is a non-ASCII byte text, for the places
//                                 that must fail there.
// Objects other than texts compare unequal in text_eq and bytes_eq.
bool is_text(PyObject* o);
bool text_eq(PyObject* o, const char* utf8_literal);
bool bytes_eq(PyObject* o, const char* byte_literal);
bool text_eq_strict(PyObject* o, const char* utf8_literal);

// A line on sys.stdout for diagnostics: what fails is gone without (a text
// that cannot be encoded, a console that refuses it) and a pending error is
// left as it was, but an error that is not an Exception (an interrupt while
// it writes) is raised in place of the pending one (see clear_error).
void print_line(PyObject* o);
void print_line(const char* s);

// ---------------------------------------------------------------- imports

// `import name` in the importing module, under Python 2's implicit relative
// rule (the module's own package first, then top level).  Returns the
// top-level package as the statement binds it, like __import__ does.
Ref import_module(PyObject* globals, const char* name);
// The module object itself for a dotted name (`import a.b` then a.b).
Ref import_dotted(PyObject* globals, const char* name);
// `from name import attr`: ImportError "cannot import name %.230s" when absent.
Ref import_from(PyObject* globals, const char* name, const char* attr);
// `from name import a, b, ...` as one statement: one import of `name` with
// the whole fromlist, returning the module; each name is then taken with
// import_attr, in order.
Ref import_for(PyObject* globals, const char* name, std::initializer_list<const char*> attrs);
// One name of a from-import: ImportError "cannot import name %.230s" when the
// module has no such attribute.
Ref import_attr(PyObject* module, const char* attr);
// A module of the interpreter's library by its absolute dotted name, for the
// layer's and the services' own use: no import statement of the importing
// module, so no relative look-up first.
inline Ref import_absolute(const char* name) { return Ref::steal(PyImport_ImportModule(name)); }

// ---------------------------------------------------------------- functions

class Call;
using Impl = Ref (*)(const Call&);

// One parameter of a function, named where the function is registered:
// "x" (no default) or qm::arg("x") = value (with a default).  Parameters
// without a default come first.  Every list/dict default is one object,
// created by the caller just before, in parameter order (the elements of a
// braced list are evaluated in order):
//   m.def("f", {"U", qm::arg("color") = qm::text("")}, py_f, "doc");
struct Param {
    Param(const char* n) : name(n) {}  // NOLINT: implicit by design
    Param(const char* n, Ref d) : name(n), value(std::move(d)), has_default(true) {}
    std::string name;
    Ref value;
    bool has_default = false;
};

// The left side of `qm::arg("x") = value`.
class Arg {
public:
    explicit Arg(const char* name) noexcept : name_(name) {}
    Param operator=(Ref value) const { return Param(name_, std::move(value)); }

private:
    const char* name_;
};
inline Arg arg(const char* name) noexcept { return Arg(name); }

struct FunctionData;  // private to the layer

// The arguments of one call, already bound.
class Call {
public:
    Call(FunctionData* f, PyObject* const* args, Py_ssize_t n) noexcept : f_(f), a_(args), n_(n) {}
    PyObject* operator[](Py_ssize_t i) const noexcept { return a_[i]; }
    Py_ssize_t size() const noexcept { return n_; }
    // Module global looked up now: module dict, then builtins.
    Ref global(const Name& name) const;
    Ref global(const char* name) const;
    PyObject* globals() const noexcept;   // the module dict (borrowed)
    const char* name() const noexcept;    // the function's name

private:
    FunctionData* f_;
    PyObject* const* a_;
    Py_ssize_t n_;
};

// Runs the body of the module function of `c`; an error that leaves it gets
// the function's traceback entry (`file` and `line` of its definition, see
// add_traceback).
template <class F>
Ref traced(const Call& c, const char* file, int line, F&& body) {
    try {
        return body();
    } catch (const Error&) {
        add_traceback(c.name(), file, line);
        throw;
    }
}

// <global>.<attr>, the module global looked up now (wx.Point, say).
Ref global_attr(const Call& c, const Name& global, const Name& attr);

// Global lookup in a module dict: dict, then builtins, else NameError.
Ref lookup_global(PyObject* globals, PyObject* name);

// Makes a function object from its parameters, in order (see Param).  A
// missing argument for a leading parameter without default, in a function
// whose later parameters have one, raises "... takes at least N positional
// argument(s) (M given)" with M the number of positional arguments.
Ref make_function(PyObject* globals, const char* name, std::vector<Param> params, Impl impl,
                  const char* doc = nullptr);
// A one-parameter function taking its argument by position only (METH_O).
Ref make_function1(PyObject* globals, const char* name, Impl impl, const char* doc = nullptr);
// def name(params..., *args, **kwargs): no defaults; the implementation sees
// the fixed parameters, then the surplus positional arguments as a tuple
// (c[np]) and the surplus keywords as a new dictionary (c[np + 1]).
Ref make_function_star(PyObject* globals, const char* name, std::vector<std::string> params, Impl impl,
                       const char* doc = nullptr);

// ---------------------------------------------------------------- globals a module binds itself
//
// A module global that the module binds at load (one of its functions, a name
// it imports) and that its own functions call by name.  The host may rebind
// it; Global answers "is the name still what the module bound?" and otherwise
// calls what the name holds now.  Declare one per name at file scope
// (`qm::Global g_media("media");`), record the object after binding it
// (`g_media.own(m.def(...))`), then:
//   g.is_own(c)              the name, looked up now without raising (module
//                            dict, then builtins), is still the object bound
//                            at load: nothing foreign can run through it
//   g.get(c)                 the name looked up now (NameError when absent)
//   g.call_or(c, args, f)    f() when the name is still ours, else the object
//                            it holds now called with args
class Global {
public:
    explicit constexpr Global(const char* name) noexcept : name_(name), own_() {}
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    void own(const Ref& value) noexcept { own_ = value; }
    PyObject* own_object() const noexcept { return own_.get(); }
    const Name& name() const noexcept { return name_; }

    bool is_own(const Call& c) const;
    Ref get(const Call& c) const;
    template <class F>
    Ref call_or(const Call& c, std::initializer_list<PyObject*> args, F&& direct) const {
        Ref f = get(c);
        if (f.get() == own_.get()) return direct();
        return call(f, args);
    }

private:
    Name name_;
    Keep own_;
};

// ---------------------------------------------------------------- classes

class ClassBuilder {
public:
    // bases: borrowed objects; empty for a classic class (unless the module
    // or the namespace sets __metaclass__).
    ClassBuilder(PyObject* globals, const char* name, std::initializer_list<PyObject*> bases,
                 const char* doc = nullptr);
    // Class attribute, in declaration order.
    ClassBuilder& attr(const char* name, Ref value);
    // Method bound like a def function; params start with "self".
    ClassBuilder& method(const char* name, std::vector<Param> params, Impl impl, const char* doc = nullptr);
    // Method def name(self, ..., *args, **kwargs), bound like a def function
    // (see make_function_star for what the implementation receives).
    ClassBuilder& method_star(const char* name, std::vector<std::string> params, Impl impl,
                              const char* doc = nullptr);
    // Read-only property; the getter receives the instance as c[0].
    ClassBuilder& property(const char* name, Impl getter, const char* doc = nullptr);
    // Calls the metaclass with (name, bases, namespace) and returns the class.
    Ref build();

private:
    PyObject* globals_;
    std::string name_;
    Ref bases_;
    Ref ns_;
};

// super(K, self).__init__(*args) with K the module global `cls` looked up now.
Ref super_init(const Call& c, const Name& cls, PyObject* self,
               std::initializer_list<PyObject*> args = {});

// ---------------------------------------------------------------- init frame

class Init {
public:
    explicit Init(const char* dotted_name, const char* doc);
    PyObject* module() const noexcept { return module_; }
    PyObject* globals() const noexcept { return dict_; }
    const char* dotted_name() const noexcept { return dotted_; }

    // Marks the source line of the statement that follows (QM_AT).
    void at(int line) noexcept { line_ = line; }
    int line() const noexcept { return line_; }

    // Module attribute binding, and reading one back (module global lookup).
    void bind(const char* name, Ref value);
    Ref global(const char* name) const;
    // A builtin fetched once, at load.
    Ref builtin(const char* name) const;

    // Imports under the implicit relative rule; they do not bind anything.
    Ref import_module(const char* name) const { return qm::import_module(dict_, name); }
    Ref import_dotted(const char* name) const { return qm::import_dotted(dict_, name); }
    Ref import_from(const char* name, const char* attr) const { return qm::import_from(dict_, name, attr); }
    Ref import_for(const char* name, std::initializer_list<const char*> attrs) const {
        return qm::import_for(dict_, name, attrs);
    }

    // def name(params...): binds and returns the function.
    Ref def(const char* name, std::vector<Param> params, Impl impl, const char* doc = nullptr);
    Ref def1(const char* name, Impl impl, const char* doc = nullptr);

    ClassBuilder cls(const char* name, std::initializer_list<PyObject*> bases, const char* doc = nullptr) {
        return ClassBuilder(dict_, name, bases, doc);
    }

private:
    const char* dotted_;
    PyObject* module_;  // borrowed: owned by sys.modules
    PyObject* dict_;    // borrowed
    int line_;
};

// Runs a module body inside the init frame.  Used by QM_MODULE_INIT.
void run_init(const char* dotted_name, const char* source_file, const char* doc, void (*body)(Init&));

}  // namespace qm

// Defines the exported entry point init<name> and the body run in the init
// frame; the body sees the Init object as `m`.
#define QM_MODULE_INIT_DOC(name, doc)                                            \
    static void qm_module_body_##name(qm::Init& m);                            \
    extern "C" QM_EXPORT void init##name(void) {                               \
        qm::run_init(QM_DOTTED_NAME, __FILE__, doc, &qm_module_body_##name);   \
    }                                                                          \
    static void qm_module_body_##name(qm::Init& m)
#define QM_MODULE_INIT(name) QM_MODULE_INIT_DOC(name, nullptr)

// Marks the line of the next statement of a module body for the traceback.
#define QM_AT m.at(__LINE__)

#endif  // QM_QM_H
