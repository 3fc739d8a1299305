// The cost model of the data-file reader: what a reading may spend (the
// budgets of a file), what an object takes in memory as the interpreter
// allocates it (the model the JSON check of downloads counts with too,
// qs/object_memory.h), and what hashing, comparing and converting cost in
// work units, each charge with the measured figures behind it.  A charge is
// tuned here (and in costs.cpp: a Decimal's hash, a set's tables); the reader
// and the bounds of the nesting only draw on them through a Budget.
#ifndef MATERIALSSTORE_DATA_READER_COSTS_H
#define MATERIALSSTORE_DATA_READER_COSTS_H

#include "common.h"

#include "qs/object_memory.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace materialsstore {
namespace reading {

// ------------------------------------------------------------ the budgets
// What the reader holds (the objects made, its own stack, memo and tables):
// at most kHeldPerByte times the file's size, plus kHeldFloor.
const std::uint64_t kHeldPerByte = 100;
const std::uint64_t kHeldFloor = 1024ULL * 1024ULL;
// A 1 MB file may cost 1.2 s of counted work (with the reading itself,
// about 1.5 s): what the writers' files of Decimal keys really cost (an
// OrderedDict of them: 26 us and 30 bytes of protocol 2 a key, 1,110 units
// a byte counted).
const std::uint64_t kWorkPerByte = 1200;
const std::uint64_t kWorkFloor = 50000000ULL;

// ------------------------------------------------------------ work charges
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
// An OrderedDict's Python construction from an empty list (5.9 us in a loop,
// 13 us a new one among many in a reading).
const std::uint64_t kOrderedDictMadeWork = 13000;
// One item met by the walk of a finished value (two table look-ups); a
// container entered, or checked for what its first walk gave (counts on the
// path kept in a tree).
const std::uint64_t kWalkStepWork = 20;
const std::uint64_t kWalkEnterWork = 40;

// A Decimal's hash (the figures in costs.cpp), by the digits of its
// coefficient that its Python code goes over (all of them where it is
// written as text and compared with a float's, `integer_digits` where an
// integer is converted), the value's place (within [10 ** adjusted,
// 10 ** (adjusted + 1))) and whether it is an integer; zero and a special one
// (infinite, not a number) cost the least.
std::uint64_t decimal_hash_work(std::int64_t digits, std::int64_t integer_digits, std::int64_t adjusted, bool integral,
                                bool cheapest);

// A float's hash: an integral one beyond half the range of a C long is
// turned into a long and hashed (258 ns), others split (11 ns, 24 ns when
// subnormal).
inline std::uint64_t float_hash_work(double v) {
    const double half_long = static_cast<double>(LONG_MAX / 2);
    if (v == v && (v > half_long || v < -half_long) && v - v == 0.0) return 300;
    return 30;
}

// The reader's number for an object it keeps a node of (see reader.h); a
// plain value has none.
const std::uint32_t kNoNode = 0xffffffffU;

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

// What counts of a plain value (one the reader keeps no node of).  A
// text's comparison walks it whether its hash is cached or not; a byte text
// may meet a unicode one (decoded, or a warning: counted where it meets
// one); a long may meet a Decimal (turned into decimal text).
inline Info plain_info(PyObject* o) {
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

// ------------------------------------------------------------ memory
// What objects and blocks take is qs/object_memory.h's; the budget counts a
// block's share of its pool as a whole byte.
inline std::uint64_t whole_bytes(double bytes) { return static_cast<std::uint64_t>(std::ceil(bytes)); }

// The memory an object takes, as the interpreter allocated it: its header
// and items, a list's allocated slots, a dictionary's or set's own table, a
// unicode text's buffer, a bytearray's allocation.
inline std::uint64_t size_of(PyObject* o) { return whole_bytes(qs::object_bytes(o)); }

// What the C library's heap takes for a block of `n` bytes.
inline std::uint64_t heap_block(std::uint64_t n) { return whole_bytes(qs::heap_block(static_cast<std::size_t>(n))); }

// What an object's size grew by (a buffer may move to a size class that
// wastes less).
inline std::uint64_t grown(std::uint64_t after, std::uint64_t before) { return after > before ? after - before : 0; }

// Bytes that an OrderedDict holds for one key at most: its link (a list of
// three) and an entry in each of its two dictionaries, whose tables hold up
// to eight slots per key.
std::uint64_t ordered_dict_key_bytes();

// The most bytes of tables that a set takes while `n` distinct elements are
// added one by one (see costs.cpp).
std::uint64_t set_tables_peak(std::uint64_t n);

// ------------------------------------------------------------ the budget
// The refusal of a file whose reading would hold more than its budget.
std::string too_much_memory(std::int64_t size);

// What a reading of a file of `size` bytes has spent: the bytes it holds
// (counted while they live), the work it has done (that of an earlier
// reading of the same file included), each against the file's budget; and
// the nesting, against the interpreter's recursion limit.  Each passing is
// a refusal.
class Budget {
public:
    Budget(std::int64_t size, long depth_limit, std::uint64_t work_before)
        : size_(size), depth_limit_(depth_limit), work_(work_before),
          work_budget_(add_saturated(mul_saturated(kWorkPerByte, static_cast<std::uint64_t>(size)), kWorkFloor)),
          held_budget_(add_saturated(mul_saturated(kHeldPerByte, static_cast<std::uint64_t>(size)), kHeldFloor)) {}

    void hold(std::uint64_t n) {
        held_ = add_saturated(held_, n);
        if (held_ > held_budget_) throw Refusal{too_much_memory(size_)};
    }
    void let_go(std::uint64_t n) { held_ = held_ > n ? held_ - n : 0; }
    void work(std::uint64_t n) {
        work_ = add_saturated(work_, n);
        if (work_ > work_budget_)
            refuse("har\xc3\xad" "a calcular hashes, comparaciones y conversiones por m\xc3\xa1s de %lu unidades "
                   "por cada uno de sus %lld bytes",
                   static_cast<unsigned long>(kWorkPerByte), static_cast<long long>(size_));
    }
    void deep(std::uint64_t depth) const {
        if (depth > static_cast<std::uint64_t>(depth_limit_))
            refuse("anida datos a m\xc3\xa1s de %ld niveles (el l\xc3\xadmite de recursi\xc3\xb3n del int\xc3\xa9rprete)",
                   depth_limit_);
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
    // blocks of 512 bytes, none moved (a growing vector holds its old
    // buffer and the new one at once).  `counted`: the items counted so far,
    // half as many more each time, with what the heap adds to each block and
    // the block's place in the map of blocks.
    template <class T>
    void room(std::deque<T>& v, std::size_t& counted) {
        if (v.size() < counted) return;
        const std::size_t more = counted < 64 ? 64 : counted / 2;
        const std::uint64_t bytes = static_cast<std::uint64_t>(more) * sizeof(T);
        hold(bytes + (bytes / 512 + 1) * (heap_block(512) - 512 + sizeof(void*)));
        counted += more;
    }

    long depth_limit() const { return depth_limit_; }
    std::uint64_t work_done() const { return work_; }

private:
    std::int64_t size_;
    long depth_limit_;
    std::uint64_t work_;
    std::uint64_t work_budget_;
    std::uint64_t held_ = 0;
    std::uint64_t held_budget_;
};

// The allocator of the reader's own tables: each block (a table's bucket
// array, one entry) is held while it lives, so that a table that grows
// counts its old and new arrays while both are there.
template <class T>
struct Counted {
    using value_type = T;
    Budget* budget;
    explicit Counted(Budget* b) noexcept : budget(b) {}
    template <class U>
    Counted(const Counted<U>& other) noexcept : budget(other.budget) {}
    T* allocate(std::size_t n) {
        budget->hold(heap_block(static_cast<std::uint64_t>(n) * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        std::allocator<T>().deallocate(p, n);
        budget->let_go(heap_block(static_cast<std::uint64_t>(n) * sizeof(T)));
    }
};
template <class T, class U>
bool operator==(const Counted<T>& a, const Counted<U>& b) {
    return a.budget == b.budget;
}
template <class T, class U>
bool operator!=(const Counted<T>& a, const Counted<U>& b) {
    return a.budget != b.budget;
}

}  // namespace reading
}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_COSTS_H
