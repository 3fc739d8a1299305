// energyNeeds: numbers and series as the interpreter computes them, with C
// fast paths that give the same values bit for bit.
//
// Shared by every source file of the module.
//
//  * Num        one value as the interpreter holds it: an exact int (C long),
//               an exact float (C double), or any other object (owned).
//               add/sub/mul/div follow the interpreter's operators exactly: int
//               with int stays int (overflow goes to the object path and gives
//               a long), int with float is float after (double)int, anything
//               else goes through the number protocol (qm::add ...).  The
//               build uses -ffp-contract=off, so a*b+c is never fused.
//  * Nums       a series held as Nums (what a Python list of numbers would be).
//  * zip_cols   the builtin zip over lists, tuples, other iterables and
//               internal series, as columns of Nums.  Exact lists and tuples
//               are read directly; anything else goes through the builtin zip
//               fetched at load, so iteration, length hints and error texts are
//               the interpreter's.
//  * sum_nums / sum_seq   the builtin sum (start 0) with its exact semantics.
//  * plain roads (Load, Compute, Build) and their kernels: plain values,
//               load_rows, compute / ObjectRoad, the mean kernel (Mean,
//               mean_items), the extreme scan (extreme_scan), and the
//               interpreter's float power and math functions (float_power,
//               math_call).  Run cutting and the filters' plain roads live in
//               runs.h / runs.cpp.
//  * period_t   diccPeridosTiempo["t"] looked up in the module now.
//  * call_media media(seq) through the module global `media` looked up now;
//               when it is still this module's own media, computed in C.
//  * b_sum ...  the builtins fetched once at load (sum, max, min, zip, xrange,
//               range): use these, never a call-time lookup of a builtin.
//  * g_*        the module globals the functions call by name (qm::Global):
//               whether the host has rebound one (then call what it bound).
//  * call_host  host methods called as the interpreter calls bound methods.
#ifndef ENERGYNEEDS_SERIES_H
#define ENERGYNEEDS_SERIES_H

#include "qm/qm.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace energyneeds {

// ---------------------------------------------------------------- builtins
extern qm::Keep b_sum, b_max, b_min, b_zip, b_xrange, b_range;
// Fetches the builtins above; called by the init before any function is bound.
void load_builtins(qm::Init& m);

// Module globals the module binds itself and its functions call by name
// (recorded by the init and the def_ functions): a name the host rebinds is
// called as rebound, a name still ours is computed here.
extern qm::Global g_media, g_getHx, g_getTransferenciaTotalDeCalorPorTransmision, g_potenciaPorRadiacionTermicaAlCielo,
    g_ln, g_exp;

// Attributes of the host's space read by several parts of the module.
inline const qm::Name n_cerramientosIso{"cerramientosIso"};
inline const qm::Name n_huecosIso{"huecosIso"};

// ---------------------------------------------------------------- constants
// A number made once, on first use, and kept in `slot`.
inline PyObject* cached_float(double v, qm::Keep& slot) {
    if (!slot) slot = qm::real(v);
    return slot.get();
}
inline PyObject* cached_int(long v, qm::Keep& slot) {
    if (!slot) slot = qm::integer(v);
    return slot.get();
}
// 0, 1, 0.0 and 1.0 as the functions compare and compute with them.
PyObject* zero_i();
PyObject* one_i();
PyObject* zero_f();
PyObject* one_f();

// ---------------------------------------------------------------- Num
class Num {
public:
    enum Kind : unsigned char { INT, FLOAT, OBJ };

    Num() noexcept : kind_(INT) {}
    static Num of_int(long v) noexcept {
        Num n;
        n.kind_ = INT;
        n.u_.i = v;
        return n;
    }
    static Num of_float(double v) noexcept {
        Num n;
        n.kind_ = FLOAT;
        n.u_.d = v;
        return n;
    }
    // From a borrowed object: exact int / exact float become C values, any
    // other object is held by a new reference.
    static Num of(PyObject* o) noexcept {
        Num n;
        if (PyFloat_CheckExact(o)) {
            n.kind_ = FLOAT;
            n.u_.d = PyFloat_AS_DOUBLE(o);
        } else if (PyInt_CheckExact(o)) {
            n.kind_ = INT;
            n.u_.i = PyInt_AS_LONG(o);
        } else {
            n.hold(qm::Ref::borrow_nonnull(o));
        }
        return n;
    }
    // Takes a new reference (normalising exact ints and floats).
    static Num steal(qm::Ref r) noexcept {
        PyObject* o = r.get();
        if (PyFloat_CheckExact(o) || PyInt_CheckExact(o)) return of(o);
        Num n;
        n.hold(std::move(r));
        return n;
    }

    Num(const Num& o) noexcept : kind_(o.kind_) {
        if (kind_ == OBJ)
            new (&u_.o) qm::Ref(o.u_.o);
        else
            copy_number(o);
    }
    Num(Num&& o) noexcept : kind_(o.kind_) { move_value(o); }
    // The old value goes after the new one is in place.
    Num& operator=(Num o) noexcept {
        Num old(std::move(*this));
        kind_ = o.kind_;
        move_value(o);
        return *this;
    }
    ~Num() {
        if (kind_ == OBJ) u_.o.~Ref();
    }

    Kind kind() const noexcept { return kind_; }
    bool is_int() const noexcept { return kind_ == INT; }
    bool is_float() const noexcept { return kind_ == FLOAT; }
    bool is_obj() const noexcept { return kind_ == OBJ; }
    long i() const noexcept { return u_.i; }
    double d() const noexcept { return u_.d; }
    PyObject* o() const noexcept { return u_.o.get(); }  // borrowed, OBJ only

    // A new reference to the value as an interpreter object.
    qm::Ref object() const;

private:
    // Takes over r (not an exact int or float); the value held no object.
    void hold(qm::Ref r) noexcept {
        kind_ = OBJ;
        new (&u_.o) qm::Ref(std::move(r));
    }
    // Takes the value of o (kind_ already copied); o is left an int.
    void move_value(Num& o) noexcept {
        if (kind_ == OBJ) {
            new (&u_.o) qm::Ref(std::move(o.u_.o));
            o.u_.o.~Ref();
            o.kind_ = INT;
            o.u_.i = 0;
        } else {
            copy_number(o);
        }
    }
    // An int or a float copied as its bytes stand, whichever it is.
    void copy_number(const Num& o) noexcept { std::memcpy(&u_.d, &o.u_.d, sizeof(double)); }
    static_assert(sizeof(long) <= sizeof(double), "a long fits in the bytes of a double");

    Kind kind_;
    // An int, a float, or the object held (OBJ).
    union U {
        U() noexcept : i(0) {}
        ~U() {}
        long i;
        double d;
        qm::Ref o;
    } u_;
};

using Nums = std::vector<Num>;

// The interpreter's a + b, a - b, a * b, a / b (classic division).  Two
// floats are handled inline; every other pair by the *_slow functions.
Num add_slow(const Num& a, const Num& b);
Num sub_slow(const Num& a, const Num& b);
Num mul_slow(const Num& a, const Num& b);
Num div(const Num& a, const Num& b);
inline Num add(const Num& a, const Num& b) {
    if (a.is_float() && b.is_float()) return Num::of_float(a.d() + b.d());
    return add_slow(a, b);
}
inline Num sub(const Num& a, const Num& b) {
    if (a.is_float() && b.is_float()) return Num::of_float(a.d() - b.d());
    return sub_slow(a, b);
}
inline Num mul(const Num& a, const Num& b) {
    if (a.is_float() && b.is_float()) return Num::of_float(a.d() * b.d());
    return mul_slow(a, b);
}

// -a as the interpreter's unary minus.
Num neg(const Num& a);

// Exact int overflow checks as the interpreter's int type does them.
bool int_add(long a, long b, long* r) noexcept;
bool int_sub(long a, long b, long* r) noexcept;
bool int_mul(long a, long b, long* r) noexcept;

// A new list holding the values.
qm::Ref list_of(const Nums& v);
// Twelve equal values in a new list (e.g. [0.0] * 12).
qm::Ref list_repeat(const Num& v, Py_ssize_t n);

// ---------------------------------------------------------------- sequences
// Items of an exact list or tuple (borrowed, valid until foreign code runs).
inline bool fast_items(PyObject* o, PyObject**& items, Py_ssize_t& n) noexcept {
    if (PyList_CheckExact(o)) {
        items = reinterpret_cast<PyListObject*>(o)->ob_item;
        n = PyList_GET_SIZE(o);
        return true;
    }
    if (PyTuple_CheckExact(o)) {
        items = reinterpret_cast<PyTupleObject*>(o)->ob_item;
        n = PyTuple_GET_SIZE(o);
        return true;
    }
    return false;
}

// Calls fn(item) for each item of an iterable, as a for loop over it does:
// exact lists are read live by index (as the list iterator does), anything
// else through the iterator protocol.
template <class F>
void for_each_item(PyObject* o, F&& fn) {
    if (PyList_CheckExact(o)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
            qm::Ref item = qm::Ref::borrow(PyList_GET_ITEM(o, i));
            fn(item.get());
        }
        return;
    }
    if (PyTuple_CheckExact(o)) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) fn(PyTuple_GET_ITEM(o, i));
        return;
    }
    qm::Ref it = qm::iter(o);
    while (qm::Ref item = qm::next(it)) fn(item.get());
}

// True when o is an exact list or tuple whose first n items (n <= its
// length) are all exact ints or floats: arithmetic on them runs no foreign
// code, so they can be read in place.
inline bool plain_numbers(PyObject* o, Py_ssize_t n) noexcept {
    PyObject** items;
    Py_ssize_t len;
    if (!fast_items(o, items, len) || len < n) return false;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!PyFloat_CheckExact(items[i]) && !PyInt_CheckExact(items[i])) return false;
    return true;
}
// True when items[0..n) are all exact floats.
inline bool plain_floats(PyObject* const* items, Py_ssize_t n) noexcept {
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!PyFloat_CheckExact(items[i])) return false;
    return true;
}
// Length of an exact list or tuple, or -1.
inline Py_ssize_t fast_len(PyObject* o) noexcept {
    if (PyList_CheckExact(o)) return PyList_GET_SIZE(o);
    if (PyTuple_CheckExact(o)) return PyTuple_GET_SIZE(o);
    return -1;
}
// Item i of an exact list or tuple (borrowed).
inline PyObject* fast_item(PyObject* o, Py_ssize_t i) noexcept {
    return PyList_CheckExact(o) ? PyList_GET_ITEM(o, i) : PyTuple_GET_ITEM(o, i);
}

// One argument of zip_cols: an interpreter object, or an internal series.
struct Src {
    Src(PyObject* o) noexcept : obj(o), nums(nullptr) {}          // NOLINT: implicit on purpose
    Src(const Nums& v) noexcept : obj(nullptr), nums(&v) {}       // NOLINT
    Src(const qm::Ref& r) noexcept : obj(r.get()), nums(nullptr) {}  // NOLINT
    PyObject* obj;
    const Nums* nums;
};

// zip(a, b, ...) as columns: cols[k][j] is item j of argument k; all columns
// have the length of the shortest argument.  Iterables other than exact lists
// and tuples go through the builtin zip (their errors are its errors).
void zip_cols(std::initializer_list<Src> srcs, std::vector<Nums>& cols);
// zip(a, b, ...) keeping the items as objects (for passing them on to host
// calls): rows.at(j, k) is item k of row j (a reference held by rows).  Up to
// kMaxZipRows arguments.
const size_t kMaxZipRows = 8;
class Rows {
public:
    void clear() noexcept {
        v_.clear();
        n_ = 0;
    }
    size_t size() const noexcept { return n_; }
    PyObject* at(size_t row, size_t col) const noexcept { return v_[row * w_ + col]; }

private:
    friend void zip_rows(std::initializer_list<Src> srcs, Rows& rows);
    qm::RefArray<64> v_;  // row by row; a year of monthly rows fits inside
    size_t n_ = 0, w_ = 0;
};
void zip_rows(std::initializer_list<Src> srcs, Rows& rows);

// sum(seq) with start 0, as the builtin: values of a list/tuple added in C
// where the interpreter would, through the number protocol otherwise.
Num sum_nums(const Nums& v);
qm::Ref sum_seq(PyObject* seq);

// ---------------------------------------------------------------- plain roads
// A plain road (Load, Compute, Build) reads its arguments once into C values,
// computes on them with the kernels, and builds the result.  When the Load
// finds something that is not a plain value, or the Compute meets a case
// whose answer is the interpreter's own (an error, a value out of the C
// range), the call takes the object road, which starts again from the
// arguments: the plain road has had no effect the caller could see.
//
// A plain value is an exact float, or an exact int no larger in magnitude
// than kIntBound: compared with floats it converts exactly, and sums of up to
// 2**31 of them stay exact in a 64-bit integer.
const long kIntBound = 2147483647L;
inline bool plain(PyObject* o, double& d, char& is_int) noexcept {
    if (PyFloat_CheckExact(o)) {
        d = PyFloat_AS_DOUBLE(o);
        is_int = 0;
        return true;
    }
    if (PyInt_CheckExact(o)) {
        const long v = PyInt_AS_LONG(o);
        if (v > kIntBound || v < -kIntBound) return false;
        d = static_cast<double>(v);
        is_int = 1;
        return true;
    }
    return false;
}
inline bool plain(PyObject* o, double& d) noexcept {
    char k;
    return plain(o, d, k);
}
inline bool plain(PyObject* o) noexcept {
    double d;
    return plain(o, d);
}

// Thrown inside a Compute stage to send the call to the object road.
struct ObjectRoad {};

// The value of a plain Num as a double (ObjectRoad for any other object,
// e.g. an int sum that left the int range).
inline double dv(const Num& x) {
    if (x.is_float()) return x.d();
    if (x.is_int()) return static_cast<double>(x.i());
    throw ObjectRoad();
}

// Load stage over zip(a, b, ...): the rows hold the items (as the builtin zip
// pairs them) when every argument is an exact list or tuple; true when every
// item held is a plain value.  False with `rows` empty when an argument is
// anything else (its iteration is the object road's to do).
bool load_rows(std::initializer_list<Src> srcs, Rows& rows);

// Runs a Compute stage; false (error cleared) when it asked for the object
// road or raised an Exception (the object road meets it again); anything
// else (an interrupt) passes.
template <class F>
bool compute(F&& f) {
    try {
        f();
        return true;
    } catch (const ObjectRoad&) {
    } catch (const qm::Error&) {
        qm::clear_error();
    }
    return false;
}

// The mean kernel: `media` of plain values, float(sum(values)) / len, the
// sum as the builtin sum makes it from int 0, strictly left to right: ints
// are added exactly until the first float turns the sum into a double (the
// int sum converted once, then the float added), every later value is added
// as a double.  Values are added one by one (add) or as a stretch of items
// (add_items: false at an item that is not a plain value).  Up to kIntBound
// values, so the int sum stays exact in 64 bits.
class Mean {
public:
    void add(double v, char is_int) noexcept {
        if (in_int_) {
            if (is_int) {
                isum_ += static_cast<long long>(v);
            } else {
                fsum_ = static_cast<double>(isum_) + v;
                in_int_ = false;
            }
        } else {
            fsum_ += v;
        }
        ++n_;
    }
    bool add_items(PyObject* const* items, Py_ssize_t lo, Py_ssize_t hi) noexcept {
        if (hi - lo > kIntBound - n_) return false;
        Py_ssize_t i = lo;
        if (in_int_) {
            for (; i < hi; ++i) {
                PyObject* o = items[i];
                if (!PyInt_CheckExact(o)) break;
                const long v = PyInt_AS_LONG(o);
                if (v > kIntBound || v < -kIntBound) return false;
                isum_ += v;
            }
            if (i == hi) {
                n_ += hi - lo;
                return true;
            }
            double d;
            if (!plain(items[i], d)) return false;
            fsum_ = static_cast<double>(isum_) + d;
            in_int_ = false;
            ++i;
        }
        double f = fsum_;
        for (; i < hi; ++i) {
            PyObject* o = items[i];
            double d;
            if (PyFloat_CheckExact(o))
                d = PyFloat_AS_DOUBLE(o);
            else if (!plain(o, d))
                return false;
            f += d;
        }
        fsum_ = f;
        n_ += hi - lo;
        return true;
    }
    Py_ssize_t count() const noexcept { return n_; }
    double value() const noexcept { return (in_int_ ? static_cast<double>(isum_) : fsum_) / static_cast<double>(n_); }

private:
    long long isum_ = 0;
    double fsum_ = 0.0;
    bool in_int_ = true;
    Py_ssize_t n_ = 0;
};

// The mean of items[lo:hi] (not empty) with the mean kernel; false when an
// item needs the object road.
inline bool mean_items(PyObject* const* items, Py_ssize_t lo, Py_ssize_t hi, double& out) noexcept {
    Mean m;
    if (hi <= lo || !m.add_items(items, lo, hi)) return false;
    out = m.value();
    return true;
}

// The extreme scan: position of the first highest (Highest) or lowest value
// of n values, as the builtins max and min choose it (a value replaces the
// best so far only when strictly beyond it, so a leading NaN stays).  get(i,
// d) reads value i; false when it is not a plain value (then the scan is
// false).  The inner loop only looks for the next value beyond the best: a
// predictable branch, not a chain of dependent selects.  A tally follows the
// values equal to the best: tally.best(i) when value i becomes the best, and
// (only when Tally::kSame) tally.same(i, eq) for every other value, eq telling
// whether it equals the best (so that a tally can count without a branch).
struct NoTally {
    static constexpr bool kSame = false;
    void best(Py_ssize_t) noexcept {}
    void same(Py_ssize_t, bool) noexcept {}
};

template <bool Highest, class Get, class Tally = NoTally>
bool extreme_scan(Py_ssize_t n, Get&& get, Py_ssize_t& at, Tally&& tally = Tally()) {
    double best;
    if (n <= 0 || !get(0, best)) return false;
    at = 0;
    tally.best(0);
    Py_ssize_t i = 1;
    for (;;) {
        double d = 0.0;
        for (; i < n; ++i) {
            if (!get(i, d)) return false;
            if (Highest ? d > best : d < best) break;
            if (std::decay<Tally>::type::kSame) tally.same(i, d == best);
        }
        if (i >= n) return true;
        best = d;
        at = i;
        tally.best(i++);
    }
}

// ---------------------------------------------------------------- the interpreter's float functions
// The plain roads compute powers, exponentials and logarithms with the
// interpreter's own code, so that they round as the interpreter's `**`,
// math.exp and math.log do wherever the C runtimes of the interpreter and of
// this module differ (the value is boxed for the call).
//
// x ** y by the float type's own power; false (error cleared) when it raises.
// The objects form takes exact floats already boxed.
bool float_power(double x, double y, double& r);
bool float_power(PyObject* x, PyObject* y, double& r);
// fn(x) for `fn` a function of the math module (the object bound at load);
// false (error cleared) when it raises.  ObjectRoad when fn is not such a function.
bool math_call(PyObject* fn, double x, double& r);

// ---------------------------------------------------------------- module globals
// diccPeridosTiempo["t"], the global looked up now (NameError / KeyError as
// the interpreter raises them).
qm::Ref period_t(const qm::Call& c);

// media(seq) through the module global `media` looked up now.
qm::Ref call_media(const qm::Call& c, PyObject* seq);
// This module's own media of a sequence (the body of `media`).
qm::Ref media_of(PyObject* seq);

// meth(*args, **kw) for a method read from a host object.  A bound Python
// method is called as the interpreter's method call does it (its function
// with the instance first), without the intermediate argument tuple.
qm::Ref call_host(PyObject* meth, std::initializer_list<PyObject*> args, PyObject* kw = nullptr);
// meth(name=value), as the interpreter's call with one keyword argument: a
// Python function, or a bound method of one, receives the keyword without a
// keyword dictionary being made (as the interpreter's own call does it).
qm::Ref call_host_kw(PyObject* meth, PyObject* name, PyObject* value);
// o.name(*args): the attribute read now, then called.
qm::Ref call_host_method(PyObject* o, const qm::Name& name, std::initializer_list<PyObject*> args = {});

// A unicode literal the functions compare values with: its text in UTF-8,
// and the unicode object made from it at load (held by `object`).
struct TextLiteral {
    const char* utf8;
    const qm::Keep& object;
};
// o == literal and o != literal as the interpreter compares them: a byte text
// decoded with the default encoding first (its decoding error raised, as the
// layer's text_eq_strict does), a unicode subclass and any other object with
// its own == / != and their truth.  An exact unicode value is compared in
// place with the literal's object (nothing is made).
bool ueq(PyObject* o, const TextLiteral& literal);
bool une(PyObject* o, const TextLiteral& literal);
// True when the default encoding decodes ASCII bytes as the same characters
// (ascii, utf-8, latin-1): a byte text and a unicode text then compare by
// their characters.
bool ascii_default_encoding() noexcept;

}  // namespace energyneeds

#endif
