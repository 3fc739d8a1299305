// What the interpreter's objects take in memory (see qs/object_memory.h).
//
// Measured on 64-bit Linux and on a 32-bit Linux interpreter with 16-bit
// unicode (the spacing of consecutive blocks and their offsets in a pool, and
// glibc's count of the bytes in use, over thousands of blocks of each size):
//   - PyObject_Malloc: size classes of 16 bytes on 64 bits, 8 on 32; the
//     first block of a pool 48 bytes into it on 64 bits, 32 on 32; requests
//     above 512 bytes are malloc's;
//   - malloc: 32 bytes for 0 to 24 bytes, 48 for 25 to 40, n + 8 rounded
//     to 16 beyond (64 bits); 16 bytes for 0 to 12, 32 for 13 to 28, n + 4
//     rounded to 16 beyond (32 bits).
// The Windows heap is not on this machine: its figures are those of its
// 32-bit block header (8 bytes, the granularity of its blocks).
#include "qs/object_memory.h"

#include <longintrepr.h>

#include <cmath>

namespace qs {

namespace {

// ------------------------------------------------------------ the C heap
#ifdef _WIN32
// The C runtime's malloc is HeapAlloc: each block begins with a header of
// two pointers, and its size is a multiple of that header (a request of 0
// bytes takes 1).
constexpr double kHeapHeader = 2 * sizeof(void*);
constexpr double kHeapGranularity = 2 * sizeof(void*);
constexpr double kHeapSmallest = kHeapHeader + kHeapGranularity;
#else
// glibc: a chunk is its size word and the request, rounded to 16 bytes
// (its alignment on x86, 32- and 64-bit alike), and at least four words
// (its free-list links when free) rounded so.
constexpr double kHeapHeader = sizeof(std::size_t);
constexpr double kHeapGranularity = 16;
constexpr double kHeapSmallest = (4 * sizeof(std::size_t) + 15) / 16 * 16;
#endif

// ------------------------------------------------ the small-object allocator
// Requests of 1 to 512 bytes are served from pools of 4 KiB, each of blocks
// of one size class; the rest (0 bytes included) go to malloc.
constexpr std::size_t kSmallLimit = 512;
constexpr std::size_t kAlignment = sizeof(void*) > 4 ? 16 : 8;
constexpr std::size_t kPoolBytes = 4096;
// The header that begins each pool (obmalloc.c's pool_header), rounded to
// the alignment.
struct PoolHeader {
    union {
        unsigned char* padding;
        unsigned count;
    } ref;
    unsigned char* freeblock;
    PoolHeader* nextpool;
    PoolHeader* prevpool;
    unsigned arenaindex;
    unsigned szidx;
    unsigned nextoffset;
    unsigned maxnextoffset;
};
constexpr std::size_t kPoolHeader = (sizeof(PoolHeader) + kAlignment - 1) / kAlignment * kAlignment;

// What a pool takes of its arena (256 KiB, 64 pools).  Linux maps each arena
// apart, aligned to a page: 64 whole pools.  The Windows interpreter takes
// its arenas from malloc, whose blocks are not aligned to a pool: the first
// pool starts at the next pool boundary, and 63 fit.
constexpr std::size_t kArenaBytes = 256 << 10;
double pool_share() {
#ifdef _WIN32
    static const double share = heap_block(kArenaBytes) / (kArenaBytes / kPoolBytes - 1);
    return share;
#else
    return static_cast<double>(kPoolBytes);
#endif
}

std::size_t size_class(std::size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

// The collector's header before each tracked object: three words in a union
// with a long double.  The Windows interpreter is built with MSVC, whose
// long double is a double (16 bytes on 32 bits; this compiler's long double
// may be another size).
#ifdef _WIN32
union MsvcGcHead {
    struct {
        void* next;
        void* previous;
        Py_ssize_t references;
    } gc;
    double dummy;
};
constexpr std::size_t kGcHead = sizeof(MsvcGcHead);
static_assert(sizeof(void*) != 4 || kGcHead == 16, "MSVC's 32-bit collector header: 12 bytes, aligned to a double");
#else
constexpr std::size_t kGcHead = sizeof(PyGC_Head);
#endif

// Ints and floats come from blocks of 1,000 bytes less 8 (intobject.c,
// floatobject.c): a link to the next block, then as many objects as fit.
template <class Object>
double block_share() {
    constexpr std::size_t kCount = (1000 - 8) / sizeof(Object);
    struct Block {
        void* next;
        Object objects[kCount];
    };
    return heap_block(sizeof(Block)) / kCount;
}

}  // namespace

double heap_block(std::size_t n) {
    const double block = std::ceil((static_cast<double>(n) + kHeapHeader) / kHeapGranularity) * kHeapGranularity;
    return block < kHeapSmallest ? kHeapSmallest : block;
}

double small_block(std::size_t n) {
    if (n == 0 || n > kSmallLimit) return heap_block(n);
    const std::size_t blocks = (kPoolBytes - kPoolHeader) / size_class(n);
    return pool_share() / static_cast<double>(blocks);
}

double resized_small_block(std::size_t first, std::size_t now) {
    if (first == 0 || first > kSmallLimit) return heap_block(now);
    const std::size_t size = size_class(first);
    if (now <= size && 4 * now > 3 * size) return small_block(first);
    return small_block(now);
}

double int_bytes() {
    static const double share = block_share<PyIntObject>();
    return share;
}

double float_bytes() {
    static const double share = block_share<PyFloatObject>();
    return share;
}

double decimal_long_bytes(Py_ssize_t digits) {
    // log2(10) bits a decimal digit, PyLong_SHIFT bits a long digit.
    const double long_digits = std::floor(static_cast<double>(digits) * 3.3219280948873623 / PyLong_SHIFT + 1);
    return small_block(offsetof(PyLongObject, ob_digit) + static_cast<std::size_t>(long_digits) * sizeof(digit));
}

double string_bytes(Py_ssize_t n) {
    return small_block(offsetof(PyStringObject, ob_sval) + 1 + static_cast<std::size_t>(n));
}

double unicode_bytes(Py_ssize_t units, Py_ssize_t first_units) {
    const std::size_t unit = sizeof(Py_UNICODE);
    return small_block(sizeof(PyUnicodeObject)) +
           resized_small_block((static_cast<std::size_t>(first_units) + 1) * unit,
                               (static_cast<std::size_t>(units) + 1) * unit);
}

double tuple_bytes(Py_ssize_t items) {
    return small_block(sizeof(PyTupleObject) + (static_cast<std::size_t>(items) - 1) * sizeof(PyObject*) + kGcHead);
}

double list_bytes() { return small_block(sizeof(PyListObject) + kGcHead); }

double list_items_bytes(Py_ssize_t allocated) {
    return allocated > 0 ? heap_block(static_cast<std::size_t>(allocated) * sizeof(PyObject*)) : 0;
}

double dict_bytes() { return small_block(sizeof(PyDictObject) + kGcHead); }

double dict_table_bytes(Py_ssize_t slots) {
    return slots > PyDict_MINSIZE ? heap_block(static_cast<std::size_t>(slots) * sizeof(PyDictEntry)) : 0;
}

double set_table_bytes(Py_ssize_t slots) {
    return slots > PySet_MINSIZE ? heap_block(static_cast<std::size_t>(slots) * sizeof(setentry)) : 0;
}

TableSlots grown_table(Py_ssize_t used) {
    TableSlots t{PyDict_MINSIZE, PyDict_MINSIZE};
    for (;;) {
        const Py_ssize_t full = (2 * t.now + 2) / 3;  // the key that fills two thirds
        if (used < full) return t;
        const Py_ssize_t wanted = (full > 50000 ? 2 : 4) * full;
        t.before = t.now;
        while (t.now <= wanted) t.now <<= 1;
    }
}

double object_bytes(PyObject* o) {
    if (PyInt_CheckExact(o)) return int_bytes();
    if (PyFloat_CheckExact(o)) return float_bytes();
    if (PyUnicode_CheckExact(o)) return unicode_bytes(PyUnicode_GET_SIZE(o), PyUnicode_GET_SIZE(o));
    if (PyList_CheckExact(o)) return list_bytes() + list_items_bytes(reinterpret_cast<PyListObject*>(o)->allocated);
    if (PyDict_CheckExact(o)) return dict_bytes() + dict_table_bytes(reinterpret_cast<PyDictObject*>(o)->ma_mask + 1);
    PyTypeObject* t = Py_TYPE(o);
    std::size_t n = static_cast<std::size_t>(t->tp_basicsize);
    if (t->tp_itemsize) {
        const Py_ssize_t items = Py_SIZE(o) < 0 ? -Py_SIZE(o) : Py_SIZE(o);
        n += static_cast<std::size_t>(items) * static_cast<std::size_t>(t->tp_itemsize);
    }
    if (PyObject_IS_GC(o)) n += kGcHead;
    double own = 0;  // a buffer of its own, from malloc
    if (PyAnySet_CheckExact(o)) {
        own = set_table_bytes(reinterpret_cast<PySetObject*>(o)->mask + 1);
    } else if (PyByteArray_CheckExact(o)) {
        const Py_ssize_t alloc = reinterpret_cast<PyByteArrayObject*>(o)->ob_alloc;
        if (alloc > 0) own = heap_block(static_cast<std::size_t>(alloc));
    }
    return small_block(n) + own;
}

}  // namespace qs
