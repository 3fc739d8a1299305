// energyNeeds: numbers and series as the interpreter computes them.
#include "series.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace energyneeds {

qm::Keep b_sum, b_max, b_min, b_zip, b_xrange, b_range;
qm::Global g_media("media"), g_getHx("getHx"),
    g_getTransferenciaTotalDeCalorPorTransmision("getTransferenciaTotalDeCalorPorTransmision"),
    g_potenciaPorRadiacionTermicaAlCielo("potenciaPorRadiacionTermicaAlCielo"), g_ln("ln"), g_exp("exp");

void load_builtins(qm::Init& m) {
    b_sum = m.builtin("sum");
    b_max = m.builtin("max");
    b_min = m.builtin("min");
    b_zip = m.builtin("zip");
    b_xrange = m.builtin("xrange");
    b_range = m.builtin("range");
}

// ---------------------------------------------------------------- constants

static qm::Keep s_zero_i, s_one_i, s_zero_f, s_one_f;
PyObject* zero_i() { return cached_int(0, s_zero_i); }
PyObject* one_i() { return cached_int(1, s_one_i); }
PyObject* zero_f() { return cached_float(0.0, s_zero_f); }
PyObject* one_f() { return cached_float(1.0, s_one_f); }

// ---------------------------------------------------------------- Num

qm::Ref Num::object() const {
    switch (kind_) {
        case INT:
            return qm::Ref::steal(PyInt_FromLong(u_.i));
        case FLOAT: {
            // +0.0, the value of every untouched month, is one shared object
            static PyObject* zero = PyFloat_FromDouble(0.0);
            if (u_.d == 0.0 && !std::signbit(u_.d) && zero) return qm::Ref::borrow(zero);
            return qm::Ref::steal(PyFloat_FromDouble(u_.d));
        }
        default:
            return u_.o;
    }
}

// The int type's own overflow tests (the result wraps, then its sign tells).
bool int_add(long a, long b, long* r) noexcept {
    long x = static_cast<long>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b));
    if ((x ^ a) >= 0 || (x ^ b) >= 0) {
        *r = x;
        return true;
    }
    return false;
}

bool int_sub(long a, long b, long* r) noexcept {
    long x = static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b));
    if ((x ^ a) >= 0 || (x ^ ~b) >= 0) {
        *r = x;
        return true;
    }
    return false;
}

bool int_mul(long a, long b, long* r) noexcept {
    if (a == 0 || b == 0) {
        *r = 0;
        return true;
    }
    const unsigned long ua = a < 0 ? 0UL - static_cast<unsigned long>(a) : static_cast<unsigned long>(a);
    const unsigned long ub = b < 0 ? 0UL - static_cast<unsigned long>(b) : static_cast<unsigned long>(b);
    const unsigned long half = 1UL << (sizeof(long) * CHAR_BIT / 2);
    if ((ua >= half || ub >= half) && ua > ULONG_MAX / ub) return false;
    const unsigned long p = ua * ub;
    const bool negative = (a < 0) != (b < 0);
    const unsigned long lmax = static_cast<unsigned long>(LONG_MAX);
    if (negative) {
        if (p > lmax + 1UL) return false;
        *r = p == lmax + 1UL ? LONG_MIN : -static_cast<long>(p);
    } else {
        if (p > lmax) return false;
        *r = static_cast<long>(p);
    }
    return true;
}

static inline double dval(const Num& n) noexcept { return n.is_float() ? n.d() : static_cast<double>(n.i()); }

// a op b for a pair that is not two floats: two ints by the int type's own
// operation (on overflow, the object path gives a long), an int with a float
// on doubles, anything else through the number protocol.
template <class IntOp, class FloatOp>
static Num arith_slow(const Num& a, const Num& b, IntOp int_op, FloatOp float_op,
                      qm::Ref (*object_op)(PyObject*, PyObject*)) {
    if (!a.is_obj() && !b.is_obj()) {
        if (a.is_int() && b.is_int()) {
            long r;
            if (int_op(a.i(), b.i(), &r)) return Num::of_int(r);
        } else {
            return Num::of_float(float_op(dval(a), dval(b)));
        }
    }
    return Num::steal(object_op(a.object(), b.object()));
}

Num add_slow(const Num& a, const Num& b) {
    return arith_slow(
        a, b, [](long x, long y, long* r) { return int_add(x, y, r); }, [](double x, double y) { return x + y; },
        qm::add);
}

Num sub_slow(const Num& a, const Num& b) {
    return arith_slow(
        a, b, [](long x, long y, long* r) { return int_sub(x, y, r); }, [](double x, double y) { return x - y; },
        qm::sub);
}

Num mul_slow(const Num& a, const Num& b) {
    return arith_slow(
        a, b, [](long x, long y, long* r) { return int_mul(x, y, r); }, [](double x, double y) { return x * y; },
        qm::mul);
}

Num div(const Num& a, const Num& b) {
    // float division by a non-zero value; everything else (int / int, a zero
    // divisor and its error) through the interpreter.
    if (!a.is_obj() && !b.is_obj() && (a.is_float() || b.is_float())) {
        const double db = dval(b);
        if (db != 0.0) return Num::of_float(dval(a) / db);
    }
    return Num::steal(qm::div(a.object(), b.object()));
}

Num neg(const Num& a) {
    if (a.is_float()) return Num::of_float(-a.d());
    if (a.is_int() && a.i() != LONG_MIN) return Num::of_int(-a.i());
    return Num::steal(qm::neg(a.object()));
}

qm::Ref list_of(const Nums& v) {
    const Py_ssize_t n = static_cast<Py_ssize_t>(v.size());
    qm::Ref l = qm::Ref::steal(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(l.get(), i, v[static_cast<size_t>(i)].object().release());
    return l;
}

qm::Ref list_repeat(const Num& v, Py_ssize_t n) {
    qm::Ref one = v.object();
    qm::Ref l = qm::Ref::steal(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(l.get(), i, qm::Ref::borrow_nonnull(one).release());
    return l;
}

// ---------------------------------------------------------------- zip

// Runs the builtin zip over the arguments (internal series as new lists) and
// returns its list of tuples.
static qm::Ref builtin_zip(std::initializer_list<Src> srcs) {
    qm::Ref args = qm::Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(srcs.size())));
    Py_ssize_t k = 0;
    for (const Src& s : srcs) {
        qm::Ref a = s.nums ? list_of(*s.nums) : qm::Ref::borrow(s.obj);
        PyTuple_SET_ITEM(args.get(), k++, a.release());
    }
    return qm::Ref::steal(PyObject_Call(b_zip.get(), args.get(), nullptr));
}

static bool all_fast(std::initializer_list<Src> srcs, Py_ssize_t& n) {
    n = PY_SSIZE_T_MAX;
    for (const Src& s : srcs) {
        Py_ssize_t len;
        PyObject** items;
        if (s.nums) {
            len = static_cast<Py_ssize_t>(s.nums->size());
        } else if (!fast_items(s.obj, items, len)) {
            return false;
        }
        if (len < n) n = len;
    }
    return true;
}

void zip_cols(std::initializer_list<Src> srcs, std::vector<Nums>& cols) {
    cols.resize(srcs.size());
    Py_ssize_t n;
    if (all_fast(srcs, n)) {
        size_t k = 0;
        for (const Src& s : srcs) {
            Nums& col = cols[k++];
            col.clear();
            if (s.nums) {
                col.assign(s.nums->begin(), s.nums->begin() + n);
            } else {
                PyObject** items = nullptr;
                Py_ssize_t len = 0;
                fast_items(s.obj, items, len);
                col.reserve(static_cast<size_t>(n));
                for (Py_ssize_t i = 0; i < n; ++i) col.push_back(Num::of(items[i]));
            }
        }
        return;
    }
    qm::Ref z = builtin_zip(srcs);
    n = PyList_GET_SIZE(z.get());
    for (size_t k = 0; k < srcs.size(); ++k) {
        cols[k].clear();
        cols[k].reserve(static_cast<size_t>(n));
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* row = PyList_GET_ITEM(z.get(), i);
        for (size_t k = 0; k < srcs.size(); ++k)
            cols[k].push_back(Num::of(PyTuple_GET_ITEM(row, static_cast<Py_ssize_t>(k))));
    }
}

void zip_rows(std::initializer_list<Src> srcs, Rows& rows) {
    rows.clear();
    const size_t w = srcs.size();
    rows.w_ = w;
    Py_ssize_t n;
    if (all_fast(srcs, n)) {
        // the items of each argument, or its internal series
        PyObject** items[kMaxZipRows];
        const Nums* nums[kMaxZipRows];
        if (w > kMaxZipRows) qm::raise(PyExc_SystemError, "zip_rows: too many arguments");
        size_t k = 0;
        for (const Src& s : srcs) {
            Py_ssize_t len = 0;
            items[k] = nullptr;
            nums[k] = s.nums;
            if (!s.nums) fast_items(s.obj, items[k], len);
            ++k;
        }
        rows.v_.reserve(static_cast<size_t>(n) * w);
        // row by row: making an internal value's int or float runs no
        // collection, so the items read in place stay as they were
        for (Py_ssize_t i = 0; i < n; ++i)
            for (k = 0; k < w; ++k)
                rows.v_.push(nums[k] ? (*nums[k])[static_cast<size_t>(i)].object()
                                     : qm::Ref::borrow_nonnull(items[k][i]));
        rows.n_ = static_cast<size_t>(n);
        return;
    }
    qm::Ref z = builtin_zip(srcs);
    n = PyList_GET_SIZE(z.get());
    rows.v_.reserve(static_cast<size_t>(n) * w);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* row = PyList_GET_ITEM(z.get(), i);
        for (size_t k = 0; k < w; ++k)
            rows.v_.push(qm::Ref::borrow_nonnull(PyTuple_GET_ITEM(row, static_cast<Py_ssize_t>(k))));
    }
    rows.n_ = static_cast<size_t>(n);
}

bool load_rows(std::initializer_list<Src> srcs, Rows& rows) {
    rows.clear();
    Py_ssize_t n;
    if (!all_fast(srcs, n)) return false;
    zip_rows(srcs, rows);
    for (size_t j = 0; j < rows.size(); ++j)
        for (size_t k = 0; k < srcs.size(); ++k)
            if (!plain(rows.at(j, k))) return false;
    return true;
}

// ---------------------------------------------------------------- float functions

bool float_power(double x, double y, double& r) {
    qm::Ref bx = qm::real(x);
    qm::Ref by = qm::real(y);
    return float_power(bx.get(), by.get(), r);
}

bool float_power(PyObject* x, PyObject* y, double& r) {
    qm::Ref p = qm::Ref::steal_or_null(PyFloat_Type.tp_as_number->nb_power(x, y, Py_None));
    if (!p || !PyFloat_CheckExact(p.get())) {
        qm::clear_error();
        return false;
    }
    r = PyFloat_AS_DOUBLE(p.get());
    return true;
}

bool math_call(PyObject* fn, double x, double& r) {
    if (!PyCFunction_Check(fn)) throw ObjectRoad();
    qm::Ref arg = qm::real(x);
    qm::Ref res;
    if (PyCFunction_GET_FLAGS(fn) & METH_O) {
        res = qm::Ref::steal_or_null(PyCFunction_GET_FUNCTION(fn)(PyCFunction_GET_SELF(fn), arg));
    } else {
        // one argument tuple, used again while nothing else holds it
        static qm::Keep args;
        if (!args || Py_REFCNT(args.get()) != 1) {
            args.clear();
            args = qm::Ref::steal(PyTuple_New(1));
        }
        {
            // the previous argument goes when its Ref does, before the call
            qm::Ref previous = qm::Ref::steal_or_null(PyTuple_GET_ITEM(args.get(), 0));
            PyTuple_SET_ITEM(args.get(), 0, arg.release());
        }
        res = qm::Ref::steal_or_null(PyCFunction_Call(fn, args, nullptr));
    }
    if (!res || !PyFloat_CheckExact(res.get())) {
        qm::clear_error();
        return false;
    }
    r = PyFloat_AS_DOUBLE(res.get());
    return true;
}

// ---------------------------------------------------------------- sum

Num sum_nums(const Nums& v) {
    Num acc = Num::of_int(0);
    for (const Num& x : v) acc = add(acc, x);
    return acc;
}

// The run of a sum over items[i..n) that stays on C values: exact ints added
// as the int type adds them (until one overflows), then exact floats and
// ints on a double, as the builtin sum does.  Stops at the first item that
// needs the number protocol; returns its index.  No foreign code runs.
static Py_ssize_t sum_run(PyObject* const* items, Py_ssize_t i, Py_ssize_t n, Num& acc) {
    if (acc.is_int()) {
        long a = acc.i();
        if (n - i >= 16 && n - i <= LONG_MAX / 2 && a <= LONG_MAX / 2 && a >= -(LONG_MAX / 2)) {
            // all exact ints no larger than bound: no partial sum, in any
            // order, can leave the int range, so the int additions are exact
            // and can run on four independent accumulators
            const long bound = (LONG_MAX / 2) / static_cast<long>(n - i);
            long s[4] = {0, 0, 0, 0};
            bool ok = true;
            Py_ssize_t j = i;
            for (; ok && j < n; ++j) {
                PyObject* o = items[j];
                if (!PyInt_CheckExact(o)) {
                    ok = false;
                    break;
                }
                const long v = PyInt_AS_LONG(o);
                if (v > bound || v < -bound) {
                    ok = false;
                    break;
                }
                s[j & 3] += v;
            }
            if (ok) {
                acc = Num::of_int(a + ((s[0] + s[1]) + (s[2] + s[3])));
                return n;
            }
        }
        for (; i < n; ++i) {
            PyObject* o = items[i];
            if (!PyInt_CheckExact(o)) break;
            long r;
            if (!int_add(a, PyInt_AS_LONG(o), &r)) break;
            a = r;
        }
        acc = Num::of_int(a);
        if (i == n || !PyFloat_CheckExact(items[i])) return i;
        acc = Num::of_float(static_cast<double>(a));
    }
    if (acc.is_float()) {
        double f = acc.d();
        for (; i < n; ++i) {
            PyObject* o = items[i];
            if (PyFloat_CheckExact(o))
                f += PyFloat_AS_DOUBLE(o);
            else if (PyInt_CheckExact(o))
                f += static_cast<double>(PyInt_AS_LONG(o));
            else
                break;
        }
        acc = Num::of_float(f);
    }
    return i;
}

// The builtin sum over a list or tuple: items read as its iterator reads
// them (a list live, by index), added with the interpreter's + from int 0.
static Num sum_fast(PyObject* seq) {
    Num acc = Num::of_int(0);
    Py_ssize_t i = 0;
    for (;;) {
        PyObject** items = nullptr;
        Py_ssize_t n = 0;
        fast_items(seq, items, n);
        if (i >= n) break;
        if (!acc.is_obj()) {
            i = sum_run(items, i, n, acc);
            if (i >= n) break;
        }
        // one item through the number protocol (foreign code may run: hold it)
        Num x = Num::of(items[i]);
        acc = add(acc, x);
        ++i;
    }
    return acc;
}

qm::Ref sum_seq(PyObject* seq) {
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) return sum_fast(seq).object();
    return qm::Ref::steal(PyObject_CallFunctionObjArgs(b_sum.get(), seq, nullptr));
}

// ---------------------------------------------------------------- globals

qm::Ref period_t(const qm::Call& c) {
    static const qm::Name n_diccPeridosTiempo("diccPeridosTiempo");
    qm::Ref d = c.global(n_diccPeridosTiempo);
    return qm::getitem(d, "t");
}

qm::Ref media_of(PyObject* seq) {
    {
        PyObject** items;
        Py_ssize_t n;
        double mean;
        if (fast_items(seq, items, n) && mean_items(items, 0, n, mean)) return qm::real(mean);
    }
    double s;
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) {
        Num acc = sum_fast(seq);
        if (acc.is_float())
            s = acc.d();
        else if (acc.is_int())
            s = static_cast<double>(acc.i());
        else
            s = qm::as_double(qm::to_float(acc.o()));
    } else {
        qm::Ref total = qm::Ref::steal(PyObject_CallFunctionObjArgs(b_sum.get(), seq, nullptr));
        s = qm::as_double(qm::to_float(total));
    }
    const Py_ssize_t n = qm::length(seq);
    if (n == 0) qm::raise(PyExc_ZeroDivisionError, "float division");
    return qm::real(s / static_cast<double>(n));
}

qm::Ref call_media(const qm::Call& c, PyObject* seq) {
    return g_media.call_or(c, {seq}, [&] { return media_of(seq); });
}

// ---------------------------------------------------------------- host calls

qm::Ref call_host(PyObject* meth, std::initializer_list<PyObject*> args, PyObject* kw) {
    const bool bound = PyMethod_Check(meth) && PyMethod_GET_SELF(meth) != nullptr;
    const Py_ssize_t n = static_cast<Py_ssize_t>(args.size()) + (bound ? 1 : 0);
    qm::Ref t = qm::Ref::steal(PyTuple_New(n));
    Py_ssize_t i = 0;
    if (bound) PyTuple_SET_ITEM(t.get(), i++, qm::Ref::borrow_nonnull(PyMethod_GET_SELF(meth)).release());
    for (PyObject* a : args) PyTuple_SET_ITEM(t.get(), i++, qm::Ref::borrow_nonnull(a).release());
    PyObject* f = bound ? PyMethod_GET_FUNCTION(meth) : meth;
    return qm::Ref::steal(PyObject_Call(f, t.get(), kw));
}

qm::Ref call_host_kw(PyObject* meth, PyObject* name, PyObject* value) {
    PyObject* self = nullptr;
    PyObject* f = meth;
    if (PyMethod_Check(meth) && PyMethod_GET_SELF(meth) != nullptr) {
        self = PyMethod_GET_SELF(meth);
        f = PyMethod_GET_FUNCTION(meth);
    }
    if (PyFunction_Check(f)) {
        // held for the call (meth holds them, but the callee may rebind its own defaults)
        qm::Ref hold_f = qm::Ref::borrow(f), hold_self = qm::Ref::borrow(self), hold_v = qm::Ref::borrow(value);
        qm::Ref defaults = qm::Ref::borrow(PyFunction_GET_DEFAULTS(f));
        PyObject** d = nullptr;
        int nd = 0;
        if (defaults) {
            d = &PyTuple_GET_ITEM(defaults.get(), 0);
            nd = static_cast<int>(PyTuple_GET_SIZE(defaults.get()));
        }
        PyObject* args[1] = {self};
        PyObject* kws[2] = {name, value};
        return qm::Ref::steal(PyEval_EvalCodeEx(reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(f)),
                                                PyFunction_GET_GLOBALS(f), nullptr, args, self ? 1 : 0, kws, 1, d,
                                                nd, PyFunction_GET_CLOSURE(f)));
    }
    qm::Ref kw = qm::new_dict();
    qm::set_item(kw, name, value);
    return call_host(meth, {}, kw);
}

qm::Ref call_host_method(PyObject* o, const qm::Name& name, std::initializer_list<PyObject*> args) {
    qm::Ref meth = qm::getattr(o, name);
    return call_host(meth, args);
}

// ---------------------------------------------------------------- texts

// True when the default encoding decodes ASCII bytes as the same characters
// (it does for every encoding a host sets: ascii, utf-8, latin-1).
bool ascii_default_encoding() noexcept {
    const char* enc = PyUnicode_GetDefaultEncoding();
    return strcmp(enc, "ascii") == 0 || strcmp(enc, "utf-8") == 0 || strcmp(enc, "latin-1") == 0;
}


static bool ascii_bytes(PyObject* o) noexcept {
    const Py_ssize_t n = PyString_GET_SIZE(o);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(PyString_AS_STRING(o));
    for (Py_ssize_t i = 0; i < n; ++i)
        if (b[i] >= 0x80) return false;
    return true;
}

bool ueq(PyObject* o, const TextLiteral& literal) {
    if (PyUnicode_CheckExact(o)) {
        PyObject* u = literal.object.get();
        return PyUnicode_GET_SIZE(o) == PyUnicode_GET_SIZE(u) &&
               memcmp(PyUnicode_AS_UNICODE(o), PyUnicode_AS_UNICODE(u),
                      static_cast<size_t>(PyUnicode_GET_SIZE(o)) * sizeof(Py_UNICODE)) == 0;
    }
    if (PyString_CheckExact(o) && ascii_bytes(o) && ascii_default_encoding()) return qm::text_eq(o, literal.utf8);
    // a unicode subclass compares with its own ==
    if (PyUnicode_Check(o)) return qm::eq(o, literal.object);
    return qm::text_eq_strict(o, literal.utf8);
}

bool une(PyObject* o, const TextLiteral& literal) {
    if (PyUnicode_CheckExact(o) || PyString_Check(o)) return !ueq(o, literal);
    // a unicode subclass or any other object that is not a text, with its own !=
    return qm::ne(o, literal.object);
}

}  // namespace energyneeds
