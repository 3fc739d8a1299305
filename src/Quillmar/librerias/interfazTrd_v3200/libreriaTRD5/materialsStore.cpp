// The add-on's local data: where the record framework's database file lies,
// loading record descriptions into the table of a record class, deleting
// records by group or by word, keeping data objects in pickle files under the
// folder "bd", and the version check and JSON download of record data from a
// server that the caller names.
//
// The record classes are the caller's: the functions use only their table
// operations (existeTablaSqlite, crearTablaSqlite, rellenarTablaSqlite,
// cargaTablaDesdeBBDD, borrarInstanciaEnTablaSqlite), their `rutaBaseDatos`
// and their manager `objects`.  Nothing is caught: every error passes to the
// caller, and what was done before it stays done.
#include "qm/qm.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qs/files.h"
#include "qs/server_calls.h"

namespace {

// Module globals, looked up at each call.
const qm::Name n_os("os");
const qm::Name n_pickle("pickle");
const qm::Name n_ruta("ruta");
const qm::Name n_open("open");

// Attributes and methods of the objects used.
const qm::Name n_path("path");
const qm::Name n_join("join");
const qm::Name n_exists("exists");
const qm::Name n_makedirs("makedirs");
const qm::Name n_basename("basename");
const qm::Name n_dump("dump");
const qm::Name n_close("close");
const qm::Name n_Unpickler("Unpickler");
const qm::Name n_find_class("find_class");
const qm::Name n_load("load");
const qm::Name n_UnpicklingError("UnpicklingError");
const qm::Name n_existeTablaSqlite("existeTablaSqlite");
const qm::Name n_crearTablaSqlite("crearTablaSqlite");
const qm::Name n_rellenarTablaSqlite("rellenarTablaSqlite");
const qm::Name n_cargaTablaDesdeBBDD("cargaTablaDesdeBBDD");
const qm::Name n_borrarInstanciaEnTablaSqlite("borrarInstanciaEnTablaSqlite");
const qm::Name n_rutaBaseDatos("rutaBaseDatos");
const qm::Name n_objects("objects");
const qm::Name n_all("all");
const qm::Name n_get("get");
const qm::Name n_filter("filter");
const qm::Name n_keys("keys");
const qm::Name n_replace("replace");
const qm::Name n_dunder_name("__name__");

// A module function whose errors leave with a traceback entry naming it.
#define QM_TRACED_FUNCTION(fname)                                                                         \
    qm::Ref fname##_body(const qm::Call& c);                                                              \
    qm::Ref fname(const qm::Call& c) {                                                                    \
        return qm::traced(c, __FILE__, __LINE__, [&] { return fname##_body(c); });              \
    }                                                                                                     \
    qm::Ref fname##_body(const qm::Call& c)

// The restricted class look-up of the data-file reader, made once at load.
qm::Keep g_find_class;
// The reader's BUILD step, and the checked bytearray it hands out, made once
// at load.
qm::Keep g_load_build;
qm::Keep g_bytearray;

// The most one data file may hold, and the longest byte text it may ask for
// (far above any real data file).
const long kMaxDataBytes = 64L * 1024L * 1024L;

// ---------------------------------------------------------------- helpers

// f(**mapping), as the call statement passes a mapping: a new dictionary
// with its entries goes to the callee.
qm::Ref call_with_fields(PyObject* f, PyObject* mapping) {
    qm::Ref kw;
    if (PyDict_Check(mapping)) {
        kw = qm::Ref::steal(PyDict_Copy(mapping));
    } else {
        kw = qm::new_dict();
        if (PyDict_Update(kw, mapping) != 0) {
            if (PyErr_ExceptionMatches(PyExc_AttributeError))
                qm::raise_format(PyExc_TypeError, "%.200s%.200s argument after ** must be a mapping, not %.200s",
                                 PyEval_GetFuncName(f), PyEval_GetFuncDesc(f), Py_TYPE(mapping)->tp_name);
            qm::fail();
        }
    }
    qm::Ref args = qm::Ref::steal(PyTuple_New(0));
    return qm::Ref::steal(PyObject_Call(f, args, kw));
}

qm::Ref call_one_kw(PyObject* f, const char* name, PyObject* value) {
    return qm::call_kw(f, {}, {{name, value}});
}

// Loading rule of the deletion functions: point the class at the module's
// `ruta` as it is now, and load its table when none of its records is in
// memory.
void point_and_load(const qm::Call& c, PyObject* clase) {
    qm::Ref ruta = c.global(n_ruta);
    qm::setattr(clase, n_rutaBaseDatos, ruta);
    qm::Ref objects = qm::getattr(clase, n_objects);
    qm::Ref todos = qm::call_method(objects, n_all);
    if (qm::length(todos) == 0) qm::call_method(clase, n_cargaTablaDesdeBBDD);
}

bool is_special_class(PyObject* nombre) {
    return qm::text_eq(nombre, "Material") || qm::text_eq(nombre, "Compone") ||
           qm::text_eq(nombre, "CerramientoBD") || qm::text_eq(nombre, "GrupoMaterial");
}

// The characters that fixture texts must not keep, and what takes their
// place, in the order they are cleaned: the byte-order mark, INCREMENT and
// SUBSCRIPT TWO.
struct Cleaning {
    const char* from;  // UTF-8
    const char* to;    // UTF-8
};
const Cleaning kCleanings[] = {
    {"\xef\xbb\xbf", ""},
    {"\xe2\x88\x86", "incremento"},
    {"\xe2\x82\x82", "2"},
};

// Cleans the unicode values of a fixture's fields in place (keys, byte
// strings and other values are left alone).
void clean_texts(PyObject* fields) {
    qm::Ref keys = qm::call_method(fields, n_keys);
    qm::Ref it = qm::iter(keys);
    while (qm::Ref key = qm::next(it)) {
        qm::Ref value = qm::getitem(fields, key);
        if (Py_TYPE(value.get()) != &PyUnicode_Type) continue;
        for (const Cleaning& step : kCleanings) {
            qm::Ref from = qm::text(step.from);
            qm::Ref current = qm::getitem(fields, key);
            if (!qm::check(PySequence_Contains(current, from))) continue;
            qm::Ref to = qm::text(step.to);
            qm::Ref cleaned = qm::call_method(current, n_replace, {from.get(), to.get()});
            qm::set_item(fields, key, cleaned);
        }
    }
}

// A data name must name one file inside the folder "bd": no folder
// separator of either platform, no drive or stream colon, no NUL, and not a
// name made only of dots and spaces (the folder itself or its parent once
// Windows trims it).  The empty name is left to fail on opening, as a folder.
template <class Ch>
bool valid_data_name(const Ch* s, Py_ssize_t n) {
    if (n == 0) return true;
    bool only_dots = true;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ch ch = s[i];
        if (ch == '/' || ch == '\\' || ch == ':' || ch == 0) return false;
        if (ch != '.' && ch != ' ') only_dots = false;
    }
    return !only_dots;
}

void check_data_name(PyObject* nombre) {
    bool ok = true;
    if (PyString_Check(nombre)) {
        ok = valid_data_name(reinterpret_cast<const unsigned char*>(PyString_AS_STRING(nombre)),
                             PyString_GET_SIZE(nombre));
    } else if (PyUnicode_Check(nombre)) {
        ok = valid_data_name(PyUnicode_AS_UNICODE(nombre), PyUnicode_GET_SIZE(nombre));
    }
    if (ok) return;
    qm::Ref shown = qm::Ref::steal(PyObject_Repr(nombre));
    qm::raise_format(PyExc_ValueError,
                     "nombre de datos rechazado: %.200s (ha de ser un nombre de fichero de la carpeta bd, "
                     "sin carpetas ni unidad)",
                     PyString_AsString(shown));
}

// os.path.join(directorioComplemento, "bd"[, nombreJson])
qm::Ref data_path(const qm::Call& c, PyObject* directorio, PyObject* nombre) {
    qm::Ref os = c.global(n_os);
    qm::Ref path = qm::getattr(os, n_path);
    qm::Ref join = qm::getattr(path, n_join);
    qm::Ref bd = qm::bytes("bd");
    if (!nombre) return qm::call(join, {directorio, bd.get()});
    return qm::call(join, {directorio, bd.get(), nombre});
}

// ---------------------------------------------------------------- stream check
//
// A data file is read whole, then its pickle stream is walked once here,
// opcode by opcode, on a model of the reader's stack and memo, before the
// pickle module builds anything.  The walk refuses what would make the reader
// run away on a file that it did not write:
//   - nesting deeper than the interpreter's recursion limit: the hashing of a
//     nested tuple (a dictionary key) recurses in C without any check, so
//     such a key takes the C stack down; pickle.dump cannot write deeper data,
//     since it recurses to write it;
//   - an integer written in text (INT, LONG) of more than kMaxIntegerDigits
//     digits: the conversion takes time quadratic in the digits;
//   - a file that would make the reader hold more than kHeldPerByte times
//     its own size (plus kHeldFloor): one-byte opcodes that each make an
//     empty dictionary, say.
// What the model holds is an estimate from the interpreter's own object
// sizes: each object made, each element added to a container, each memo
// entry, and the walk's own stack (which stands for the reader's).  Nothing
// made is counted as given back.
// Where the stream goes wrong (an unknown opcode, an argument cut short, a
// stack without the items or the mark an opcode takes, a memo key never
// stored) the walk ends there: the pickle module fails on that same opcode,
// with its own error, having done only what was checked.
//
// The depth of an object is known when it is made; what is added later to a
// container that another one already holds is not carried up to the holder.
// Only lists and dictionaries grow that way, and the interpreter stops at
// them when it hashes (they have no hash), while every walk of its own into
// them (comparison, repr, the pickle modules) is bounded by the recursion
// limit.

// Digits of an integer written in text: later interpreters refuse text to
// integer conversions beyond this, for the same reason.
const Py_ssize_t kMaxIntegerDigits = 4300;
// What one file may make the reader hold: kHeldPerByte times its size, plus
// kHeldFloor for small files (a few empty containers each with its memo entry
// already cost more than a hundred times their few bytes).
const unsigned long long kHeldPerByte = 100;
const unsigned long long kHeldFloor = 1024ULL * 1024ULL;

// Estimated sizes of what the reader makes, on this build.
const unsigned long long kSlot = sizeof(PyObject*);
const unsigned long long kGcHead = sizeof(PyGC_Head);
const unsigned long long kDictSize = sizeof(PyDictObject) + kGcHead;
const unsigned long long kListSize = sizeof(PyListObject) + kGcHead;
const unsigned long long kTupleSize = sizeof(PyTupleObject) + kGcHead;
const unsigned long long kStrSize = sizeof(PyStringObject);
const unsigned long long kUnicodeSize = sizeof(PyUnicodeObject) + 2 * sizeof(Py_UNICODE);
const unsigned long long kIntSize = sizeof(PyIntObject);
const unsigned long long kFloatSize = sizeof(PyFloatObject);
const unsigned long long kLongSize = sizeof(PyVarObject) + 4;  // the header and one digit
// A dictionary's table is between a sixth and two thirds full.
const unsigned long long kDictEntrySize = 4 * sizeof(PyDictEntry);
// An entry of the memo: its table entry and its text key.
const unsigned long long kMemoEntrySize = kDictEntrySize + kStrSize + 8;
// An object that an allowed class builds from its arguments, and each element
// of a container among them (a set's entries, an OrderedDict's links).
const unsigned long long kObjectSize = 2 * kDictSize;
const unsigned long long kRebuiltEntrySize = kDictEntrySize;

enum class Verdict { kFits, kTooDeep, kLongInteger, kTooMuch };

// One object of the model's stack or memo.
struct Item {
    enum Kind : unsigned char { kMark, kOther, kInt, kText, kMaybeBytearray, kTuple, kAbsent };
    Kind kind;
    bool first_is_int;    // a tuple whose first element is an int (its value below)
    std::uint32_t depth;  // containers: 1 + the deepest element
    std::uint32_t items;  // containers: elements (with those of inner containers, for tuples)
    std::uint32_t bytes;  // texts: length; containers: that of the texts held
    std::uint32_t value;  // ints: the value, not negative, saturated
};

std::uint32_t saturate(unsigned long long v) {
    return v > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(v);
}

class StreamCheck {
public:
    StreamCheck(const char* data, Py_ssize_t size, long depth_limit)
        : p_(data), end_(data + size), depth_limit_(depth_limit),
          budget_(kHeldPerByte * static_cast<unsigned long long>(size) + kHeldFloor) {}

    Verdict run();
    long depth_limit() const { return depth_limit_; }
    unsigned long long budget() const { return budget_; }

private:
    // The argument readers give false where the stream ends first.
    bool bytes(Py_ssize_t n, const char** at) {
        if (n < 0 || end_ - p_ < n) return false;
        *at = p_;
        p_ += n;
        return true;
    }
    bool le_int(int n, long long* v) {
        const char* at;
        if (!bytes(n, &at)) return false;
        unsigned long long u = 0;
        for (int i = n - 1; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(at[i]);
        if (n == 4 && (u & 0x80000000ULL)) *v = static_cast<long long>(u) - 0x100000000LL;
        else *v = static_cast<long long>(u);
        return true;
    }
    // A line without its line feed; a stream that ends first gives what is
    // left (the pickle module then takes that, and stops at the next opcode).
    std::string line() {
        const char* nl = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
        const char* stop = nl ? nl : end_;
        std::string s(p_, stop);
        p_ = nl ? nl + 1 : end_;
        return s;
    }

    // A memo key as the pickle module writes it: the text of the line, or
    // the decimal text of a binary index of `width` bytes.
    bool memo_key(bool in_text, int width, std::string* key) {
        if (in_text) {
            *key = line();
            return true;
        }
        long long n = 0;
        if (!le_int(width, &n)) return false;
        *key = std::to_string(n);
        return true;
    }
    // The memo: the keys that are indexes written as pickle.dump writes them
    // (0, 1, 2...) in a table, the others by their text.
    static long long dense_index(const std::string& key) {
        if (key.empty() || key.size() > 9 || (key[0] == '0' && key.size() > 1)) return -1;
        long long n = 0;
        for (char ch : key) {
            if (ch < '0' || ch > '9') return -1;
            n = n * 10 + (ch - '0');
        }
        return n;
    }
    void memo_put(const std::string& key, const Item& it) {
        long long i = dense_index(key);
        ++puts_;
        if (i >= 0 && static_cast<unsigned long long>(i) < 4 * puts_ + 1024) {
            if (static_cast<size_t>(i) >= dense_.size()) dense_.resize(static_cast<size_t>(i) + 1, atom(Item::kAbsent));
            dense_[static_cast<size_t>(i)] = it;
        } else {
            sparse_[key] = it;
        }
    }
    const Item* memo_get(const std::string& key) const {
        long long i = dense_index(key);
        if (i >= 0 && static_cast<size_t>(i) < dense_.size() && dense_[static_cast<size_t>(i)].kind != Item::kAbsent)
            return &dense_[static_cast<size_t>(i)];
        auto found = sparse_.find(key);
        return found == sparse_.end() ? nullptr : &found->second;
    }

    // What is held, the walk's own stack and memo table included, is within
    // the budget.
    bool fits() const { return held_ + (stack_.size() + dense_.capacity()) * sizeof(Item) <= budget_; }
    bool hold(unsigned long long n) {
        held_ += n;
        return fits();
    }
    bool push(const Item& it) {
        stack_.push_back(it);
        return fits();
    }
    // Index of the topmost mark, or -1.
    Py_ssize_t mark() const {
        for (Py_ssize_t k = static_cast<Py_ssize_t>(stack_.size()) - 1; k >= 0; --k)
            if (stack_[k].kind == Item::kMark) return k;
        return -1;
    }
    bool too_deep(std::uint32_t depth) const { return static_cast<long>(depth) > depth_limit_; }
    static Item atom(Item::Kind kind) { return Item{kind, false, 0, 0, 0, 0}; }
    static Item text(unsigned long long n) {
        Item it = atom(Item::kText);
        it.bytes = saturate(n);
        return it;
    }
    static Item integer(unsigned long long v) {
        Item it = atom(Item::kInt);
        it.value = saturate(v);
        return it;
    }
    // A container of the items [from, end) of the stack, those replaced by it.
    Item container(Py_ssize_t from, Item::Kind kind) {
        Item it = atom(kind);
        unsigned long long items = 0, bytes = 0, depth = 0;
        for (size_t k = from; k < stack_.size(); ++k) {
            const Item& e = stack_[k];
            depth = e.depth > depth ? e.depth : depth;
            items += 1 + (kind == Item::kTuple ? e.items : 0);
            bytes += e.bytes;
        }
        if (kind == Item::kTuple && static_cast<size_t>(from) < stack_.size() &&
            stack_[from].kind == Item::kInt) {
            it.first_is_int = true;
            it.value = stack_[from].value;
        }
        it.depth = saturate(depth + 1);
        it.items = saturate(items);
        it.bytes = saturate(bytes);
        stack_.resize(from);
        return it;
    }
    // What an allowed class builds from `args`: as deep as they are, about
    // as large as the containers and texts among them (a bytearray as large
    // as the number it is given).
    Verdict rebuild(const Item& callable, const Item& args) {
        unsigned long long n = kObjectSize + args.items * kRebuiltEntrySize + args.bytes;
        if (callable.kind == Item::kMaybeBytearray && args.first_is_int) n += args.value;
        Item it = atom(Item::kOther);
        it.depth = callable.depth > args.depth ? callable.depth : args.depth;
        it.items = args.items;
        it.bytes = args.bytes;
        if (too_deep(it.depth)) return Verdict::kTooDeep;
        return hold(n) && push(it) ? Verdict::kFits : Verdict::kTooMuch;
    }

    // Adds the items from `from` on to the container at `target` (elements,
    // or key and value pairs), and drops them from the stack.  A target of -1
    // is the top of the stack, which the pickle module takes for a mark at the
    // bottom, and which goes with the items.
    Verdict add_to(Py_ssize_t target, Py_ssize_t from, bool pairs) {
        unsigned long long count = stack_.size() - from;
        unsigned long long depth = 0;
        unsigned long long bytes = 0;
        for (size_t k = from; k < stack_.size(); ++k) {
            if (stack_[k].depth + 1ULL > depth) depth = stack_[k].depth + 1ULL;
            bytes += stack_[k].bytes;
        }
        stack_.resize(from);
        if (target >= 0) {
            Item& t = stack_[target];
            if (depth > t.depth) t.depth = saturate(depth);
            t.items = saturate(t.items + (pairs ? count / 2 : count));
            t.bytes = saturate(t.bytes + bytes);
            if (too_deep(t.depth)) return Verdict::kTooDeep;
        }
        return hold(pairs ? count / 2 * kDictEntrySize : count * kSlot) ? Verdict::kFits : Verdict::kTooMuch;
    }

    const char* p_;
    const char* end_;
    long depth_limit_;
    unsigned long long budget_;
    unsigned long long held_ = 0;
    std::vector<Item> stack_;
    std::vector<Item> dense_;
    unsigned long long puts_ = 0;
    std::unordered_map<std::string, Item> sparse_;
    Verdict verdict_ = Verdict::kFits;
};

// Number of decimal digits in an integer's text.
Py_ssize_t digits_of(const std::string& s) {
    Py_ssize_t n = 0;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') ++n;
    return n;
}

// The value of an integer's text for a bytearray's size: 0 when negative,
// saturated when large.
unsigned long long value_of(const std::string& s) {
    unsigned long long v = 0;
    for (char ch : s) {
        if (ch == '-') return 0;
        if (ch < '0' || ch > '9') continue;
        v = v > 0xffffffffULL ? v : v * 10 + static_cast<unsigned>(ch - '0');
    }
    return v;
}

Verdict StreamCheck::run() {
    // Each case returns kFits where the pickle module stops on its own.
#define QM_NEED(n) \
    if (stack_.size() < static_cast<size_t>(n)) return Verdict::kFits
#define QM_HOLD(expr) \
    if (!(expr)) return Verdict::kTooMuch
    while (p_ < end_) {
        char op = *p_++;
        const char* at = nullptr;
        long long n = 0;
        switch (op) {
        case '(':
            QM_HOLD(push(atom(Item::kMark)));
            break;
        case '.':
            return Verdict::kFits;
        case '0':
            QM_NEED(1);
            stack_.pop_back();
            break;
        case '1': {
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            stack_.resize(k);
            break;
        }
        case '2':
            QM_NEED(1);
            QM_HOLD(push(stack_.back()));
            break;
        case 'F':
            line();
            QM_HOLD(hold(kFloatSize) && push(atom(Item::kOther)));
            break;
        case 'G':
            if (!bytes(8, &at)) return Verdict::kFits;
            QM_HOLD(hold(kFloatSize) && push(atom(Item::kOther)));
            break;
        case 'I':
        case 'L': {
            std::string s = line();
            Py_ssize_t d = digits_of(s);
            if (d > kMaxIntegerDigits) return Verdict::kLongInteger;
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(d)) && push(integer(value_of(s))));
            break;
        }
        case 'J':
            if (!le_int(4, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(n < 0 ? 0 : static_cast<unsigned long long>(n))));
            break;
        case 'K':
            if (!le_int(1, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(static_cast<unsigned long long>(n))));
            break;
        case 'M':
            if (!le_int(2, &n)) return Verdict::kFits;
            QM_HOLD(hold(kIntSize) && push(integer(static_cast<unsigned long long>(n))));
            break;
        case '\x8a':
        case '\x8b': {
            if (!le_int(op == '\x8a' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at))
                return Verdict::kFits;
            unsigned long long v = 0;
            bool small = n <= 4 && (n == 0 || !(at[n - 1] & 0x80));
            for (long long i = n - 1; small && i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
            QM_HOLD(hold(kLongSize + static_cast<unsigned long long>(n)) && push(integer(small ? v : 0xffffffffULL)));
            break;
        }
        case 'N':
        case '\x88':
        case '\x89':
            QM_HOLD(push(atom(Item::kOther)));
            break;
        case ')':
            QM_HOLD(push(atom(Item::kTuple)));
            break;
        case 'S': {
            std::string s = line();
            QM_HOLD(hold(kStrSize + s.size()) && push(text(s.size())));
            break;
        }
        case 'T':
        case 'U':
        case 'X':
            if (!le_int(op == 'U' ? 1 : 4, &n) || !bytes(static_cast<Py_ssize_t>(n), &at)) return Verdict::kFits;
            QM_HOLD(hold(op == 'X' ? kUnicodeSize + static_cast<unsigned long long>(n) * sizeof(Py_UNICODE)
                                   : kStrSize + static_cast<unsigned long long>(n)) &&
                    push(text(static_cast<unsigned long long>(n))));
            break;
        case 'V': {
            std::string s = line();
            QM_HOLD(hold(kUnicodeSize + s.size() * sizeof(Py_UNICODE)) && push(text(s.size())));
            break;
        }
        case ']':
            QM_HOLD(hold(kListSize) && push(Item{Item::kOther, false, 1, 0, 0, 0}));
            break;
        case '}':
            QM_HOLD(hold(kDictSize) && push(Item{Item::kOther, false, 1, 0, 0, 0}));
            break;
        case 'l':
        case 'd':
        case 't': {
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            unsigned long long count = stack_.size() - k - 1;
            Item it = container(k + 1, op == 't' ? Item::kTuple : Item::kOther);
            stack_.pop_back();  // the mark
            if (too_deep(it.depth)) return Verdict::kTooDeep;
            unsigned long long size = op == 'l' ? kListSize + count * kSlot
                                    : op == 'd' ? kDictSize + count / 2 * kDictEntrySize
                                    : count ? kTupleSize + count * kSlot : 0;
            QM_HOLD(hold(size) && push(it));
            break;
        }
        case '\x85':
        case '\x86':
        case '\x87': {
            Py_ssize_t count = op - '\x84';
            QM_NEED(count);
            Item it = container(static_cast<Py_ssize_t>(stack_.size()) - count, Item::kTuple);
            if (too_deep(it.depth)) return Verdict::kTooDeep;
            QM_HOLD(hold(kTupleSize + count * kSlot) && push(it));
            break;
        }
        case 'a':
        case 's': {
            Py_ssize_t count = op == 'a' ? 1 : 2;
            QM_NEED(count + 1);
            Py_ssize_t top = static_cast<Py_ssize_t>(stack_.size());
            Verdict v = add_to(top - count - 1, top - count, op == 's');
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'e':
        case 'u': {
            // The items after the mark go to the item below it, and the mark
            // goes with them.
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            Verdict v = add_to(k > 0 ? k - 1 : -1, k + 1, op == 'u');
            stack_.resize(k);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'c':
        case 'i': {
            std::string module = line();
            std::string name = line();
            Item callable = atom(module == "__builtin__" && name == "bytearray" ? Item::kMaybeBytearray : Item::kOther);
            if (op == 'c') {
                QM_HOLD(push(callable));
                break;
            }
            Py_ssize_t k = mark();
            if (k < 0) return Verdict::kFits;
            Item args = container(k + 1, Item::kTuple);
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'o': {
            Py_ssize_t k = mark();
            if (k < 0 || static_cast<size_t>(k) + 1 >= stack_.size()) return Verdict::kFits;
            Item callable = stack_[k + 1];
            stack_.erase(stack_.begin() + k + 1);
            Item args = container(k + 1, Item::kTuple);
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'R':
        case '\x81': {
            QM_NEED(2);
            Item args = stack_.back();
            stack_.pop_back();
            Item callable = stack_.back();
            stack_.pop_back();
            Verdict v = rebuild(callable, args);
            if (v != Verdict::kFits) return v;
            break;
        }
        case 'b':
            // The checked BUILD takes the state only.
            QM_NEED(1);
            stack_.pop_back();
            break;
        case '\x82':
        case '\x83':
        case '\x84':
            // A code of copy_reg's registry: a class the model cannot name.
            if (!le_int(op == '\x82' ? 1 : op == '\x83' ? 2 : 4, &n)) return Verdict::kFits;
            QM_HOLD(push(atom(Item::kMaybeBytearray)));
            break;
        case '\x80':
            if (!le_int(1, &n) || n > 2) return Verdict::kFits;
            break;
        case 'p':
        case 'q':
        case 'r': {
            std::string key;
            if (!memo_key(op == 'p', op == 'q' ? 1 : 4, &key)) return Verdict::kFits;
            QM_NEED(1);
            memo_put(key, stack_.back());
            QM_HOLD(hold(kMemoEntrySize + key.size()));
            break;
        }
        case 'g':
        case 'h':
        case 'j': {
            std::string key;
            if (!memo_key(op == 'g', op == 'h' ? 1 : 4, &key)) return Verdict::kFits;
            const Item* found = memo_get(key);
            if (!found) return Verdict::kFits;
            QM_HOLD(push(*found));
            break;
        }
        default:
            // PERSID and BINPERSID fail (the reader has no persistent_load),
            // and so does an opcode that the pickle module does not know.
            return Verdict::kFits;
        }
    }
#undef QM_NEED
#undef QM_HOLD
    return Verdict::kFits;
}

// The classes that a data file may name: value types of the standard
// library that build themselves from plain data.  A data file never names a
// callable that could run anything else.
struct Allowed {
    const char* module;
    const char* name;
};
const Allowed kAllowedGlobals[] = {
    {"__builtin__", "set"},       {"__builtin__", "frozenset"}, {"__builtin__", "complex"},
    {"__builtin__", "bytearray"}, {"datetime", "date"},         {"datetime", "time"},
    {"datetime", "datetime"},     {"datetime", "timedelta"},    {"decimal", "Decimal"},
    {"collections", "OrderedDict"},
};

[[noreturn]] void refuse(const qm::Call& c, const char* fmt, ...);

// bytearray(*args, **kwargs) for a data file: a length given as a number is
// bounded by kMaxDataBytes.
qm::Ref py_bytearray(const qm::Call& c) {
    PyObject* args = c[0];
    PyObject* kwargs = c[1];
    if (PyTuple_GET_SIZE(args) > 0) {
        PyObject* first = PyTuple_GET_ITEM(args, 0);
        if (PyInt_Check(first) || PyLong_Check(first)) {
            qm::Ref limit = qm::integer(kMaxDataBytes);
            if (qm::gt(first, limit))
                refuse(c, "pide un bytearray de m\xc3\xa1s de %ld bytes", kMaxDataBytes);
        }
    }
    qm::Ref real = qm::Ref::borrow(reinterpret_cast<PyObject*>(&PyByteArray_Type));
    return qm::Ref::steal(PyObject_Call(real, args, kwargs));
}

// The BUILD step of the data-file reader (called on the unpickler): the
// classes a data file may name take all their value from their arguments,
// so the only state allowed is their plain one, which is empty.  Any other
// (the internal links of an OrderedDict, say) is refused.
qm::Ref py_load_build(const qm::Call& c) {
    PyObject* self = c[0];
    qm::Ref stack = qm::getattr(self, "stack");
    qm::Ref state = qm::call_method(stack, "pop");
    bool plain = state.get() == Py_None || !qm::truth(state);
    if (!plain && PyTuple_Check(state.get()) && PyTuple_GET_SIZE(state.get()) == 2) {
        plain = (PyTuple_GET_ITEM(state.get(), 0) == Py_None || !qm::truth(PyTuple_GET_ITEM(state.get(), 0))) &&
                (PyTuple_GET_ITEM(state.get(), 1) == Py_None || !qm::truth(PyTuple_GET_ITEM(state.get(), 1)));
    }
    if (!plain) {
        qm::Ref inst = qm::getitem(stack, qm::integer(-1));
        refuse(c, "establece el estado de un objeto %.200s, que no es su estado propio", Py_TYPE(inst.get())->tp_name);
    }
    return qm::none();
}

// find_class(module, name) of the data-file reader.
qm::Ref py_find_class(const qm::Call& c) {
    PyObject* module = c[0];
    PyObject* name = c[1];
    if (PyString_Check(module) && PyString_Check(name)) {
        const char* m = PyString_AS_STRING(module);
        const char* n = PyString_AS_STRING(name);
        for (const Allowed& a : kAllowedGlobals) {
            if (std::strcmp(a.module, m) != 0 || std::strcmp(a.name, n) != 0) continue;
            if (static_cast<size_t>(PyString_GET_SIZE(module)) != std::strlen(m) ||
                static_cast<size_t>(PyString_GET_SIZE(name)) != std::strlen(n))
                break;
            if (std::strcmp(a.name, "bytearray") == 0) return qm::Ref::borrow(g_bytearray.get());
            qm::Ref mod = qm::Ref::steal(PyImport_ImportModule(a.module));
            return qm::getattr(mod, a.name);
        }
    }
    qm::Ref m_text = qm::Ref::steal(PyString_Check(module) ? PyObject_Str(module) : PyObject_Repr(module));
    qm::Ref n_text = qm::Ref::steal(PyString_Check(name) ? PyObject_Str(name) : PyObject_Repr(name));
    refuse(c, "nombra %.200s.%.200s, que no es un tipo de datos permitido", PyString_AsString(m_text),
           PyString_AsString(n_text));
}

// pickle.UnpicklingError("el fichero de datos " + what); the reader adds
// the file's path.
void refuse(const qm::Call& c, const char* fmt, ...) {
    char what[600];
    va_list ap;
    va_start(ap, fmt);
    PyOS_vsnprintf(what, sizeof what, fmt, ap);
    va_end(ap);
    qm::Ref pickle = c.global(n_pickle);
    qm::Ref error = qm::getattr(pickle, n_UnpicklingError);
    qm::raise_format(error, "el fichero de datos %s", what);
}

// Refuses a stream that the pickle module must not be given (see
// StreamCheck), the recursion limit read now.
void check_stream(const qm::Call& c, PyObject* content) {
    Py_ssize_t size = PyString_GET_SIZE(content);
    StreamCheck check(PyString_AS_STRING(content), size, Py_GetRecursionLimit());
    switch (check.run()) {
    case Verdict::kFits:
        return;
    case Verdict::kTooDeep:
        refuse(c, "anida datos a m\xc3\xa1s de %ld niveles (el l\xc3\xadmite de recursi\xc3\xb3n del int\xc3\xa9rprete)",
               check.depth_limit());
    case Verdict::kLongInteger:
        refuse(c, "escribe un entero de m\xc3\xa1s de %ld cifras", static_cast<long>(kMaxIntegerDigits));
    case Verdict::kTooMuch:
        refuse(c, "har\xc3\xad" "a guardar al lector m\xc3\xa1s de %ld veces sus %ld bytes (y 1 MB)",
               static_cast<long>(kHeldPerByte), static_cast<long>(size));
    }
}

// The error `pending` holds with the data file's path added to it, of the
// same type: "<message> (<path>)", the path in UTF-8; an environment error
// without a file name gets the path as its file name, and a unicode error
// the path after its reason.  Null where the error cannot be made again
// with the path (its class takes other arguments) or is no failure of the
// file (MemoryError, an interruption, an exit).
qm::Ref with_the_path(const qm::ErrorAside& pending, PyObject* fichero) {
    PyObject* type = pending.type();
    PyObject* old = pending.value();
    if (!old || !PyExceptionClass_Check(type) || !PyObject_IsSubclass(type, PyExc_Exception) ||
        PyErr_GivenExceptionMatches(type, PyExc_MemoryError))
        return qm::Ref();
    qm::Ref path = PyUnicode_Check(fichero) ? qm::Ref::steal(PyUnicode_AsUTF8String(fichero))
                                            : qm::Ref::steal(PyObject_Str(fichero));
    qm::Ref args = qm::getattr(old, "args");
    if (!PyTuple_Check(args.get())) return qm::Ref();
    Py_ssize_t n = PyTuple_GET_SIZE(args.get());
    if (PyErr_GivenExceptionMatches(type, PyExc_EnvironmentError)) {
        qm::Ref filename = qm::getattr(old, "filename");
        if (filename.get() != Py_None || n != 2) return qm::Ref();
        return qm::call(type, {PyTuple_GET_ITEM(args.get(), 0), PyTuple_GET_ITEM(args.get(), 1), path.get()});
    }
    if (PyErr_GivenExceptionMatches(type, PyExc_UnicodeError) && n >= 4) {
        qm::Ref reason = qm::getattr(old, "reason");
        qm::Ref text = qm::Ref::steal(PyNumber_Remainder(qm::bytes("%s (%s)"),
                                                         qm::tuple_of({reason.get(), path.get()})));
        qm::Ref made = qm::Ref::steal(PyTuple_GetSlice(args, 0, n - 1));
        made = qm::add(made, qm::tuple_of({text.get()}));
        return qm::Ref::steal(PyObject_Call(type, made, nullptr));
    }
    qm::Ref message = qm::Ref::steal(PyObject_Str(old));
    qm::Ref text = qm::length(message) == 0
                       ? path
                       : qm::Ref::steal(PyNumber_Remainder(qm::bytes("%s (%s)"),
                                                           qm::tuple_of({message.get(), path.get()})));
    return qm::call(type, {text.get()});
}

// Adds the data file's path to the pending error of the reader (see
// with_the_path); an error that cannot take it passes as it is.
void name_the_file(PyObject* fichero) {
    qm::ErrorAside pending;
    pending.normalize();
    qm::Ref value;
    try {
        value = with_the_path(pending, fichero);
    } catch (const qm::Error&) {
        PyErr_Clear();
    }
    // The reader's error with the path added keeps its traceback.
    if (value && PyObject_IsInstance(value, pending.type()) == 1) pending.replace(pending.type(), value);
    PyErr_Clear();
    pending.restore();
}

// ---------------------------------------------------------------- record tables

QM_TRACED_FUNCTION(py_eliminarTodosElementosDeGrupo) {
    PyObject* nombre = c[0];
    PyObject* padre = c[1];
    PyObject* hija = c[2];
    point_and_load(c, padre);
    qm::Ref padre_objects = qm::getattr(padre, n_objects);
    qm::Ref get = qm::getattr(padre_objects, n_get);
    qm::Ref grupo = call_one_kw(get, "nombre", nombre);
    point_and_load(c, hija);
    qm::Ref hija_objects = qm::getattr(hija, n_objects);
    qm::Ref filter = qm::getattr(hija_objects, n_filter);
    qm::Ref elementos = call_one_kw(filter, "grupo", grupo);
    qm::Ref it = qm::iter(elementos);
    while (qm::Ref elemento = qm::next(it)) qm::call_method(elemento, n_borrarInstanciaEnTablaSqlite);
    return qm::none();
}

// An empty word would be found in every text and delete every record of the
// class: it deletes nothing.
QM_TRACED_FUNCTION(py_eliminarTodosElementosConPalabra) {
    PyObject* palabra = c[0];
    PyObject* padre = c[1];
    PyObject* atributo = c[2];
    point_and_load(c, padre);
    qm::Ref objects = qm::getattr(padre, n_objects);
    qm::Ref todos = qm::call_method(objects, n_all);
    if (qm::is_text(palabra) && PyObject_Size(palabra) == 0) return qm::none();
    qm::Ref it = qm::iter(todos);
    while (qm::Ref registro = qm::next(it)) {
        // getattr(registro, atributo): the attribute name must be text.
        if (!PyString_Check(atributo) && !PyUnicode_Check(atributo))
            qm::raise(PyExc_TypeError, "getattr(): attribute name must be string");
        qm::Ref valor = qm::Ref::steal(PyObject_GetAttr(registro, atributo));
        if (qm::check(PySequence_Contains(valor, palabra)))
            qm::call_method(registro, n_borrarInstanciaEnTablaSqlite);
    }
    return qm::none();
}

QM_TRACED_FUNCTION(py_cargarElementosBD) {
    PyObject* cls = c[0];
    PyObject* lista = c[1];
    PyObject* kwargs = c[2];
    qm::Ref existe = qm::call_method(cls, n_existeTablaSqlite);
    if (!qm::truth(existe)) qm::call_method(cls, n_crearTablaSqlite);

    qm::Ref k_fields = qm::bytes("fields");
    qm::Ref k_pk = qm::bytes("pk");
    qm::Ref k_id = qm::bytes("id");
    qm::Ref k_imagen = qm::bytes("imagen");
    qm::Ref it = qm::iter(lista);
    while (qm::Ref elemento = qm::next(it)) {
        qm::Ref keys = qm::call_method(elemento, n_keys);
        if (!qm::check(PySequence_Contains(keys, k_fields))) {
            call_with_fields(cls, elemento);
            continue;
        }
        qm::Ref nombre = qm::getattr(cls, n_dunder_name);
        qm::Ref fields;
        if (!is_special_class(nombre)) {
            qm::Ref pk = qm::getitem(elemento, k_pk);
            fields = qm::getitem(elemento, k_fields);
            qm::set_item(fields, k_id, pk);
        } else {
            fields = qm::getitem(elemento, k_fields);
            if (qm::check(PySequence_Contains(fields, k_imagen))) {
                qm::Ref os = c.global(n_os);
                qm::Ref path = qm::getattr(os, n_path);
                qm::Ref basename = qm::getattr(path, n_basename);
                qm::Ref imagen = qm::getitem(fields, k_imagen);
                qm::set_item(fields, k_imagen, qm::call(basename, {imagen.get()}));
            }
        }
        if (qm::truth(kwargs)) {
            qm::Ref kit = qm::iter(kwargs);
            while (qm::Ref key = qm::next(kit)) qm::set_item(fields, key, qm::getitem(kwargs, key));
        }
        clean_texts(fields);
        call_with_fields(cls, fields);
    }
    qm::call_method(cls, n_rellenarTablaSqlite);
    return qm::none();
}

// ---------------------------------------------------------------- data files

// open(fichero, mode), the builtin looked up now.
qm::Ref open_file(const qm::Call& c, PyObject* fichero, const char* mode) {
    qm::Ref open = c.global(n_open);
    qm::Ref modo = qm::bytes(mode);
    return qm::call(open, {fichero, modo.get()});
}

QM_TRACED_FUNCTION(py_guardaInformacionJsonDB) {
    PyObject* directorio = c[0];
    PyObject* nombre = c[1];
    PyObject* datos = c[2];
    check_data_name(nombre);
    qm::Ref carpeta = data_path(c, directorio, nullptr);
    qm::Ref os = c.global(n_os);
    qm::Ref path = qm::getattr(os, n_path);
    qm::Ref existe = qm::call_method(path, n_exists, {carpeta.get()});
    if (!qm::truth(existe)) qm::call_method(os, n_makedirs, {carpeta.get()});
    qm::Ref fichero = data_path(c, directorio, nombre);
    qm::Ref f = open_file(c, fichero, "w");
    try {
        qm::Ref pickle = c.global(n_pickle);
        qm::Ref dump = qm::getattr(pickle, n_dump);
        qm::call(dump, {datos, f.get()});
    } catch (const qm::Error&) {
        qm::close_keeping_error(f);
        throw;
    }
    qm::call_method(f, n_close);
    return qm::none();
}

// The file is read as a pickle stream whose only classes may be the plain
// value types above: a data file cannot make the host run code.
QM_TRACED_FUNCTION(py_extraeInformacionJsonDB) {
    PyObject* directorio = c[0];
    PyObject* nombre = c[1];
    check_data_name(nombre);
    qm::Ref fichero = data_path(c, directorio, nombre);
    // A named pipe or a device at the path is refused, not waited on.
    qm::Ref f = qs::open_regular_file(c.global(n_open), fichero, "r");
    qm::Ref content;
    try {
        // Read whole, in pieces, at most kMaxDataBytes: what the stream
        // asks to read then comes from memory that is already there.
        qm::Ref piece_size = qm::integer(1L << 20);
        qm::Ref pieces = qm::new_list();
        long total = 0;
        for (;;) {
            qm::Ref piece = qm::call_method(f, "read", {piece_size.get()});
            Py_ssize_t n = qm::length(piece);
            if (n == 0) break;
            total += static_cast<long>(n);
            if (total > kMaxDataBytes) refuse(c, "tiene m\xc3\xa1s de %ld bytes", kMaxDataBytes);
            qm::append(pieces, piece);
        }
        content = qm::call_method(qm::bytes(""), "join", {pieces.get()});
        if (PyString_Check(content.get())) check_stream(c, content);
    } catch (const qm::Error&) {
        name_the_file(fichero);
        qm::close_keeping_error(f);
        throw;
    }
    qm::call_method(f, n_close);
    qm::Ref datos;
    try {
        qm::Ref memory = qm::Ref::steal(PyImport_ImportModule("cStringIO"));
        qm::Ref stream = qm::call_method(memory, "StringIO", {content.get()});
        qm::Ref pickle = c.global(n_pickle);
        qm::Ref unpickler_class = qm::getattr(pickle, n_Unpickler);
        qm::Ref unpickler = qm::call(unpickler_class, {stream.get()});
        qm::setattr(unpickler, n_find_class, qm::Ref::borrow(g_find_class.get()));
        // Its own table of steps, with the checked BUILD.
        qm::Ref steps = qm::Ref::steal(PyDict_Copy(qm::getattr(unpickler, "dispatch")));
        qm::Ref build_code = qm::getattr(pickle, "BUILD");
        qm::set_item(steps, build_code, g_load_build);
        qm::setattr(unpickler, "dispatch", steps);
        datos = qm::call_method(unpickler, n_load);
    } catch (const qm::Error&) {
        name_the_file(fichero);
        throw;
    }
    return datos;
}

// ---------------------------------------------------------------- server

QM_TRACED_FUNCTION(py_OnComprobarVersionBDActual) {
    PyObject* server = c[0];
    PyObject* url_path = c[1];
    PyObject* fabricante = c[2];
    PyObject* versionActual = c[3];
    qm::Ref url = qs::address("%s/%s/%s/%s", {server, url_path, fabricante, versionActual});
    return qs::version_current(c, url);
}

QM_TRACED_FUNCTION(py_descargaDatosDelServidor) {
    PyObject* server = c[0];
    PyObject* fabricante = c[1];
    PyObject* funcionURL = c[2];
    qm::Ref url = qm::truth(fabricante) ? qs::address("%s/%s/%s", {server, fabricante, funcionURL})
                                        : qs::address("%s/%s", {server, funcionURL});
    return qs::download(c, url);
}

// BuscaDirFinder().DirectorioDoc
qm::Ref documents_directory(qm::Init& m) {
    qm::Ref dir_finder = m.global("dirFinder");
    qm::Ref busca = qm::getattr(dir_finder, "BuscaDirFinder");
    qm::Ref finder = qm::call(busca);
    return qm::getattr(finder, "DirectorioDoc");
}

}  // namespace

QM_MODULE_INIT(materialsStore) {
    QM_AT; m.bind("dirFinder", m.import_module("dirFinder"));
    QM_AT; m.bind("os", m.import_module("os"));
    QM_AT; m.bind("pickle", m.import_module("pickle"));
    QM_AT; m.bind("urllib2", m.import_module("urllib2"));
    QM_AT; m.bind("json", m.import_module("json"));
    QM_AT; qs::read_timeout(m);

    QM_AT; m.bind("DirectorioBD", documents_directory(m));
    QM_AT; m.bind("ruta", qm::add(m.global("DirectorioBD"), qm::bytes("\\bbdd.dat")));
    QM_AT; m.bind("DirectorioBBDD", documents_directory(m));
    QM_AT; {
        qm::Ref path = qm::getattr(m.global("os"), "path");
        qm::Ref join = qm::getattr(path, "join");
        m.bind("rutaBaseDatos", qm::call(join, {m.global("DirectorioBBDD").get(), qm::bytes("bbdd.dat").get()}));
    }

    QM_AT; g_find_class = qm::make_function(m.globals(), "find_class", {"module", "name"}, py_find_class);
    QM_AT; g_load_build = qm::make_function(m.globals(), "load_build", {"self"}, py_load_build);
    QM_AT; g_bytearray = qm::make_function_star(m.globals(), "bytearray", {}, py_bytearray);
    QM_AT; m.def("eliminarTodosElementosDeGrupo", {qm::arg("nombreGrupoAEliminar") = qm::bytes(""),
                 qm::arg("clasePadre") = qm::none(), qm::arg("claseHija") = qm::none()},
                 py_eliminarTodosElementosDeGrupo);
    QM_AT; m.def("eliminarTodosElementosConPalabra", {qm::arg("palabra") = qm::bytes(""),
                 qm::arg("clasePadre") = qm::none(), qm::arg("atributo") = qm::bytes("")},
                 py_eliminarTodosElementosConPalabra);
    QM_AT; m.def("guardaInformacionJsonDB", {qm::arg("directorioComplemento") = qm::bytes(""),
                 qm::arg("nombreJson") = qm::bytes(""), qm::arg("datosJson") = qm::new_list()},
                 py_guardaInformacionJsonDB);
    QM_AT; m.def("extraeInformacionJsonDB", {qm::arg("directorioComplemento") = qm::bytes(""),
                 qm::arg("nombreJson") = qm::bytes("")}, py_extraeInformacionJsonDB);
    QM_AT; m.def("cargarElementosBD", {qm::arg("cls") = qm::bytes(""), qm::arg("lista") = qm::new_list(),
                 qm::arg("kwargs") = qm::new_dict()}, py_cargarElementosBD);
    QM_AT; m.def("OnComprobarVersionBDActual", {qm::arg("server") = qm::bytes(""), qm::arg("url") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("versionActual") = qm::bytes("")},
                 py_OnComprobarVersionBDActual);
    QM_AT; m.def("descargaDatosDelServidor", {qm::arg("server") = qm::bytes(""),
                 qm::arg("fabricante") = qm::bytes(""), qm::arg("funcionURL") = qm::bytes("")},
                 py_descargaDatosDelServidor);
}
