// The reader of a data file's pickle stream (see data_reader.h).
#include "data_reader.h"

#include <frameobject.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

namespace materialsstore {

namespace {

// Why the reading stops: the file does what no writer writes, or asks too
// much (Refusal), or the stream is broken (Fault: the pickle module tells
// how).
struct Refusal {
    std::string why;
};
struct Fault {
    bool ended;
};

// Work units (about a nanosecond each): each charge is the processor time
// the interpreter takes for the operation (best of several runs, hashed
// as the reader's objects are, e.g. items of a 1,000-item tuple), with a
// fifth more.  A tuple's own node when hashed (4.6 ns); a plain value's hash
// (4.1 ns for None, an int, a date or a text whose hash is cached, 4.8 ns
// for an empty tuple, 5.2 ns for a small long; texts and longs add their
// length), a frozenset's (4.5 ns, its hash cached); an OrderedDict's Python
// code for one key (1.7 us); a Decimal made from its text (3.4 us for a few
// digits, 11 us for 300, 43 us for 1,000, 410 us for 4,300); an integer text
// converted (84 us for 4,300 digits).
const std::uint64_t kTupleNodeWork = 6;
const std::uint64_t kPlainHashWork = 6;
// A plain value compared with another of its hash, each side: an int with a
// long, a long with a float, a byte text with a unicode one (decoded) take
// 29-31 ns a pair, a datetime or a time 15 ns.
const std::uint64_t kPlainCompareWork = 18;
const std::uint64_t kOrderedDictKeyWork = 2100;
const std::uint64_t kDecimalMadeWork = 4000;
const std::uint64_t kDecimalDigitWork = 30;       // each digit, besides
const std::uint64_t kDecimalMadeDivisor = 48;     // digits * digits / this
const std::uint64_t kIntegerTextDivisor = 200;    // digits * digits / this
// A Decimal's hash is Python code that first turns the Decimal into a
// float and back (from_float writes the float's exact value in decimal
// digits, as many as its binary exponent); when that gives the Decimal
// again the float's hash is taken (5.5 us for a few digits).  Otherwise a
// fraction hashes its digits (5 us, 7.3 us for 4,300 digits; a value of
// 1E-100 costs 7 us, 1E-200 11 us, 1E-320 14 us and up to 18 us when the
// machine is busy: a tiny float has many decimal digits, and the most
// allocations; below 1E-330 the float is zero again), and an integer
// is converted whole (8.5 us for 16 digits, 11.5 us for 30, 13.7 us for 16
// digits and an exponent of 290: a large float's digits; 14 us for 1,000
// digits, 29 us for 2,000, 52 us for 3,000, 88 us for 4,300).
const std::uint64_t kDecimalHashWork = 6600;
const std::uint64_t kDecimalTinyWork = 44;        // each decimal place of a tiny float
const std::int64_t kTinyFloatPlaces = 330;
const std::uint64_t kDecimalIntegerHashWork = 13000;
const std::uint64_t kDecimalIntegerDigitWork = 3;  // each digit, besides
const std::uint64_t kDecimalCutDigitWork = 2;      // each digit written, zeros cut after the point included
const std::uint64_t kDecimalIntegerDivisor = 190;  // digits * digits / this
const std::uint64_t kDecimalLargeWork = 20;       // each decimal place of a large float
const std::int64_t kLargeFloatPlaces = 310;
// Below this many places an integer is exactly a float.
const std::int64_t kExactFloatPlaces = 15;
// Comparisons of keys of equal hash: a long compared with a Decimal is
// turned into decimal text (245 us for 4,300 digits); a Decimal's Python
// comparison (1.3 us with a Decimal, 2.3 us with an int, 12 us with a
// float that needs many digits); a byte text compared with a unicode one is
// decoded (0.9 ns a character) and, when it does not decode, warns: when
// the warning is shown, 3 us to a null device and 66 us to a file; when
// the warning filters show it once or never, 1 us to 1.5 us each time
// after the first.
const std::uint64_t kLongTextDivisor = 64;         // digits * digits / this
const std::uint64_t kDecimalCompareWork = 15000;
const std::uint64_t kTextWarningWork = 150000;
const std::uint64_t kRepeatedWarningWork = 2000;
// The message of that warning.
const char kTextWarning[] =
    "Unicode equal comparison failed to convert both arguments to Unicode - interpreting them as being unequal";
// An OrderedDict's Python construction from an empty list (5.9 us in a loop,
// 13 us a new one among many in a reading).
const std::uint64_t kOrderedDictMadeWork = 13000;
// One item met by the walk of a finished value (two table look-ups); a
// container entered, or checked for what its first walk gave (counts on the
// path kept in a tree).
const std::uint64_t kWalkStepWork = 20;
const std::uint64_t kWalkEnterWork = 40;
// The kinds of containers, fewest first, whose taking away is tried as a
// bound of the nesting.
const std::size_t kKindsTried = 6;
// Bytes that an OrderedDict holds for one key at most: its link (a list of
// three) and an entry in each of its two dictionaries, whose tables hold up
// to eight slots per key.
const std::uint64_t kOrderedDictKeyBytes =
    sizeof(PyListObject) + sizeof(PyGC_Head) + 3 * sizeof(PyObject*) + 2 * 8 * sizeof(PyDictEntry);

const std::uint32_t kNoNode = 0xffffffffU;

// The bytes of the two's complement of an integer of kMaxIntegerDigits
// digits (under 2 ** 14285, with its sign bit).
const std::int64_t kMaxLongBytes = 1786;

enum Kind : unsigned char { kList, kDict, kTuple, kSet, kFrozenset, kOrderedDict, kBytearray, kDecimal };

// What the reader knows of an object that is not a plain value: every list,
// dictionary, non-empty tuple, set, OrderedDict, bytearray and Decimal made.
// The node keeps the object alive, so that its address names it for the
// whole reading.
struct Node {
    qm::Ref obj;
    std::uint64_t hash_work;  // one hash of it (texts inside counted uncached)
    std::uint64_t compare_work;  // one comparison with a key of equal hash
    std::uint32_t depth;      // 1 + the deepest element held
    std::int32_t table;       // its table of hash values while filled, or -1
    std::uint32_t byte_texts; // byte texts inside, each use counted (at most 2^32 - 1)
    Kind kind;
    bool open;                // a list or dictionary still being filled
    bool hashable;
    bool unicode;             // a unicode text inside
};

// A stack entry: an object (null: a mark), its node, and whether this
// entry is the one that made the list or dictionary it holds (the only one
// through which that container is filled).
struct Entry {
    qm::Ref obj;
    std::uint32_t node;
    bool filler;
};

// What counts of an object when it is held or hashed.
struct Info {
    std::uint64_t hash_work;
    std::uint64_t compare_work;
    std::uint32_t depth;
    bool hashable;
    bool open;
    // What a comparison with a key of equal hash may warn about: a byte
    // text against a unicode one.
    std::uint64_t byte_texts;
    bool unicode;
    std::uint32_t node;  // its node, or kNoNode
};

std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) {
    return a > ~0ULL - b ? ~0ULL : a + b;
}
std::uint64_t mul_saturated(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > ~0ULL / b ? ~0ULL : a * b;
}
std::uint32_t narrowed(std::uint64_t n) { return n > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(n); }

// A Decimal's hash (see kDecimalHashWork), by the digits of its
// coefficient that its Python code goes over (all of them where it is
// written as text and compared with a float's, `integer_digits` where an
// integer is converted), the value's place (within [10 ** adjusted,
// 10 ** (adjusted + 1))) and whether it is an integer; zero and a special one
// (infinite, not a number) cost the least.
std::uint64_t decimal_hash_work(std::int64_t digits, std::int64_t integer_digits, std::int64_t adjusted, bool integral,
                                bool cheapest) {
    std::uint64_t d = static_cast<std::uint64_t>(digits);
    if (cheapest) return kDecimalHashWork + d;
    if (!integral || adjusted < kExactFloatPlaces) {
        // Its text and the float's are written and compared whole.
        std::uint64_t tiny = adjusted < 0 && adjusted >= -kTinyFloatPlaces ? static_cast<std::uint64_t>(-adjusted) : 0;
        return kDecimalHashWork + d + kDecimalTinyWork * tiny;
    }
    // The zeros after the point are cut (1.3 ns each: 11.8 us for 17 digits
    // and 4,283 zeros), then the integer part alone is converted.
    const std::uint64_t cut = kDecimalCutDigitWork * d;
    d = static_cast<std::uint64_t>(integer_digits);
    std::uint64_t large = static_cast<std::uint64_t>(adjusted < kLargeFloatPlaces ? adjusted : kLargeFloatPlaces);
    return kDecimalIntegerHashWork + cut + kDecimalIntegerDigitWork * d + d * d / kDecimalIntegerDivisor +
           kDecimalLargeWork * large;
}

// A float's hash: an integral one beyond half the range of a C long is
// turned into a long and hashed (258 ns), others split (11 ns, 24 ns when
// subnormal).
std::uint64_t float_hash_work(double v) {
    const double half_long = static_cast<double>(LONG_MAX / 2);
    if (v == v && (v > half_long || v < -half_long) && v - v == 0.0) return 300;
    return 30;
}

// The tables of hash values are bucketed by the values mixed with a key
// drawn once per process: hash values that a file chooses cannot pile up in
// one bucket (the interpreter's hash of a number is the number itself, and
// the standard library buckets by the value modulo its table size).
std::uint64_t drawn_key() {
    std::uint64_t k = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    k ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&k));
    try {
        std::random_device device;
        k ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        // The clock and the address alone.
    }
    return k;
}
// A 64-bit mix of all the bits of `x` into each.
std::uint64_t mixed(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
struct MixedHash {
    std::size_t operator()(long h) const {
        static const std::uint64_t key = drawn_key();
        return static_cast<std::size_t>(mixed(static_cast<std::uint64_t>(h) + key));
    }
};
// Keys of one hash value in a container: how many, the dearest comparison
// among them, the most byte texts one of them holds and whether one holds a
// unicode text.
struct SameHash {
    std::uint64_t compare_work;
    std::uint32_t byte_texts;
    std::uint16_t count;
    bool unicode;
};

// The bytes the reader holds, within the file's budget.
std::string too_much_memory(std::int64_t size) {
    char what[200];
    std::snprintf(what, sizeof what, "har\xc3\xad" "a guardar al lector m\xc3\xa1s de %lu veces sus %lld bytes (y 1 MB)",
                  static_cast<unsigned long>(kHeldPerByte), static_cast<long long>(size));
    return what;
}
struct Meter {
    std::uint64_t held = 0;
    std::uint64_t budget = 0;
    std::int64_t size = 0;
    void hold(std::uint64_t n) {
        held = add_saturated(held, n);
        if (held > budget) throw Refusal{too_much_memory(size)};
    }
    void let_go(std::uint64_t n) { held = held > n ? held - n : 0; }
};

// What the C library's heap takes for a block of `n` bytes: a size word
// before it (two pointers on Windows' heap), the whole rounded to 16 bytes,
// four pointers at least.
std::uint64_t heap_block(std::uint64_t n) {
#ifdef _WIN32
    const std::uint64_t header = 2 * sizeof(void*);
#else
    const std::uint64_t header = sizeof(void*);
#endif
    std::uint64_t block = (n + header + 15) / 16 * 16;
    return block < 4 * sizeof(void*) ? 4 * sizeof(void*) : block;
}

// The allocator of the reader's own tables: each block (a table's bucket
// array, one entry) is held while it lives, so that a table that grows
// counts its old and new arrays while both are there.
template <class T>
struct Counted {
    using value_type = T;
    Meter* meter;
    explicit Counted(Meter* m) noexcept : meter(m) {}
    template <class U>
    Counted(const Counted<U>& other) noexcept : meter(other.meter) {}
    T* allocate(std::size_t n) {
        meter->hold(heap_block(static_cast<std::uint64_t>(n) * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        std::allocator<T>().deallocate(p, n);
        meter->let_go(heap_block(static_cast<std::uint64_t>(n) * sizeof(T)));
    }
};
template <class T, class U>
bool operator==(const Counted<T>& a, const Counted<U>& b) {
    return a.meter == b.meter;
}
template <class T, class U>
bool operator!=(const Counted<T>& a, const Counted<U>& b) {
    return a.meter != b.meter;
}

using HashTable =
    std::unordered_map<long, SameHash, MixedHash, std::equal_to<long>, Counted<std::pair<const long, SameHash>>>;
using NodeIndex = std::unordered_map<PyObject*, std::uint32_t, std::hash<PyObject*>, std::equal_to<PyObject*>,
                                     Counted<std::pair<PyObject* const, std::uint32_t>>>;
// The hash values the reader took, by node.
using HashValues = std::unordered_map<std::uint32_t, long, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                                      Counted<std::pair<const std::uint32_t, long>>>;

// What the interpreter's allocators take for `n` bytes.  Up to 512 bytes:
// blocks of a multiple of 8 bytes carved from 4 KB pools that each begin
// with a header (48 bytes on 64 bits, 32 on 32 bits), the part of a pool
// that holds no whole block counted with its blocks (an empty dictionary's
// 280 bytes take 292).  Beyond: the C library's heap, its header of up to
// two pointers and its rounding to 16 bytes.
std::uint64_t allocated(std::uint64_t n) {
    const std::uint64_t kPool = 4096, kLargest = 512;
    const std::uint64_t header = (4 * sizeof(void*) + 4 * sizeof(unsigned) + 7) / 8 * 8;
    if (n == 0) return 0;
    if (n > kLargest) {
        std::uint64_t heap = (n + 2 * sizeof(void*) + 15) / 16 * 16;
        std::uint64_t largest_block = kPool / ((kPool - header) / kLargest);
        return heap > largest_block ? heap : largest_block;
    }
    std::uint64_t block = (n + 7) / 8 * 8;
    std::uint64_t blocks = (kPool - header) / block;
    return (kPool + blocks - 1) / blocks;
}

// What an object's size grew by (a buffer may move to a size class that
// wastes less).
std::uint64_t grown(std::uint64_t after, std::uint64_t before) { return after > before ? after - before : 0; }

// The memory an object takes, as the interpreter allocated it: its header
// and items, a list's allocated slots, a dictionary's or set's own table, a
// unicode text's buffer, a bytearray's allocation.
std::uint64_t size_of(PyObject* o) {
    PyTypeObject* t = Py_TYPE(o);
    std::uint64_t n = static_cast<std::uint64_t>(t->tp_basicsize);
    if (t->tp_itemsize) {
        Py_ssize_t items = Py_SIZE(o) < 0 ? -Py_SIZE(o) : Py_SIZE(o);
        n += static_cast<std::uint64_t>(items) * static_cast<std::uint64_t>(t->tp_itemsize);
    }
    if (PyObject_IS_GC(o)) n += sizeof(PyGC_Head);
    // A buffer of its own, allocated apart.
    std::uint64_t own = 0;
    if (PyList_CheckExact(o)) {
        own = static_cast<std::uint64_t>(reinterpret_cast<PyListObject*>(o)->allocated) * sizeof(PyObject*);
    } else if (PyDict_CheckExact(o)) {
        PyDictObject* d = reinterpret_cast<PyDictObject*>(o);
        if (d->ma_table != d->ma_smalltable) own = static_cast<std::uint64_t>(d->ma_mask + 1) * sizeof(PyDictEntry);
    } else if (PyAnySet_CheckExact(o)) {
        PySetObject* s = reinterpret_cast<PySetObject*>(o);
        if (s->table != s->smalltable) own = static_cast<std::uint64_t>(s->mask + 1) * sizeof(setentry);
    } else if (PyUnicode_CheckExact(o)) {
        own = static_cast<std::uint64_t>(PyUnicode_GET_SIZE(o) + 1) * sizeof(Py_UNICODE);
    } else if (PyByteArray_CheckExact(o)) {
        own = static_cast<std::uint64_t>(reinterpret_cast<PyByteArrayObject*>(o)->ob_alloc);
    }
    return allocated(n) + allocated(own);
}

// The most bytes of tables that a set takes while `n` distinct elements are
// added one by one: it starts in its own small table of 8 slots, and when
// two thirds are filled it moves to a table of the next power of two above
// four times its elements (twice, past 50,000), the old one freed after.
std::uint64_t set_tables_peak(std::uint64_t n) {
    const std::uint64_t small = 8;
    std::uint64_t slots = small, peak = 0;
    for (std::uint64_t used = 1; used <= n; ++used) {
        if (used * 3 < slots * 2) continue;
        const std::uint64_t wanted = used > 50000 ? used * 2 : used * 4;
        std::uint64_t next = small;
        while (next <= wanted) next <<= 1;
        const std::uint64_t old = slots > small ? allocated(slots * sizeof(setentry)) : 0;
        const std::uint64_t both = old + allocated(next * sizeof(setentry));
        if (both > peak) peak = both;
        slots = next;
    }
    return peak;
}

const char* opcode_name(unsigned char op) {
    switch (op) {
    case '0': return "POP";
    case '1': return "POP_MARK";
    case '2': return "DUP";
    case 'a': return "APPEND";
    case 'e': return "APPENDS";
    case 's': return "SETITEM";
    case 'u': return "SETITEMS";
    case 'l': return "LIST";
    case 'd': return "DICT";
    case 'p': case 'q': case 'r': return "PUT";
    case 'g': case 'h': case 'j': return "GET";
    case 'R': return "REDUCE";
    case 'i': return "INST";
    case 'o': return "OBJ";
    case 'b': return "BUILD";
    case 'P': return "PERSID";
    case 'Q': return "BINPERSID";
    case 0x81: return "NEWOBJ";
    case 0x82: return "EXT1";
    case 0x83: return "EXT2";
    case 0x84: return "EXT4";
    case 0x80: return "PROTO";
    case '.': return "STOP";
    case 't': case 0x85: case 0x86: case 0x87: return "TUPLE";
    default: return "?";
    }
}

// The opcodes of protocols 1 and 2.
bool binary_opcode(unsigned char op) {
    return std::strchr("GJKM)]}eu1qhjrTUXoQ", op) != nullptr || op >= 0x80;
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// A decimal integer as the writers write it: "0", or digits without a
// leading zero, after an optional minus sign (`sign`); gives the digits.
bool canonical_integer(const char* s, std::size_t n, bool sign, std::size_t* digits) {
    std::size_t i = 0;
    if (sign && n > 0 && s[0] == '-') i = 1;
    if (i == n) return false;
    if (s[i] == '0' && n - i > 1) return false;
    for (std::size_t k = i; k < n; ++k)
        if (!is_digit(s[k])) return false;
    *digits = n - i;
    return true;
}

// Whether the interpreter's warning filters show the warning of a byte text
// that does not decode compared with a unicode text at most once (its
// action "ignore", "default" or "once"), read as its warning machinery reads
// them: the warnings module's filters and default action where that module
// is loaded, its own otherwise.  The warning names the module and line of
// the Python code that called the reader, as the machinery finds them.  The
// filters are taken in order: the first that surely matches decides; one
// that may match (a pattern that fails, no caller to match) counts with its
// action.  Anything unsure is taken as shown each time.
bool cheap_action(PyObject* action) {
    if (!action || !PyString_Check(action)) return false;
    const char* a = PyString_AS_STRING(action);
    return std::strcmp(a, "ignore") == 0 || std::strcmp(a, "default") == 0 || std::strcmp(a, "once") == 0;
}
bool warned_once_at_most() {
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* module = PyDict_GetItemString(modules, "warnings");
    qm::Ref filters, fallback;
    if (module) {
        filters = qm::Ref::steal_or_null(PyObject_GetAttrString(module, "filters"));
        fallback = qm::Ref::steal_or_null(PyObject_GetAttrString(module, "defaultaction"));
        PyErr_Clear();
    }
    PyObject* own = PyDict_GetItemString(modules, "_warnings");
    if (!filters && own) filters = qm::Ref::steal_or_null(PyObject_GetAttrString(own, "filters"));
    if (!fallback && own) fallback = qm::Ref::steal_or_null(PyObject_GetAttrString(own, "default_action"));
    PyErr_Clear();
    if (!filters || !fallback || !PyList_Check(filters.get())) return false;
    qm::Ref text = qm::Ref::steal_or_null(PyString_FromString(kTextWarning));
    if (!text) {
        PyErr_Clear();
        return false;
    }
    // The list as it is now (a filter's pattern is Python code).
    qm::Ref items = qm::Ref::steal_or_null(PyList_AsTuple(filters.get()));
    if (!items) {
        PyErr_Clear();
        return false;
    }
    // The caller's module and line.
    PyFrameObject* frame = PyEval_GetFrame();
    qm::Ref caller;
    int caller_line = 0;
    if (frame) {
        PyObject* name = frame->f_globals ? PyDict_GetItemString(frame->f_globals, "__name__") : nullptr;
        caller = name ? qm::Ref::borrow(name) : qm::Ref::steal_or_null(PyString_FromString("<string>"));
        caller_line = PyFrame_GetLineNumber(frame);
    }
    PyErr_Clear();
    // -1: fails (may match), 0: no, 1: yes.
    auto matches = [](PyObject* pattern, PyObject* what) {
        if (!what) return -1;
        qm::Ref m = qm::Ref::steal_or_null(
            PyObject_CallMethod(pattern, const_cast<char*>("match"), const_cast<char*>("O"), what));
        int matched = m ? PyObject_IsTrue(m.get()) : -1;
        if (matched < 0) PyErr_Clear();
        return matched;
    };
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.get()); ++i) {
        PyObject* f = PyTuple_GET_ITEM(items.get(), i);
        if (!PyTuple_Check(f) || PyTuple_GET_SIZE(f) != 5) return false;
        PyObject* action = PyTuple_GET_ITEM(f, 0);
        PyObject* message = PyTuple_GET_ITEM(f, 1);
        PyObject* category = PyTuple_GET_ITEM(f, 2);
        PyObject* module_pattern = PyTuple_GET_ITEM(f, 3);
        PyObject* line = PyTuple_GET_ITEM(f, 4);
        bool surely = true;
        int matched = message == Py_None ? 1 : matches(message, text.get());
        if (matched == 0) continue;
        surely = surely && matched > 0;
        matched = PyObject_IsSubclass(PyExc_UnicodeWarning, category);
        if (matched < 0) PyErr_Clear();
        if (matched == 0) continue;
        surely = surely && matched > 0;
        matched = module_pattern == Py_None ? 1 : matches(module_pattern, caller.get());
        if (matched == 0) continue;
        surely = surely && matched > 0;
        if (!PyInt_CheckExact(line)) {
            surely = false;
        } else if (PyInt_AS_LONG(line) != 0) {
            if (!frame) surely = false;
            else if (PyInt_AS_LONG(line) != caller_line) continue;
        }
        if (!cheap_action(action)) return false;
        if (surely) return true;
    }
    return cheap_action(fallback.get());
}

class Reader {
    std::uint64_t work_;

public:
    Reader(const char* data, std::int64_t size, long depth_limit, bool text_only, const Classes& classes,
           std::uint64_t work_before)
        : work_(work_before), begin_(data), p_(data), end_(data + size), depth_limit_(depth_limit), text_only_(text_only),
          classes_(classes), size_(size),
          work_budget_(add_saturated(mul_saturated(kWorkPerByte, static_cast<std::uint64_t>(size)), kWorkFloor)),
          nodes_by_object_(0, std::hash<PyObject*>(), std::equal_to<PyObject*>(),
                           NodeIndex::allocator_type(&meter_)),
          hashes_(0, std::hash<std::uint32_t>(), std::equal_to<std::uint32_t>(), HashValues::allocator_type(&meter_)) {
        meter_.budget = add_saturated(mul_saturated(kHeldPerByte, static_cast<std::uint64_t>(size)), kHeldFloor);
        meter_.size = size;
    }

    qm::Ref run();

    // The file's bytes are held while it is read, and `more` bytes that an
    // earlier reading keeps.
    void hold_file(std::uint64_t more) { hold(add_saturated(static_cast<std::uint64_t>(size_), more)); }

    const char* fault_start() const { return op_; }
    const char* fault_end() const { return p_; }
    const char* begin() const { return begin_; }
    bool binary() const { return binary_; }
    std::uint64_t work_done() const { return work_; }

private:
    // ------------------------------------------------------------ refusals
    [[noreturn]] void refuse(const char* fmt, ...) {
        char what[400];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(what, sizeof what, fmt, ap);
        va_end(ap);
        throw Refusal{what};
    }
    [[noreturn]] void out_of_place(unsigned char op, const char* where) {
        refuse("tiene la operaci\xc3\xb3n %s donde ning\xc3\xban escritor de pickle la escribe (%s)", opcode_name(op),
               where);
    }
    [[noreturn]] void fault(bool ended) {
        if (ended) p_ = end_;
        throw Fault{ended};
    }

    // ------------------------------------------------------------ budgets
    void let_go(std::uint64_t n) { meter_.let_go(n); }
    void hold(std::uint64_t n) { meter_.hold(n); }
    void work(std::uint64_t n) {
        work_ = add_saturated(work_, n);
        if (work_ > work_budget_)
            refuse("har\xc3\xad" "a calcular hashes, comparaciones y conversiones por m\xc3\xa1s de %lu unidades "
                   "por cada uno de sus %lld bytes",
                   static_cast<unsigned long>(kWorkPerByte), static_cast<long long>(size_));
    }
    // Room for one more in `v`, what it grows by counted first.
    template <class T>
    void room(std::vector<T>& v) {
        if (v.size() < v.capacity()) return;
        std::size_t cap = v.capacity() < 16 ? 16 : 2 * v.capacity();
        hold(static_cast<std::uint64_t>(cap - v.capacity()) * sizeof(T));
        v.reserve(cap);
    }
    // The reader's large tables are double-ended queues: they grow by
    // blocks, none moved (a growing vector holds its old buffer and the new
    // one at once).  `counted`: the items counted so far, half as many more
    // each time, with the blocks' heap headers and the map of blocks.
    template <class T>
    void room(std::deque<T>& v, std::size_t& counted) {
        if (v.size() < counted) return;
        const std::size_t more = counted < 64 ? 64 : counted / 2;
        const std::uint64_t bytes = static_cast<std::uint64_t>(more) * sizeof(T);
        hold(bytes + (bytes / 512 + 1) * (2 * sizeof(void*) + sizeof(void*)));
        counted += more;
    }
    // An integer of kMaxIntegerDigits digits at most: below 10 ** 4300.
    void within_digits(PyObject* v) {
        if (!bound_) bound_ = qm::Ref::steal(qm::check(PyNumber_Power(qm::integer(10).get(),
                                                                        qm::integer(static_cast<long>(kMaxIntegerDigits)).get(), Py_None)));
        qm::Ref magnitude = qm::Ref::steal(qm::check(PyNumber_Absolute(v)));
        if (qm::check(PyObject_RichCompareBool(magnitude.get(), bound_.get(), Py_GE)))
            refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(kMaxIntegerDigits));
    }
    void deep(std::uint64_t depth) {
        if (depth > static_cast<std::uint64_t>(depth_limit_))
            refuse("anida datos a m\xc3\xa1s de %ld niveles (el l\xc3\xadmite de recursi\xc3\xb3n del int\xc3\xa9rprete)",
                   depth_limit_);
    }

    // ------------------------------------------------------------ the stream
    const char* take(std::int64_t n) {
        if (n < 0) fault(false);
        if (end_ - p_ < n) fault(true);
        const char* at = p_;
        p_ += n;
        return at;
    }
    std::uint32_t le(int n) {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(take(n));
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | at[i];
        return v;
    }
    std::int64_t le_signed4() {
        std::uint32_t u = le(4);
        return u & 0x80000000U ? static_cast<std::int64_t>(u) - 0x100000000LL : static_cast<std::int64_t>(u);
    }
    // A line without its line feed.
    const char* line(std::size_t* n) {
        const char* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
        if (!nl) fault(true);
        const char* at = p_;
        *n = static_cast<std::size_t>(nl - p_);
        p_ = nl + 1;
        return at;
    }
    // A Python error of a conversion: a fault of the stream, unless the
    // interpreter itself failed (memory, an interruption).
    [[noreturn]] void conversion_failed() {
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) qm::fail();
        PyErr_Clear();
        fault(false);
    }

    // ------------------------------------------------------------ objects
    // `look`: an object whose node, if it has one, is not at hand.
    Info info(PyObject* o, std::uint32_t node, bool look = true) const {
        if (node == kNoNode && look) {
            auto found = nodes_by_object_.find(o);
            if (found != nodes_by_object_.end()) node = found->second;
        }
        if (node != kNoNode) {
            const Node& n = nodes_[node];
            return Info{n.hash_work, n.compare_work, n.depth, n.hashable, n.open, n.byte_texts, n.unicode, node};
        }
        // A text's comparison walks it whether its hash is cached or not; a
        // byte text may meet a unicode one (decoded, or a warning: counted
        // where it meets one); a long may meet a Decimal (turned into
        // decimal text).
        std::uint64_t w = kPlainHashWork, c = kPlainCompareWork;
        if (PyString_CheckExact(o)) {
            std::uint64_t n = static_cast<std::uint64_t>(PyString_GET_SIZE(o));
            if (reinterpret_cast<PyStringObject*>(o)->ob_shash == -1) w += n;
            c += n;
            return Info{w, c, 0, true, false, 1, false, kNoNode};
        } else if (PyUnicode_CheckExact(o)) {
            std::uint64_t n = static_cast<std::uint64_t>(PyUnicode_GET_SIZE(o));
            if (reinterpret_cast<PyUnicodeObject*>(o)->hash == -1) w += n;
            c += n;
            return Info{w, c, 0, true, false, 0, true, kNoNode};
        } else if (PyFloat_CheckExact(o)) {
            w = float_hash_work(PyFloat_AS_DOUBLE(o));
            c = w > kPlainCompareWork ? w : kPlainCompareWork;
        } else if (PyComplex_CheckExact(o)) {
            w = float_hash_work(PyComplex_RealAsDouble(o)) + float_hash_work(PyComplex_ImagAsDouble(o));
            c = w > kPlainCompareWork ? w : kPlainCompareWork;
        } else if (PyLong_CheckExact(o)) {
            std::uint64_t size = static_cast<std::uint64_t>(Py_SIZE(o) < 0 ? -Py_SIZE(o) : Py_SIZE(o));
            std::uint64_t digits = static_cast<std::uint64_t>(_PyLong_NumBits(o)) * 30103 / 100000 + 1;
            w += size;
            c += digits + digits * digits / kLongTextDivisor;
        }
        return Info{w, c, 0, true, false, 0, false, kNoNode};
    }
    // The entry that made a list or dictionary closes it as it is used: only
    // other references to it are references back to an open container.
    Info info(const Entry& e) const {
        Info i = info(e.obj.get(), e.node, false);
        if (e.filler) i.open = false;
        return i;
    }

    std::uint32_t new_node(qm::Ref obj, Kind kind, std::uint64_t depth, std::uint64_t hash_work,
                           std::uint64_t compare_work, bool hashable, bool open, std::uint64_t byte_texts = 0,
                           bool unicode = false) {
        deep(depth);
        room(nodes_, nodes_counted_);
        PyObject* at = obj.get();
        nodes_.push_back(Node{std::move(obj), hash_work, compare_work, static_cast<std::uint32_t>(depth), -1,
                              narrowed(byte_texts), kind, open, hashable, unicode});
        std::uint32_t index = static_cast<std::uint32_t>(nodes_.size() - 1);
        nodes_by_object_[at] = index;
        return index;
    }

    void push(qm::Ref obj, std::uint32_t node = kNoNode, bool filler = false) {
        room(stack_, stack_counted_);
        stack_.push_back(Entry{std::move(obj), node, filler});
    }
    // A plain value made now.
    void push_value(PyObject* made) {
        qm::Ref obj = qm::Ref::steal(made);
        hold(size_of(obj.get()));
        push(std::move(obj));
    }
    // An item taken into a container: a reference to a list or dictionary
    // still being filled is counted as adding no depth, which holds only
    // where that one encloses the container; the finished value is then
    // walked (see nesting()).
    void taken(const Info& i) {
        if (i.open) open_taken_ = true;
    }

    // The entry leaves the stack: a list or dictionary it made is closed.
    qm::Ref take_entry(Entry& e) {
        if (e.filler) {
            Node& n = nodes_[e.node];
            n.open = false;
            if (n.table >= 0) {
                // Cleared for the next container; a large one is let go, so
                // that clearing it again does not cost its size each time.
                auto& t = tables_[static_cast<std::size_t>(n.table)];
                if (t.bucket_count() > 64) t = new_table();
                else t.clear();
                free_tables_.push_back(n.table);
                n.table = -1;
            }
            e.filler = false;
        }
        return std::move(e.obj);
    }
    void pop_to(std::size_t size) {
        while (stack_.size() > size) {
            take_entry(stack_.back());
            stack_.pop_back();
        }
    }
    // The topmost mark, or a refusal of `op`.
    std::size_t mark_of(unsigned char op) {
        for (std::size_t k = stack_.size(); k > 0; --k)
            if (!stack_[k - 1].obj) return k - 1;
        out_of_place(op, "sin marca");
    }
    // The `n` entries on top, none a mark, or a refusal of `op`.
    void need(std::size_t n, unsigned char op) {
        if (stack_.size() < n) out_of_place(op, "con la pila vac\xc3\xad" "a");
        for (std::size_t k = stack_.size() - n; k < stack_.size(); ++k)
            if (!stack_[k].obj) out_of_place(op, "sobre una marca");
    }

    HashTable new_table() {
        return HashTable(0, MixedHash(), std::equal_to<long>(), HashTable::allocator_type(&meter_));
    }
    // A table of the hash values of one container's keys.
    HashTable& table_of(Node& n) {
        if (n.table < 0) {
            if (!free_tables_.empty()) {
                n.table = free_tables_.back();
                free_tables_.pop_back();
            } else {
                room(tables_);
                tables_.push_back(new_table());
                n.table = static_cast<std::int32_t>(tables_.size() - 1);
            }
        }
        return tables_[static_cast<std::size_t>(n.table)];
    }
    // A key (or element) of a container whose hash values `table` holds:
    // its hash and the comparisons with the keys of equal hash are counted
    // (`hashes` times: the container's own hashing), then the key is
    // counted in the table.
    void count_key(HashTable& table, PyObject* key, const Info& k, std::uint64_t hashes) {
        if (!k.hashable)
            refuse("usa como clave o elemento un objeto sin hash (%.100s)", Py_TYPE(key)->tp_name);
        // The reader's own hash of it, taken once for an object it made (a
        // tuple's or a Decimal's hash is not cached by the object, and
        // never changes).
        auto cached = k.node == kNoNode ? hashes_.end() : hashes_.find(k.node);
        long h = cached == hashes_.end() ? -1 : cached->second;
        if (h == -1) {
            work(k.hash_work);
            h = PyObject_Hash(key);
            if (h == -1) {
                if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) qm::fail();
                PyErr_Clear();
                refuse("usa como clave o elemento un objeto sin hash (%.100s)", Py_TYPE(key)->tp_name);
            }
            if (k.node != kNoNode) hashes_.emplace(k.node, h);
        }
        auto found = table.find(h);
        std::uint32_t same = found == table.end() ? 0 : found->second.count;
        if (same >= kMaxEqualHashes)
            refuse("da el mismo hash a m\xc3\xa1s de %u claves de un mismo contenedor",
                   static_cast<unsigned>(kMaxEqualHashes));
        // The container's own hashing (the text's hash is cached by now),
        // and a comparison with each key of that hash, none dearer than
        // this key's and the dearest one there.
        Info again = info(key, kNoNode, false);
        std::uint64_t per_hash = PyString_CheckExact(key) || PyUnicode_CheckExact(key) ? again.hash_work : k.hash_work;
        std::uint64_t compared = 0, warned = 0;
        if (found != table.end()) {
            const SameHash& there = found->second;
            compared = mul_saturated(same, add_saturated(k.compare_work, there.compare_work));
            // A byte text of one may meet a unicode text of the other, in
            // each comparison of each hashing.
            if ((k.byte_texts && there.unicode) || (k.unicode && there.byte_texts))
                warned = warnings_work(
                    mul_saturated(mul_saturated(same, add_saturated(k.byte_texts, there.byte_texts)), hashes));
        }
        work(add_saturated(mul_saturated(hashes, add_saturated(per_hash, compared)), warned));
        if (found == table.end()) {
            table.emplace(h, SameHash{k.compare_work, narrowed(k.byte_texts), 1, k.unicode});
        } else {
            SameHash& there = found->second;
            ++there.count;
            if (k.compare_work > there.compare_work) there.compare_work = k.compare_work;
            if (narrowed(k.byte_texts) > there.byte_texts) there.byte_texts = narrowed(k.byte_texts);
            there.unicode = there.unicode || k.unicode;
        }
    }

    // The work of `n` comparisons of a byte text that does not decode with a
    // unicode text: each warns.  What a warning costs depends on what the
    // interpreter's warning filters do with it, read at the first one: shown
    // each time, or shown once (the first) or never.
    std::uint64_t warnings_work(std::uint64_t n) {
        if (n == 0) return 0;
        if (!warning_action_read_) {
            warning_shown_once_ = warned_once_at_most();
            warning_action_read_ = true;
        }
        if (!warning_shown_once_) return mul_saturated(n, kTextWarningWork);
        std::uint64_t w = mul_saturated(n, kRepeatedWarningWork);
        if (!warned_) {
            warned_ = true;
            w = add_saturated(w, kTextWarningWork);
        }
        return w;
    }

    // ------------------------------------------------------------ opcodes
    void make_tuple(std::size_t from);
    void append_items(std::size_t target, std::size_t from, unsigned char op);
    void set_items(std::size_t target, std::size_t from, unsigned char op);
    void put(std::uint64_t key, bool text_key);
    void get(std::uint64_t key);
    std::uint64_t text_memo_key(unsigned char op);
    void global();
    void reduce();
    void nesting(PyObject* root);
    bool walk_nesting(PyObject* root, bool exact);
    std::uint64_t kinds_bound(const std::vector<std::uint32_t>& reached);
    std::uint64_t blocks_bound(const std::vector<std::uint32_t>& reached, const std::vector<std::uint32_t>& group);
    std::uint32_t node_of(PyObject* o) const;
    void digits_before_end();
    void read_int();
    void read_long();
    void read_float();
    void read_string();

    // The allowed classes' calls.
    void make_set(PyObject* args, bool frozen);
    void make_ordered_dict(PyObject* args);
    void make_bytearray(PyObject* args);
    void make_decimal(PyObject* args);
    void make_date_or_time(PyObject* cls, PyObject* args, Py_ssize_t state_size);
    void make_timedelta(PyObject* args);
    void make_complex(PyObject* args);
    [[noreturn]] void bad_arguments(const char* cls) {
        refuse("llama a %s con argumentos que no son los que escriben sus pickles", cls);
    }

    const char* begin_;
    const char* op_ = nullptr;  // the opcode being read
    const char* p_;
    const char* end_;
    long depth_limit_;
    bool text_only_;
    const Classes& classes_;
    std::int64_t size_;
    std::uint64_t work_budget_;
    // First of what holds memory: the tables counted by it go before it.
    Meter meter_;
    bool binary_ = false;
    bool warning_action_read_ = false;
    bool warning_shown_once_ = false;
    bool warned_ = false;
    std::deque<Entry> stack_;
    std::deque<Entry> memo_;
    std::deque<Node> nodes_;
    std::size_t stack_counted_ = 0, memo_counted_ = 0, nodes_counted_ = 0;
    bool open_taken_ = false;
    qm::Ref bound_;
    NodeIndex nodes_by_object_;
    HashValues hashes_;
    std::vector<HashTable> tables_;
    std::vector<std::int32_t> free_tables_;
};

void Reader::make_tuple(std::size_t from) {
    Py_ssize_t n = static_cast<Py_ssize_t>(stack_.size() - from);
    if (n == 0) {
        pop_to(from);
        push(qm::Ref::steal(PyTuple_New(0)));
        return;
    }
    qm::Ref t = qm::Ref::steal(PyTuple_New(n));
    hold(size_of(t.get()));
    std::uint64_t hash_work = kTupleNodeWork, compare_work = kTupleNodeWork, depth = 0, byte_texts = 0;
    bool hashable = true, unicode = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Entry& e = stack_[from + static_cast<std::size_t>(i)];
        Info k = info(e);
        hash_work = add_saturated(hash_work, k.hash_work);
        compare_work = add_saturated(compare_work, k.compare_work);
        byte_texts = add_saturated(byte_texts, k.byte_texts);
        unicode = unicode || k.unicode;
        std::uint64_t d = k.open ? 0 : k.depth;
        if (d > depth) depth = d;
        hashable = hashable && k.hashable;
        taken(k);
        PyTuple_SET_ITEM(t.get(), i, take_entry(e).release());
    }
    stack_.resize(from);
    std::uint32_t node = new_node(t, kTuple, depth + 1, hash_work, compare_work, hashable, false, byte_texts, unicode);
    push(std::move(t), node);
}

void Reader::append_items(std::size_t target, std::size_t from, unsigned char op) {
    Entry& t = stack_[target];
    if (!t.filler || nodes_[t.node].kind != kList) out_of_place(op, "sobre algo que no es la lista que se llena");
    Node& n = nodes_[t.node];
    PyObject* list = n.obj.get();
    std::uint64_t depth = n.depth;
    for (std::size_t k = from; k < stack_.size(); ++k) {
        Info i = info(stack_[k]);
        std::uint64_t d = i.open ? 1 : 1 + static_cast<std::uint64_t>(i.depth);
        if (d > depth) depth = d;
        taken(i);
        std::uint64_t before = size_of(list);
        qm::Ref item = take_entry(stack_[k]);
        qm::check(PyList_Append(list, item.get()));
        hold(grown(size_of(list), before));
    }
    pop_to(from);
    deep(depth);
    nodes_[stack_[target].node].depth = static_cast<std::uint32_t>(depth);
}

void Reader::set_items(std::size_t target, std::size_t from, unsigned char op) {
    Entry& t = stack_[target];
    if (!t.filler || nodes_[t.node].kind != kDict) out_of_place(op, "sobre algo que no es el diccionario que se llena");
    std::uint32_t node = t.node;
    std::uint64_t depth = nodes_[node].depth;
    for (std::size_t k = from; k + 1 < stack_.size(); k += 2) {
        Info ki = info(stack_[k]);
        Info vi = info(stack_[k + 1]);
        std::uint64_t d = 1 + (ki.open ? 0 : static_cast<std::uint64_t>(ki.depth));
        if (d > depth) depth = d;
        d = 1 + (vi.open ? 0 : static_cast<std::uint64_t>(vi.depth));
        if (d > depth) depth = d;
        count_key(table_of(nodes_[node]), stack_[k].obj.get(), ki, 1);
        taken(ki);
        taken(vi);
        PyObject* dict = nodes_[node].obj.get();
        std::uint64_t before = size_of(dict);
        qm::Ref key = take_entry(stack_[k]);
        qm::Ref value = take_entry(stack_[k + 1]);
        qm::check(PyDict_SetItem(dict, key.get(), value.get()));
        hold(grown(size_of(dict), before));
    }
    pop_to(from);
    deep(depth);
    nodes_[node].depth = static_cast<std::uint32_t>(depth);
}

// Memo keys: indexes as the writers number them, at most one left out past
// the highest put (cPickle starts at 1).
void Reader::put(std::uint64_t key, bool) {
    if (stack_.empty() || !stack_.back().obj) out_of_place('p', stack_.empty() ? "con la pila vac\xc3\xad" "a" : "sobre una marca");
    if (key > memo_.size() + 1) out_of_place('p', "con una clave que sigue a ninguna de las ya guardadas");
    if (key < memo_.size() && memo_[static_cast<std::size_t>(key)].obj)
        out_of_place('p', "con una clave ya guardada");
    while (memo_.size() <= key) {
        room(memo_, memo_counted_);
        memo_.push_back(Entry{qm::Ref(), kNoNode, false});
    }
    const Entry& top = stack_.back();
    memo_[static_cast<std::size_t>(key)] = Entry{top.obj, top.node, false};
}

void Reader::get(std::uint64_t key) {
    if (key >= memo_.size() || !memo_[static_cast<std::size_t>(key)].obj)
        out_of_place('g', "con una clave que no se ha guardado");
    const Entry& e = memo_[static_cast<std::size_t>(key)];
    push(e.obj, e.node, false);
}

std::uint64_t Reader::text_memo_key(unsigned char op) {
    std::size_t n = 0, digits = 0;
    const char* s = line(&n);
    if (!canonical_integer(s, n, false, &digits) || digits > 10) out_of_place(op, "con una clave que no es un \xc3\xadndice");
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < n; ++i) key = key * 10 + static_cast<std::uint64_t>(s[i] - '0');
    return key;
}

// The digits of an integer's line (all that is left where the stream cuts
// it short) are within the bound, before the text is converted here or by
// the pickle module, whatever else the line holds.
void Reader::digits_before_end() {
    const char* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
    const char* stop = nl ? nl : end_;
    std::int64_t digits = 0;
    for (const char* q = p_; q < stop; ++q)
        if (is_digit(*q)) ++digits;
    if (digits > kMaxIntegerDigits)
        refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(kMaxIntegerDigits));
}

void Reader::read_int() {
    std::size_t n = 0, digits = 0;
    digits_before_end();
    const char* s = line(&n);
    if (n == 2 && s[0] == '0' && (s[1] == '0' || s[1] == '1')) {
        push(qm::boolean(s[1] == '1'));
        return;
    }
    if (!canonical_integer(s, n, true, &digits)) fault(false);
    if (static_cast<std::int64_t>(digits) > kMaxIntegerDigits)
        refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(kMaxIntegerDigits));
    work(digits * digits / kIntegerTextDivisor);
    std::string text(s, n);
    PyObject* v = PyInt_FromString(const_cast<char*>(text.c_str()), nullptr, 10);
    if (!v) conversion_failed();
    push_value(v);
}

void Reader::read_long() {
    std::size_t n = 0, digits = 0;
    digits_before_end();
    const char* s = line(&n);
    if (n < 2 || s[n - 1] != 'L' || !canonical_integer(s, n - 1, true, &digits)) fault(false);
    if (static_cast<std::int64_t>(digits) > kMaxIntegerDigits)
        refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(kMaxIntegerDigits));
    work(digits * digits / kIntegerTextDivisor);
    std::string text(s, n - 1);
    PyObject* v = PyLong_FromString(const_cast<char*>(text.c_str()), nullptr, 10);
    if (!v) conversion_failed();
    push_value(v);
}

void Reader::read_float() {
    std::size_t n = 0;
    const char* s = line(&n);
    // What repr writes: no blank, no NUL, a few characters.
    if (n == 0 || n > 64) fault(false);
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == 0 || s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f') fault(false);
    std::string text(s, n);
    char* stop = nullptr;
    double v = PyOS_string_to_double(text.c_str(), &stop, nullptr);
    if (v == -1.0 && PyErr_Occurred()) conversion_failed();
    if (stop != text.c_str() + n) fault(false);
    push_value(PyFloat_FromDouble(v));
}

// STRING: a quoted text, its escapes decoded as the pickle module decodes
// them.
void Reader::read_string() {
    std::size_t n = 0;
    const char* s = line(&n);
    if (n < 2 || (s[0] != '\'' && s[0] != '"') || s[n - 1] != s[0]) fault(false);
    PyObject* v = PyString_DecodeEscape(s + 1, static_cast<Py_ssize_t>(n - 2), nullptr, 0, nullptr);
    if (!v) conversion_failed();
    push_value(v);
}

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
        hold(size_of(made.get()));
    }
    HashTable table = new_table();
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
        count_key(table, e.get(), k, 1);
        if (!frozen) {
            std::uint64_t before = size_of(made.get());
            qm::check(PySet_Add(made.get(), e.get()));
            hold(grown(size_of(made.get()), before));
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
        hold(tables);
        made = qm::Ref::steal(qm::check(PyFrozenSet_New(list)));
        let_go(tables);
        hold(size_of(made.get()));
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
    HashTable table = new_table();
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
        work(kOrderedDictKeyWork);
        count_key(table, key.get(), k, 3);
        hold(kOrderedDictKeyBytes);
    }
    work(kOrderedDictMadeWork);
    qm::Ref made = qm::call(classes_.ordered_dict, {list});
    hold(size_of(made.get()));
    // Besides its dictionary part, an OrderedDict holds its instance
    // dictionary, its root link and the dictionary of its links (whose
    // table grows by the keys, counted above).
    PyObject** instance = _PyObject_GetDictPtr(made.get());
    if (instance && *instance) {
        hold(size_of(*instance));
        PyObject* root = PyDict_GetItemString(*instance, "_OrderedDict__root");
        if (root) hold(size_of(root));
        hold(static_cast<std::uint64_t>(PyDict_Type.tp_basicsize) + sizeof(PyGC_Head));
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
    hold(static_cast<std::uint64_t>(n) + sizeof(PyByteArrayObject) + 1);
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
               static_cast<long long>(kMaxIntegerDigits), static_cast<long long>(kMaxDecimalExponent));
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
    if (digits > kMaxIntegerDigits || magnitude > kMaxDecimalExponent ||
        digits + (exponent > 0 ? exponent : 0) > kMaxIntegerDigits)
        too_long();
    std::uint64_t d = static_cast<std::uint64_t>(digits);
    std::uint64_t spread = static_cast<std::uint64_t>(digits + magnitude);
    work(kDecimalMadeWork + kDecimalDigitWork * d + d * d / kDecimalMadeDivisor);
    hold(200 + 2 * d);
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
    hold(size_of(made.get()));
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
    hold(size_of(made.get()));
    push(std::move(made));
}

void Reader::make_complex(PyObject* args) {
    if (PyTuple_GET_SIZE(args) != 2 || !PyFloat_CheckExact(PyTuple_GET_ITEM(args, 0)) ||
        !PyFloat_CheckExact(PyTuple_GET_ITEM(args, 1)))
        bad_arguments("complex");
    push_value(PyComplex_FromDoubles(PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(args, 0)),
                                     PyFloat_AS_DOUBLE(PyTuple_GET_ITEM(args, 1))));
}

// The containers the interpreter recurses into when it prints, compares
// or copies a value.
bool recursed_into(PyObject* o) {
    return PyList_CheckExact(o) || (PyTuple_CheckExact(o) && PyTuple_GET_SIZE(o) > 0) || PyDict_Check(o) ||
           PyAnySet_CheckExact(o);
}

// The next item of a container being walked: a dictionary gives its key,
// then its value.
struct Walked {
    PyObject* obj;
    Py_ssize_t pos;
    PyObject* value;  // a dictionary's value still to give
};
bool next_item(Walked& w, PyObject** item) {
    PyObject* o = w.obj;
    if (PyList_CheckExact(o)) {
        if (w.pos >= PyList_GET_SIZE(o)) return false;
        *item = PyList_GET_ITEM(o, w.pos++);
        return true;
    }
    if (PyTuple_CheckExact(o)) {
        if (w.pos >= PyTuple_GET_SIZE(o)) return false;
        *item = PyTuple_GET_ITEM(o, w.pos++);
        return true;
    }
    if (PyDict_Check(o)) {
        if (w.value) {
            *item = w.value;
            w.value = nullptr;
            return true;
        }
        PyObject* key = nullptr;
        if (!PyDict_Next(o, &w.pos, &key, &w.value)) return false;
        *item = key;
        return true;
    }
    long hash = 0;
    return _PySet_NextEntry(o, &w.pos, item, &hash) != 0;
}

// Counts of the containers on the walk's path by their entry numbers: how
// many lie in a range.
class PathCounts {
    std::vector<std::uint32_t> tree_;

public:
    explicit PathCounts(std::size_t n) : tree_(n + 1, 0) {}
    void add(std::uint32_t at, bool in) {
        for (std::size_t i = at; i < tree_.size(); i += i & (~i + 1)) tree_[i] += in ? 1U : ~0U;
    }
    std::uint32_t upto(std::uint32_t at) const {
        std::uint32_t n = 0;
        for (std::size_t i = at; i > 0; i -= i & (~i + 1)) n += tree_[i];
        return n;
    }
    bool any(std::uint32_t from, std::uint32_t to) const { return upto(to) != upto(from - 1); }
};

// What the walk knows of a container: the number of its first entry, and
// from that first walk under it, when it could be kept: its depth, the range
// of entry numbers of what it went through (all entered after it, and the
// lowest entered or reused under it), and the containers on the path above
// it that it met (at most kMaxMet).
const unsigned kMaxMet = 8;
struct Known {
    std::uint32_t entry = 0;  // 0: not entered yet
    std::uint32_t lowest = 0;
    std::uint32_t last = 0;
    std::uint32_t depth = 0;
    std::uint32_t on_path = 0;  // its place on the path + 1, or 0
    bool kept = false;
    unsigned char met_count = 0;
    std::uint32_t met[kMaxMet];
};
struct Frame {
    Walked w;
    std::uint32_t node;
    std::uint32_t deepest;
    std::uint32_t lowest;
    bool first;
    bool too_many_met;
    unsigned char met_count;
    std::uint32_t met[kMaxMet];
};
void meet(Frame& f, std::uint32_t node) {
    for (unsigned i = 0; i < f.met_count; ++i)
        if (f.met[i] == node) return;
    if (f.met_count == kMaxMet) f.too_many_met = true;
    else f.met[f.met_count++] = node;
}

// The node of a container of the value: every one was made by the reader.
std::uint32_t Reader::node_of(PyObject* o) const {
    auto found = nodes_by_object_.find(o);
    if (found == nodes_by_object_.end()) throw Refusal{"guarda un objeto que el lector no hizo"};
    return found->second;
}

// A reference to a list or dictionary still being filled was counted as
// adding no depth: right where that one encloses the reference, wrong where
// it was a finished sibling taken before the batch that holds both ends.
// The finished value's depth is then what the interpreter recurses into
// when it prints it or any container in it: the longest path of containers
// from one of them that enters none twice.  A first walk, depth-first, each container entered
// once, sorts the steps from a container to an item: down to one entered
// from it, back to one still on the walk's path above it, or across to one
// finished.  Such a path is then no longer than either of two bounds:
//   - runs of steps down or across (each no longer than the longest from
//     the value) joined by steps back, each to a container not met before:
//     (containers stepped back to + 1) x the longest run;
//   - runs of steps down and back joined by steps across, no more of those
//     than there are containers that step across, or containers stepped
//     across to.  In such a run each step back leads above the container
//     the run came down from last (the way down lies on the path), so it
//     comes down from containers ever higher: at most H + (H - 1) + ... + 1
//     containers, H the tallest path of the first walk.
// Where the lower bound passes the limit, the exact walk follows.  Every
// item met is counted as work, the walks' own memory while they last.
void Reader::nesting(PyObject* root) {
    if (!recursed_into(root)) return;
    const std::uint64_t bytes = static_cast<std::uint64_t>(nodes_.size()) * (6 * sizeof(std::uint32_t) + 1);
    hold(bytes);
    std::uint64_t bound = 0;
    // The group each container ends in, numbered as the groups finish (a
    // group leads only to groups numbered before it).
    std::vector<std::uint32_t> group(nodes_.size(), 0);
    // The containers the value leads to, in the order the first walk
    // entered them (the value first).
    std::vector<std::uint32_t> reached;
    const std::uint64_t kept = static_cast<std::uint64_t>(nodes_.size()) * sizeof(std::uint32_t);
    hold(kept);
    {
        enum : unsigned char { kOnPath = 1, kFinished = 2, kSteppedBack = 4, kAcrossFrom = 8, kAcrossTo = 16 };
        std::vector<unsigned char> seen(nodes_.size(), 0);
        // The longest run of steps down or across from a finished container.
        std::vector<std::uint32_t> longest(nodes_.size(), 0);
        // The containers that lead to one another (each one of them leads
        // to every other): their order of entry, the lowest entry they lead
        // back to, the group each ends in, and the longest path out of a
        // finished group from each container.
        std::vector<std::uint32_t> order(nodes_.size(), 0), lowest(nodes_.size(), 0);
        std::vector<std::uint32_t> out(nodes_.size(), 0), open_groups;
        std::vector<std::uint64_t> group_longest;
        std::uint32_t entered = 0;
        std::uint64_t backs = 0, across_from = 0, across_to = 0, tallest = 0;
        struct Step {
            Walked w;
            std::uint32_t node;
            std::uint32_t deepest;
        };
        std::vector<Step> path;
        auto enter = [&](PyObject* o, std::uint32_t node) {
            deep(path.size() + 1);
            room(path);
            room(open_groups);
            seen[node] |= kOnPath;
            order[node] = lowest[node] = ++entered;
            open_groups.push_back(node);
            room(reached);
            reached.push_back(node);
            path.push_back(Step{Walked{o, 0, nullptr}, node, 0});
            if (path.size() > tallest) tallest = path.size();
        };
        auto mark = [&](std::uint32_t node, unsigned char flag, std::uint64_t& count) {
            if (!(seen[node] & flag)) {
                seen[node] |= flag;
                ++count;
            }
        };
        // A step from `from` to `to`, entered already: within a group still
        // open, or out to a finished group.
        auto step_to = [&](std::uint32_t from, std::uint32_t to) {
            if (group[to] == 0) {
                if (order[to] < lowest[from]) lowest[from] = order[to];
            } else {
                const std::uint64_t g = group_longest[group[to] - 1];
                if (g > out[from]) out[from] = static_cast<std::uint32_t>(g > 0xffffffffULL ? 0xffffffffULL : g);
            }
        };
        enter(root, node_of(root));
        while (!path.empty()) {
            PyObject* item = nullptr;
            if (next_item(path.back().w, &item)) {
                work(kWalkStepWork);
                if (!recursed_into(item)) continue;
                const std::uint32_t node = node_of(item);
                Step& s = path.back();
                if (seen[node] & kOnPath) {
                    if (node != s.node) mark(node, kSteppedBack, backs);
                    step_to(s.node, node);
                } else if (seen[node] & kFinished) {
                    if (longest[node] > s.deepest) s.deepest = longest[node];
                    mark(s.node, kAcrossFrom, across_from);
                    mark(node, kAcrossTo, across_to);
                    step_to(s.node, node);
                } else {
                    enter(item, node);
                }
                continue;
            }
            const Step done = path.back();
            path.pop_back();
            const std::uint32_t depth = done.deepest + 1;
            // A run is itself such a path.
            deep(depth);
            seen[done.node] = static_cast<unsigned char>((seen[done.node] & ~kOnPath) | kFinished);
            longest[done.node] = depth;
            if (lowest[done.node] == order[done.node]) {
                // The group it begins is finished: a path goes through it
                // once, entering each of its containers at most once.
                room(group_longest);
                std::uint64_t size = 0, beyond = 0;
                std::uint32_t member;
                do {
                    member = open_groups.back();
                    open_groups.pop_back();
                    group[member] = static_cast<std::uint32_t>(group_longest.size() + 1);
                    ++size;
                    if (out[member] > beyond) beyond = out[member];
                } while (member != done.node);
                group_longest.push_back(size + beyond);
            }
            if (!path.empty()) {
                Step& up = path.back();
                if (depth > up.deepest) up.deepest = depth;
                if (group[done.node] == 0) {
                    if (lowest[done.node] < lowest[up.node]) lowest[up.node] = lowest[done.node];
                } else {
                    step_to(up.node, done.node);
                }
            }
        }
        const std::uint64_t runs_across = mul_saturated(backs + 1, longest[node_of(root)]);
        const std::uint64_t crossings = across_from < across_to ? across_from : across_to;
        const std::uint64_t runs_back = mul_saturated(crossings + 1, tallest * (tallest + 1) / 2);
        const std::uint64_t groups = group_longest[group[node_of(root)] - 1];
        bound = runs_across < runs_back ? runs_across : runs_back;
        if (groups < bound) bound = groups;
    }
    let_go(bytes);
    const std::uint64_t limit = static_cast<std::uint64_t>(depth_limit_);
    const bool within = bound <= limit || kinds_bound(reached) <= limit || blocks_bound(reached, group) <= limit;
    let_go(kept);
    std::vector<std::uint32_t>().swap(group);
    std::vector<std::uint32_t>().swap(reached);
    if (within) return;
    if (!walk_nesting(root, false)) walk_nesting(root, true);
}

// Containers of one kind: of one type, and for dictionaries the same keys
// (data of one record class), told apart by a mix of their keys' hashes.
std::uint64_t kind_of(PyObject* o) {
    std::uint64_t kind = mixed(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(Py_TYPE(o))));
    if (!PyDict_Check(o)) return kind;
    Py_ssize_t pos = 0;
    PyObject *key = nullptr, *value = nullptr;
    std::uint64_t keys = static_cast<std::uint64_t>(PyDict_Size(o));
    while (PyDict_Next(o, &pos, &key, &value)) {
        long h = -1;
        if (PyString_CheckExact(key)) h = reinterpret_cast<PyStringObject*>(key)->ob_shash;
        else if (PyUnicode_CheckExact(key)) h = reinterpret_cast<PyUnicodeObject*>(key)->hash;
        keys += mixed(h != -1 ? static_cast<std::uint64_t>(h)
                              : static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(Py_TYPE(key))));
    }
    return mixed(kind ^ keys);
}

// A fourth bound, for data whose records of one kind lead to one another
// through records of another (materials and the groups that list them): if
// taking away every container of one kind leaves no path that comes back
// to where it was, a path that enters none twice is runs among the others
// joined by containers of that kind, each entered once: the longest run,
// then count x (1 + the longest run from an item of one of them).  Tried
// for the kinds of fewest containers, a few of them.
std::uint64_t Reader::kinds_bound(const std::vector<std::uint32_t>& reached) {
    const std::size_t n = nodes_.size();
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * (sizeof(std::uint64_t) + sizeof(std::uint32_t) + 1);
    hold(bytes);
    std::vector<std::uint64_t> kind(n, 0);
    std::vector<std::uint32_t> longest(n, 0);
    std::vector<unsigned char> state(n, 0);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> counts;
    // The kinds of the containers the value leads to.
    {
        for (std::uint32_t node : reached) {
            PyObject* o = nodes_[node].obj.get();
            kind[node] = kind_of(o);
            work(kWalkStepWork * (PyDict_Check(o) ? 1 + static_cast<std::uint64_t>(PyDict_Size(o)) : 1));
        }
        std::vector<std::uint64_t> kinds;
        for (std::uint32_t node : reached) {
            room(kinds);
            kinds.push_back(kind[node]);
        }
        std::sort(kinds.begin(), kinds.end());
        for (std::size_t i = 0; i < kinds.size();) {
            std::size_t j = i;
            while (j < kinds.size() && kinds[j] == kinds[i]) ++j;
            room(counts);
            counts.emplace_back(kinds[i], static_cast<std::uint32_t>(j - i));
            i = j;
        }
        std::sort(counts.begin(), counts.end(),
                  [](const std::pair<std::uint64_t, std::uint32_t>& a, const std::pair<std::uint64_t, std::uint32_t>& b) {
                      return a.second < b.second;
                  });
    }
    std::uint64_t best = ~0ULL;
    const std::size_t tries = counts.size() < kKindsTried ? counts.size() : kKindsTried;
    for (std::size_t t = 0; t < tries; ++t) {
        const std::uint64_t taken = counts[t].first;
        const std::uint64_t count = counts[t].second;
        if (count > static_cast<std::uint64_t>(depth_limit_)) break;
        // Depth-first over the others, from each: 2 on the path, 3 finished.
        for (std::uint32_t node : reached) state[node] = 1;
        std::uint64_t runs = 0;
        bool cycle = false;
        struct Step {
            Walked w;
            std::uint32_t node;
            std::uint32_t deepest;
        };
        std::vector<Step> path;
        for (std::size_t r = 0; !cycle && r < reached.size(); ++r) {
            const std::uint32_t start = reached[r];
            if (state[start] != 1 || kind[start] == taken) continue;
            state[start] = 2;
            room(path);
            path.push_back(Step{Walked{nodes_[start].obj.get(), 0, nullptr}, start, 0});
            while (!path.empty() && !cycle) {
                PyObject* item = nullptr;
                if (next_item(path.back().w, &item)) {
                    work(kWalkStepWork);
                    if (!recursed_into(item)) continue;
                    const std::uint32_t node = node_of(item);
                    if (kind[node] == taken) continue;
                    if (state[node] == 2) {
                        cycle = true;
                    } else if (state[node] == 3) {
                        if (longest[node] > path.back().deepest) path.back().deepest = longest[node];
                    } else {
                        state[node] = 2;
                        room(path);
                        path.push_back(Step{Walked{item, 0, nullptr}, node, 0});
                    }
                    continue;
                }
                const Step done = path.back();
                path.pop_back();
                state[done.node] = 3;
                longest[done.node] = done.deepest + 1;
                if (longest[done.node] > runs) runs = longest[done.node];
                if (!path.empty() && longest[done.node] > path.back().deepest) path.back().deepest = longest[done.node];
            }
        }
        if (cycle) continue;
        // After a container of that kind, a run starts at one of its items.
        std::uint64_t after = 0;
        for (std::uint32_t node : reached) {
            if (kind[node] != taken) continue;
            Walked w{nodes_[node].obj.get(), 0, nullptr};
            PyObject* item = nullptr;
            while (next_item(w, &item)) {
                work(kWalkStepWork);
                if (!recursed_into(item)) continue;
                const std::uint32_t to = node_of(item);
                if (kind[to] != taken && longest[to] > after) after = longest[to];
            }
        }
        const std::uint64_t b = add_saturated(runs, mul_saturated(count, after + 1));
        if (b < best) best = b;
    }
    let_go(bytes);
    return best;
}

// A fifth bound, for data whose links stay near one another (a tree whose
// categories also hold some of their siblings): a path goes through each
// group of containers that lead to one another once, and within a group,
// taken without direction, the containers fall into blocks that no single
// container cuts apart, the blocks joined at the containers that do, as a
// tree.  Within a group the path goes through blocks along a path of that
// tree, each block once: from its highest block down two ways at most, each
// way no longer than D(v) (the most containers of a way down from v:
// through a block below v, its other containers and a way down from one of
// them).  So a group counts at most 2 x D(its first container) - 1, or its
// size, and the bound is the longest path through the groups so counted.
std::uint64_t Reader::blocks_bound(const std::vector<std::uint32_t>& reached, const std::vector<std::uint32_t>& group) {
    const std::size_t n = nodes_.size();
    std::vector<std::uint32_t> local(n, 0);  // a container's number here + 1
    std::uint64_t edges = 0, groups = 0;
    const std::uint64_t index_bytes = static_cast<std::uint64_t>(n) * sizeof(std::uint32_t);
    hold(index_bytes);
    const std::size_t m = reached.size();
    for (std::size_t v = 0; v < m; ++v) {
        local[reached[v]] = static_cast<std::uint32_t>(v + 1);
        if (group[reached[v]] > groups) groups = group[reached[v]];
    }
    auto each_step = [&](const std::function<void(std::uint32_t, std::uint32_t)>& step) {
        for (std::uint32_t v = 0; v < m; ++v) {
            Walked w{nodes_[reached[v]].obj.get(), 0, nullptr};
            PyObject* item = nullptr;
            while (next_item(w, &item)) {
                work(kWalkStepWork);
                if (recursed_into(item)) step(v, local[node_of(item)] - 1);
            }
        }
    };
    // Each step within a group both ways: the containers next to each, and
    // the step's number.
    const std::uint64_t bytes = (static_cast<std::uint64_t>(m) + 1) * sizeof(std::uint32_t) * 9 +
                                (groups + 1) * 2 * sizeof(std::uint64_t);
    hold(bytes);
    std::vector<std::uint32_t> first(m + 1, 0), next_of, edge_of;
    {
        std::vector<std::uint32_t> cursor(m + 1, 0);
        each_step([&](std::uint32_t a, std::uint32_t b) {
            if (group[reached[a]] != group[reached[b]]) return;
            ++cursor[a + 1];
            ++cursor[b + 1];
        });
        for (std::size_t v = 0; v < m; ++v) cursor[v + 1] += cursor[v];
        edges = cursor[m] / 2;
        hold(edges * 2 * 2 * sizeof(std::uint32_t));
        next_of.resize(2 * edges);
        edge_of.resize(2 * edges);
        first = cursor;
        std::uint32_t e = 0;
        each_step([&](std::uint32_t a, std::uint32_t b) {
            if (group[reached[a]] != group[reached[b]]) return;
            next_of[cursor[a]] = b;
            edge_of[cursor[a]++] = e;
            next_of[cursor[b]] = a;
            edge_of[cursor[b]++] = e;
            ++e;
        });
    }
    // Depth-first without direction (Hopcroft and Tarjan) from the first
    // container of each group: each container's order and the lowest order
    // it leads back to; the steps of the blocks being found on a stack of
    // their own.
    std::vector<std::uint32_t> order(m, 0), low(m, 0), down(m, 1), stamp(m, 0), at(m, 0), parent_edge(m, 0);
    std::vector<std::uint64_t> weight(groups + 1, 0), longest(groups + 1, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
    std::vector<std::uint32_t> path;
    std::uint32_t entered = 0, blocks = 0;
    const std::uint32_t none = 0xffffffffU;
    for (std::uint32_t start = 0; start < m; ++start) {
        if (order[start] != 0) continue;
        order[start] = low[start] = ++entered;
        parent_edge[start] = none;
        at[start] = first[start];
        room(path);
        path.push_back(start);
        std::uint64_t size = 0;
        while (!path.empty()) {
            const std::uint32_t u = path.back();
            if (at[u] < first[u + 1]) {
                const std::uint32_t k = at[u]++;
                work(kWalkStepWork);
                const std::uint32_t v = next_of[k];
                if (edge_of[k] == parent_edge[u] || v == u) continue;
                if (order[v] == 0) {
                    room(steps);
                    steps.emplace_back(u, v);
                    order[v] = low[v] = ++entered;
                    parent_edge[v] = edge_of[k];
                    at[v] = first[v];
                    room(path);
                    path.push_back(v);
                } else if (order[v] < order[u]) {
                    room(steps);
                    steps.emplace_back(u, v);
                    if (order[v] < low[u]) low[u] = order[v];
                }
                continue;
            }
            path.pop_back();
            ++size;
            if (path.empty()) break;
            const std::uint32_t p = path.back();
            if (low[u] < low[p]) low[p] = low[u];
            if (low[u] < order[p]) continue;
            // A block below p, ending with the step from p to u: its
            // containers, and the longest way down through it from p.
            ++blocks;
            std::uint64_t members = 0, deepest = 0;
            auto count = [&](std::uint32_t v) {
                if (stamp[v] == blocks) return;
                stamp[v] = blocks;
                ++members;
                if (v != p && down[v] > deepest) deepest = down[v];
            };
            for (;;) {
                const std::pair<std::uint32_t, std::uint32_t> s = steps.back();
                steps.pop_back();
                count(s.first);
                count(s.second);
                if (s.first == p && s.second == u) break;
            }
            const std::uint64_t way = members - 1 + deepest;
            if (way > down[p]) down[p] = static_cast<std::uint32_t>(way > 0xffffffffULL ? 0xffffffffULL : way);
        }
        const std::uint64_t ways = 2 * static_cast<std::uint64_t>(down[start]) - 1;
        weight[group[reached[start]]] = ways < size ? ways : size;
    }
    // The longest path through the groups, each counted by its weight: a
    // group leads only to groups numbered before it.
    std::vector<std::uint32_t> by_group(m);
    {
        std::vector<std::uint32_t> cursor(groups + 2, 0);
        for (std::uint32_t v = 0; v < m; ++v) ++cursor[group[reached[v]] + 1];
        for (std::size_t g = 0; g <= groups; ++g) cursor[g + 1] += cursor[g];
        for (std::uint32_t v = 0; v < m; ++v) by_group[cursor[group[reached[v]]]++] = v;
    }
    std::uint64_t beyond = 0;
    std::uint32_t current = 0;
    for (std::size_t i = 0; i <= m; ++i) {
        const std::uint32_t g = i < m ? group[reached[by_group[i]]] : none;
        if (g != current) {
            if (current != 0) longest[current] = add_saturated(weight[current], beyond);
            current = g;
            beyond = 0;
        }
        if (i == m) break;
        Walked w{nodes_[reached[by_group[i]]].obj.get(), 0, nullptr};
        PyObject* item = nullptr;
        while (next_item(w, &item)) {
            work(kWalkStepWork);
            if (!recursed_into(item)) continue;
            const std::uint32_t h = group[node_of(item)];
            if (h != g && longest[h] > beyond) beyond = longest[h];
        }
    }
    let_go(bytes + edges * 2 * 2 * sizeof(std::uint32_t));
    let_go(index_bytes);
    return longest[group[reached[0]]];
}

// The walk of every path that enters no container twice, depth-first, a
// container on the path not entered again, from the value and then from
// every container in it.  What a container gave on its first walk is used
// again where no path from it can go further than then: every container it
// met on the path above it is on the path again (a path from it stays among
// what it went through).  That is all a bounding walk (`exact` false) asks:
// what it finds is at least the depth, and it gives up (false) as soon as
// that passes the limit.  The exact walk also asks that no container on the
// path lies in the range of entries of what it went through (so nothing it
// went through is stopped now), and otherwise walks it again.
bool Reader::walk_nesting(PyObject* root, bool exact) {
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(nodes_.size()) * (sizeof(Known) + (exact ? sizeof(std::uint32_t) : 0));
    hold(bytes);
    std::vector<Known> known(nodes_.size());
    PathCounts on_path(exact ? nodes_.size() : 0);
    std::uint32_t entries = 0;
    std::vector<Frame> path;
    auto enter = [&](PyObject* o, std::uint32_t node) {
        work(kWalkEnterWork);
        deep(path.size() + 1);
        room(path);
        Known& k = known[node];
        const bool first = k.entry == 0;
        if (first) k.entry = ++entries;
        k.on_path = static_cast<std::uint32_t>(path.size() + 1);
        on_path.add(k.entry, true);
        Frame f;
        f.w = Walked{o, 0, nullptr};
        f.node = node;
        f.deepest = 0;
        f.lowest = k.entry;
        f.first = first;
        f.too_many_met = false;
        f.met_count = 0;
        path.push_back(f);
    };
    // What `f` (at `place` on the path) met: those above it.
    auto met_above = [&](Frame& f, std::size_t place, const std::uint32_t* met, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            if (known[met[i]].on_path - 1 < place) meet(f, met[i]);
    };
    // False: the bounding walk passed the limit.
    auto walk_from = [&](PyObject* start, std::uint32_t start_node) {
        enter(start, start_node);
        while (!path.empty()) {
            PyObject* item = nullptr;
            const std::size_t place = path.size() - 1;
            if (next_item(path.back().w, &item)) {
                work(kWalkStepWork);
                if (!recursed_into(item)) continue;
                const std::uint32_t node = node_of(item);
                Frame& f = path.back();
                const Known& k = known[node];
                if (k.on_path) {
                    if (k.on_path - 1 < place) meet(f, node);
                    continue;
                }
                if (k.kept) {
                    work(kWalkEnterWork);
                    bool same = !exact || !on_path.any(k.lowest, k.last);
                    for (unsigned i = 0; same && i < k.met_count; ++i) same = known[k.met[i]].on_path != 0;
                    if (same) {
                        if (k.depth > f.deepest) f.deepest = k.depth;
                        if (k.lowest < f.lowest) f.lowest = k.lowest;
                        met_above(f, place, k.met, k.met_count);
                        continue;
                    }
                }
                enter(item, node);
                continue;
            }
            const Frame done = path.back();
            path.pop_back();
            const std::uint32_t depth = done.deepest + 1;
            if (!exact && depth > static_cast<std::uint64_t>(depth_limit_)) {
                path.clear();
                return false;
            }
            deep(depth);
            Known& k = known[done.node];
            k.on_path = 0;
            on_path.add(k.entry, false);
            if (done.first && !done.too_many_met) {
                k.kept = true;
                k.depth = depth;
                k.lowest = done.lowest;
                k.last = entries;
                k.met_count = done.met_count;
                std::copy(done.met, done.met + done.met_count, k.met);
            }
            if (!path.empty()) {
                Frame& up = path.back();
                if (depth > up.deepest) up.deepest = depth;
                if (done.lowest < up.lowest) up.lowest = done.lowest;
                if (done.too_many_met) up.too_many_met = true;
                met_above(up, place - 1, done.met, done.met_count);
            }
        }
        return true;
    };
    bool within = walk_from(root, node_of(root));
    // Then from every container of the value whose first walk met the path
    // above it (what it gave depends on that path).
    for (std::uint32_t node = 0; within && node < known.size(); ++node) {
        const Known& k = known[node];
        if (k.entry != 0 && !(k.kept && k.met_count == 0)) within = walk_from(nodes_[node].obj.get(), node);
    }
    let_go(bytes);
    return within;
}

qm::Ref Reader::run() {
    for (;;) {
        op_ = p_;
        if (p_ == end_) fault(true);
        const unsigned char op = static_cast<unsigned char>(*p_++);
        if (binary_opcode(op)) {
            if (text_only_)
                refuse("escrito en un protocolo binario se ha le\xc3\xad" "do en modo texto");
            binary_ = true;
        }
        switch (op) {
        case '(':
            push(qm::Ref());
            break;
        case '.': {
            if (stack_.size() != 1 || !stack_[0].obj) out_of_place(op, "con una pila que no guarda un valor solo");
            qm::Ref value = take_entry(stack_[0]);
            stack_.clear();
            if (open_taken_) nesting(value.get());
            return value;
        }
        case '0':
            if (stack_.empty()) out_of_place(op, "con la pila vac\xc3\xad" "a");
            pop_to(stack_.size() - 1);
            break;
        case '1':
            pop_to(mark_of(op));
            break;
        case 'F':
            read_float();
            break;
        case 'G': {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(take(8));
            double v = _PyFloat_Unpack8(b, 0);
            if (v == -1.0 && PyErr_Occurred()) conversion_failed();
            push_value(PyFloat_FromDouble(v));
            break;
        }
        case 'I':
            read_int();
            break;
        case 'J':
            push_value(PyInt_FromLong(static_cast<long>(le_signed4())));
            break;
        case 'K':
            push_value(PyInt_FromLong(static_cast<long>(le(1))));
            break;
        case 'M':
            push_value(PyInt_FromLong(static_cast<long>(le(2))));
            break;
        case 'L':
            read_long();
            break;
        case 0x8a:
        case 0x8b: {
            std::int64_t n = op == 0x8a ? static_cast<std::int64_t>(le(1)) : le_signed4();
            const unsigned char* b = reinterpret_cast<const unsigned char*>(take(n));
            // Held to the digits of an integer written in text.
            if (n > kMaxLongBytes)
                refuse("escribe un entero de m\xc3\xa1s de %lld cifras", static_cast<long long>(kMaxIntegerDigits));
            push_value(n == 0 ? PyLong_FromLong(0)
                              : _PyLong_FromByteArray(b, static_cast<std::size_t>(n), 1, 1));
            if (n >= kMaxLongBytes - 1) within_digits(stack_.back().obj.get());
            break;
        }
        case 'N':
            push(qm::none());
            break;
        case 0x88:
        case 0x89:
            push(qm::boolean(op == 0x88));
            break;
        case 'S':
            read_string();
            break;
        case 'T':
        case 'U': {
            std::int64_t n = op == 'U' ? static_cast<std::int64_t>(le(1)) : le_signed4();
            const char* s = take(n);
            push_value(PyString_FromStringAndSize(s, static_cast<Py_ssize_t>(n)));
            break;
        }
        case 'V': {
            std::size_t n = 0;
            const char* s = line(&n);
            PyObject* v = PyUnicode_DecodeRawUnicodeEscape(s, static_cast<Py_ssize_t>(n), nullptr);
            if (!v) conversion_failed();
            push_value(v);
            break;
        }
        case 'X': {
            std::int64_t n = le_signed4();
            const char* s = take(n);
            PyObject* v = PyUnicode_DecodeUTF8(s, static_cast<Py_ssize_t>(n), nullptr);
            if (!v) conversion_failed();
            push_value(v);
            break;
        }
        case ')':
            push(qm::Ref::steal(PyTuple_New(0)));
            break;
        case 't':
            make_tuple(mark_of(op) + 1);
            // The mark goes with the items.
            stack_.erase(stack_.end() - 2);
            break;
        case 0x85:
        case 0x86:
        case 0x87: {
            std::size_t n = op - 0x84;
            need(n, op);
            make_tuple(stack_.size() - n);
            break;
        }
        case ']':
        case '}':
        case 'l':
        case 'd': {
            if (op == 'l' || op == 'd') {
                std::size_t k = mark_of(op);
                if (k + 1 != stack_.size()) out_of_place(op, "con elementos");
                stack_.pop_back();
            }
            bool list = op == ']' || op == 'l';
            qm::Ref made = qm::Ref::steal(list ? PyList_New(0) : PyDict_New());
            hold(size_of(made.get()));
            std::uint32_t node = new_node(made, list ? kList : kDict, 1, 1, 0, false, true);
            push(std::move(made), node, true);
            break;
        }
        case 'a':
            need(2, op);
            append_items(stack_.size() - 2, stack_.size() - 1, op);
            break;
        case 's':
            need(3, op);
            set_items(stack_.size() - 3, stack_.size() - 2, op);
            break;
        case 'e':
        case 'u': {
            std::size_t k = mark_of(op);
            std::size_t count = stack_.size() - k - 1;
            if (k == 0) out_of_place(op, "sin nada debajo de la marca");
            // cPickle ends a container of a multiple of 1,000 items with an
            // empty batch.
            if (op == 'u' && count % 2 != 0) out_of_place(op, "con una clave sin valor");
            if (op == 'e') append_items(k - 1, k + 1, op);
            else set_items(k - 1, k + 1, op);
            stack_.pop_back();  // the mark
            break;
        }
        case 'p':
            put(text_memo_key(op), true);
            break;
        case 'q':
            put(le(1), false);
            break;
        case 'r': {
            std::int64_t key = le_signed4();
            if (key < 0) out_of_place(op, "con una clave negativa");
            put(static_cast<std::uint64_t>(key), false);
            break;
        }
        case 'g':
            get(text_memo_key(op));
            break;
        case 'h':
            get(le(1));
            break;
        case 'j': {
            std::int64_t key = le_signed4();
            if (key < 0) out_of_place(op, "con una clave negativa");
            get(static_cast<std::uint64_t>(key));
            break;
        }
        case 0x80: {
            std::uint32_t proto = le(1);
            if (proto > 2) fault(false);
            if (p_ - begin_ != 2) out_of_place(op, "despu\xc3\xa9s del comienzo");
            break;
        }
        case 'c':
            global();
            break;
        case 'R':
            reduce();
            break;
        case '2':
        case 'i':
        case 'o':
        case 'b':
        case 'P':
        case 'Q':
        case 0x81:
        case 0x82:
        case 0x83:
        case 0x84:
            refuse("usa la operaci\xc3\xb3n %s, que ning\xc3\xban fichero de datos lleva", opcode_name(op));
        default:
            fault(false);
        }
    }
}

}  // namespace

Outcome read_data_stream(const char* data, std::int64_t size, long depth_limit, bool text_only,
                         const Classes& classes, std::uint64_t work_before, std::uint64_t held_before) {
    Outcome out;
    Reader reader(data, size, depth_limit, text_only, classes, work_before);
    try {
        reader.hold_file(held_before);
        out.value = reader.run();
        out.kind = Outcome::kBuilt;
    } catch (const Refusal& r) {
        out.kind = Outcome::kRefused;
        out.why = r.why;
    } catch (const Fault& f) {
        out.kind = Outcome::kFault;
        out.ended = f.ended;
        out.faulty = reader.fault_start() - reader.begin();
        out.checked = reader.fault_end() - reader.begin();
    } catch (const std::bad_alloc&) {
        // The reader's own tables did not fit in memory: the objects would not.
        out.kind = Outcome::kRefused;
        char what[200];
        std::snprintf(what, sizeof what, "har\xc3\xad" "a guardar al lector m\xc3\xa1s de %lu veces sus %lld bytes "
                      "(y 1 MB): no cabe en su memoria", static_cast<unsigned long>(kHeldPerByte),
                      static_cast<long long>(size));
        out.why = what;
    }
    out.binary = reader.binary();
    out.work = reader.work_done();
    return out;
}

}  // namespace materialsstore
