// The classes a data file may name (see reader.h): GLOBAL of the allowed
// ones, and REDUCE of such a class with exactly the arguments its pickles
// carry.  A class is allowed here: its name in global(), its call in
// reduce() and a make_ function that checks its arguments and counts what
// it makes.
#include "reader.h"

#include <cstring>
#include <string>

namespace materialsstore {
namespace reading {

void Reader::global() {
    std::size_t nm = 0, nn = 0;
    const char* m = line(&nm);
    const char* n = line(&nn);
    std::string module(m, nm), name(n, nn);
    PyObject* cls = nullptr;
    if (module == "__builtin__") {
        if (name == "set") cls = reinterpret_cast<PyObject*>(&PySet_Type);
        else if (name == "frozenset") cls = reinterpret_cast<PyObject*>(&PyFrozenSet_Type);
        else if (name == "bytearray") cls = reinterpret_cast<PyObject*>(&PyByteArray_Type);
        else if (name == "complex") cls = reinterpret_cast<PyObject*>(&PyComplex_Type);
    } else if (module == "collections") {
        if (name == "OrderedDict") cls = classes_.ordered_dict;
    } else if (module == "decimal") {
        if (name == "Decimal") cls = classes_.decimal;
    } else if (module == "datetime") {
        if (name == "date") cls = classes_.date;
        else if (name == "time") cls = classes_.time;
        else if (name == "datetime") cls = classes_.datetime;
        else if (name == "timedelta") cls = classes_.timedelta;
    }
    if (!cls) {
        // Shown as text, control characters escaped.
        qm::Ref shown_m = qm::Ref::steal(PyObject_Repr(qm::bytes(module.substr(0, 100))));
        qm::Ref shown_n = qm::Ref::steal(PyObject_Repr(qm::bytes(name.substr(0, 100))));
        refuse("nombra %s.%s, que no es un tipo de datos permitido", PyString_AsString(shown_m), PyString_AsString(shown_n));
    }
    push(qm::Ref::borrow(cls));
}

void Reader::reduce() {
    need(2, 'R');
    Entry& fe = stack_[stack_.size() - 2];
    Entry& ae = stack_[stack_.size() - 1];
    PyObject* f = fe.obj.get();
    if (!PyTuple_CheckExact(ae.obj.get())) out_of_place('R', "con argumentos que no son una tupla");
    qm::Ref args = take_entry(ae);
    qm::Ref cls = take_entry(fe);
    stack_.resize(stack_.size() - 2);
    PyObject* a = args.get();
    if (f == reinterpret_cast<PyObject*>(&PySet_Type)) make_set(a, false);
    else if (f == reinterpret_cast<PyObject*>(&PyFrozenSet_Type)) make_set(a, true);
    else if (f == reinterpret_cast<PyObject*>(&PyByteArray_Type)) make_bytearray(a);
    else if (f == reinterpret_cast<PyObject*>(&PyComplex_Type)) make_complex(a);
    else if (f == classes_.ordered_dict) make_ordered_dict(a);
    else if (f == classes_.decimal) make_decimal(a);
    else if (f == classes_.date) make_date_or_time(f, a, 4);
    else if (f == classes_.time) make_date_or_time(f, a, 6);
    else if (f == classes_.datetime) make_date_or_time(f, a, 10);
    else if (f == classes_.timedelta) make_timedelta(a);
    else out_of_place('R', "sobre algo que no es una clase permitida");
}

// set(list), frozenset(list): each element hashed, counted in the set's
// table.
void Reader::make_set(PyObject* args, bool frozen) {
    const char* cls = frozen ? "frozenset" : "set";
    if (PyTuple_GET_SIZE(args) != 1 || !PyList_CheckExact(PyTuple_GET_ITEM(args, 0))) bad_arguments(cls);
    PyObject* list = PyTuple_GET_ITEM(args, 0);
    const Py_ssize_t n = PyList_GET_SIZE(list);
    qm::Ref made;
    if (!frozen) {
        made = qm::Ref::steal(PySet_New(nullptr));
        budget_.hold(size_of(made.get()));
    }
    HashTable table = keys_.new_table();
    std::uint64_t depth = 0;
    // Equal frozensets compare by looking each element of one up in the
    // other: its hash, and a comparison with each element of its hash met
    // on the way (counted below).
    std::uint64_t compare_work = 1, byte_texts = 0;
    bool unicode = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        qm::Ref e = qm::Ref::borrow(PyList_GET_ITEM(list, i));
        Info k = info(e.get(), kNoNode);
        if (!k.open && k.depth > depth) depth = k.depth;
        compare_work = add_saturated(compare_work, k.hash_work);
        byte_texts = add_saturated(byte_texts, k.byte_texts);
        unicode = unicode || k.unicode;
        keys_.count_key(table, e.get(), k, 1);
        if (!frozen) {
            std::uint64_t before = size_of(made.get());
            qm::check(PySet_Add(made.get(), e.get()));
            budget_.hold(grown(size_of(made.get()), before));
        }
    }
    // A look-up may meet every element of its hash before its own: c * c
    // comparisons for c elements of one hash, each of two of them.
    for (const auto& same : table) {
        const std::uint64_t c = same.second.count;
        compare_work = add_saturated(compare_work, mul_saturated(c * c, 2 * same.second.compare_work));
    }
    if (frozen) {
        // Made from the list as the pickle module makes it, so that its
        // elements lie in the same order; its table counted at the most
        // the list's elements make it take while it grows.
        const std::uint64_t tables = set_tables_peak(static_cast<std::uint64_t>(n));
        budget_.hold(tables);
        made = qm::Ref::steal(qm::check(PyFrozenSet_New(list)));
        budget_.let_go(tables);
        budget_.hold(size_of(made.get()));
    }
    std::uint64_t elements = static_cast<std::uint64_t>(PySet_GET_SIZE(made.get()));
    // A frozenset's hash is cached after the first (which goes over its
    // elements); each use is a call that gives it.
    std::uint32_t node = new_node(made, frozen ? kFrozenset : kSet, depth + 1, kPlainHashWork + elements, compare_work,
                                  frozen, false, byte_texts, unicode);
    push(std::move(made), node);
}

// OrderedDict([[key, value], ...]): its Python code hashes each key three
// times; the keys' hash values are counted first.
void Reader::make_ordered_dict(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 1 || !PyList_CheckExact(PyTuple_GET_ITEM(args, 0))) bad_arguments("OrderedDict");
    PyObject* list = PyTuple_GET_ITEM(args, 0);
    HashTable table = keys_.new_table();
    std::uint64_t depth = 0;
    Py_ssize_t n = PyList_GET_SIZE(list);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(list, i);
        if (!PyList_CheckExact(pair) || PyList_GET_SIZE(pair) != 2) bad_arguments("OrderedDict");
        qm::Ref key = qm::Ref::borrow(PyList_GET_ITEM(pair, 0));
        Info k = info(key.get(), kNoNode);
        Info v = info(PyList_GET_ITEM(pair, 1), kNoNode);
        if (!k.open && k.depth > depth) depth = k.depth;
        if (!v.open && v.depth > depth) depth = v.depth;
        budget_.work(kOrderedDictKeyWork);
        keys_.count_key(table, key.get(), k, 3);
        budget_.hold(ordered_dict_key_bytes());
    }
    budget_.work(kOrderedDictMadeWork);
    qm::Ref made = qm::call(classes_.ordered_dict, {list});
    budget_.hold(size_of(made.get()));
    // Besides its dictionary part, an OrderedDict holds its instance
    // dictionary, its root link and the dictionary of its links (whose
    // table grows by the keys, counted above).
    PyObject** instance = _PyObject_GetDictPtr(made.get());
    if (instance && *instance) {
        budget_.hold(size_of(*instance));
        PyObject* root = PyDict_GetItemString(*instance, "_OrderedDict__root");
        if (root) budget_.hold(size_of(root));
        budget_.hold(whole_bytes(qs::dict_bytes()));
    }
    // The list of pairs may have changed under the Python code: what was
    // counted is what it held then.
    std::uint32_t node = new_node(made, kOrderedDict, depth + 1, 1, 0, false, false);
    push(std::move(made), node);
}

// bytearray(text, 'latin-1'): the text's characters are the bytes.
void Reader::make_bytearray(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 2 || !PyUnicode_CheckExact(PyTuple_GET_ITEM(args, 0)) ||
        !PyString_CheckExact(PyTuple_GET_ITEM(args, 1)) ||
        std::strcmp(PyString_AS_STRING(PyTuple_GET_ITEM(args, 1)), "latin-1") != 0 ||
        PyString_GET_SIZE(PyTuple_GET_ITEM(args, 1)) != 7)
        bad_arguments("bytearray");
    PyObject* text = PyTuple_GET_ITEM(args, 0);
    Py_ssize_t n = PyUnicode_GET_SIZE(text);
    const Py_UNICODE* u = PyUnicode_AS_UNICODE(text);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (u[i] > 0xff) bad_arguments("bytearray");
    budget_.hold(whole_bytes(qs::small_block(sizeof(PyByteArrayObject)) + qs::heap_block(static_cast<std::size_t>(n) + 1)));
    qm::Ref made = qm::Ref::steal(PyByteArray_FromStringAndSize(nullptr, n));
    char* out = PyByteArray_AS_STRING(made.get());
    for (Py_ssize_t i = 0; i < n; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(u[i]));
    std::uint32_t node = new_node(made, kBytearray, 0, 1, 0, false, false);
    push(std::move(made), node);
}

// Decimal(text), the byte text as str() writes it: [-]digits[.digits][E(+|-)digits],
// [-]Infinity, [-][s]NaN[digits].
void Reader::make_decimal(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 1) bad_arguments("Decimal");
    PyObject* v = PyTuple_GET_ITEM(args, 0);
    if (!PyString_CheckExact(v)) bad_arguments("Decimal");
    const std::string s(PyString_AS_STRING(v), static_cast<std::size_t>(PyString_GET_SIZE(v)));
    std::size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') ++i;
    std::int64_t digits = 0, exponent = 0;
    // The coefficient's digits past its leading zeros, and its trailing
    // zeros (whether the value is an integer).
    std::int64_t significant = 0, trailing_zeros = 0;
    bool hashable = true, special = true;
    auto coefficient = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k) {
            if (s[k] != '0') {
                significant += trailing_zeros + 1;
                trailing_zeros = 0;
            } else if (significant > 0) {
                ++trailing_zeros;
            }
        }
    };
    auto run = [&](std::size_t from) {
        std::size_t k = from;
        while (k < n && is_digit(s[k])) ++k;
        return k - from;
    };
    auto too_long = [&] {
        refuse("escribe un Decimal de m\xc3\xa1s de %lld cifras o con un exponente fuera de \xc2\xb1%lld",
               static_cast<long long>(qs::kMaxNumberDigits), static_cast<long long>(kMaxDecimalExponent));
    };
    if (s.compare(i, std::string::npos, "Infinity") == 0) {
        i = n;
    } else if (s.compare(i, 3, "NaN") == 0 || s.compare(i, 4, "sNaN") == 0) {
        hashable = s[i] != 's';
        i += hashable ? 3 : 4;
        std::size_t d = run(i);
        digits = static_cast<std::int64_t>(d);
        i += d;
    } else {
        special = false;
        std::size_t d = run(i);
        if (d == 0) bad_arguments("Decimal");
        digits = static_cast<std::int64_t>(d);
        coefficient(i, d);
        i += d;
        if (i < n && s[i] == '.') {
            std::size_t f = run(i + 1);
            if (f == 0) bad_arguments("Decimal");
            digits += static_cast<std::int64_t>(f);
            coefficient(i + 1, f);
            exponent -= static_cast<std::int64_t>(f);
            i += 1 + f;
        }
        if (i < n && s[i] == 'E') {
            if (i + 1 >= n || (s[i + 1] != '+' && s[i + 1] != '-')) bad_arguments("Decimal");
            std::size_t e = run(i + 2);
            if (e == 0) bad_arguments("Decimal");
            if (e > 9) too_long();
            std::int64_t written = std::stoll(s.substr(i + 2, e));
            exponent += s[i + 1] == '-' ? -written : written;
            i += 2 + e;
        }
    }
    if (i != n) bad_arguments("Decimal");
    std::int64_t magnitude = exponent < 0 ? -exponent : exponent;
    if (digits > qs::kMaxNumberDigits || magnitude > kMaxDecimalExponent ||
        digits + (exponent > 0 ? exponent : 0) > qs::kMaxNumberDigits)
        too_long();
    std::uint64_t d = static_cast<std::uint64_t>(digits);
    std::uint64_t spread = static_cast<std::uint64_t>(digits + magnitude);
    budget_.work(kDecimalMadeWork + kDecimalDigitWork * d + d * d / kDecimalMadeDivisor);
    budget_.hold(200 + 2 * d);
    qm::Ref made = qm::call(classes_.decimal, {v});
    // An integer where the trailing zeros reach the point: its Python code
    // cuts them there, then converts the digits.
    const bool integral = exponent >= 0 || trailing_zeros >= -exponent;
    const std::int64_t walked = significant + trailing_zeros + (exponent < 0 ? exponent : 0);
    const std::uint64_t hash_work =
        decimal_hash_work(significant + trailing_zeros, walked, significant + trailing_zeros + exponent - 1, integral,
                          special || significant == 0);
    std::uint32_t node =
        new_node(made, kDecimal, 0, hash_work, kDecimalCompareWork + spread, hashable, false);
    push(std::move(made), node);
}

namespace {

bool days_fit(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}
bool time_fits(const unsigned char* t) {
    long us = (static_cast<long>(t[3]) << 16) | (static_cast<long>(t[4]) << 8) | t[5];
    return t[0] < 24 && t[1] < 60 && t[2] < 60 && us < 1000000;
}

}  // namespace

// date, time and datetime: the one byte state their pickles carry (no time
// zone), a valid date and time.
void Reader::make_date_or_time(PyObject* cls, PyObject* args, Py_ssize_t state_size) {
    const char* name = state_size == 4 ? "date" : state_size == 6 ? "time" : "datetime";
    if (PyTuple_GET_SIZE(args) != 1) bad_arguments(name);
    PyObject* state = PyTuple_GET_ITEM(args, 0);
    if (!PyString_CheckExact(state) || PyString_GET_SIZE(state) != state_size) bad_arguments(name);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(PyString_AS_STRING(state));
    bool ok = state_size == 6 ? time_fits(b) : days_fit((b[0] << 8) | b[1], b[2], b[3]);
    if (state_size == 10) ok = ok && time_fits(b + 4);
    if (!ok) bad_arguments(name);
    qm::Ref made = qm::call(cls, {state});
    budget_.hold(size_of(made.get()));
    push(std::move(made));
}

void Reader::make_timedelta(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 3) bad_arguments("timedelta");
    long v[3];
    for (Py_ssize_t i = 0; i < 3; ++i) {
        PyObject* x = PyTuple_GET_ITEM(args, i);
        if (!PyInt_CheckExact(x) && !PyLong_CheckExact(x)) bad_arguments("timedelta");
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(x, &overflow);
        if (value == -1 && PyErr_Occurred()) qm::fail();
        if (overflow || value < -999999999LL || value > 999999999LL) bad_arguments("timedelta");
        v[i] = static_cast<long>(value);
    }
    if (v[1] < 0 || v[1] >= 86400 || v[2] < 0 || v[2] >= 1000000) bad_arguments("timedelta");
    qm::Ref made = qm::call(classes_.timedelta, {PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1),
                                                 PyTuple_GET_ITEM(args, 2)});
    budget_.hold(size_of(made.get()));
    push(std::move(made));
}

void Reader::make_complex(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 2 || !PyFloat_CheckExact(PyTuple_GET_ITEM(args, 0)) ||
        !PyFloat_CheckExact(PyTuple_GET_ITEM(args, 1)))
        bad_arguments("complex");
    push_value(PyComplex_FromDoubles(PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(args, 0)),
                                     PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(args, 1))));
}

void Reader::bad_arguments(const char* cls) {
    refuse("llama a %s con argumentos que no son los que escriben sus pickles", cls);
}

}  // namespace reading
}  // namespace materialsstore
