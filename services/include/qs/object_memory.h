// What the interpreter's objects take in memory, on the platform this is
// built for: the sizes of its objects from its own headers, the blocks its
// small-object allocator carves out of pools, and the blocks of the C
// library's heap (glibc on Linux, the C runtime's heap on Windows).  The two
// checks that refuse data before the interpreter builds it count with it:
// the JSON check of downloads (qs/json_budget.h) and the reader of the local
// data files.  The limits the two share are stated here too.
//
// Sizes are in bytes, the mean share of a block where blocks share a pool or
// a larger block (so a fraction).
#ifndef QS_OBJECT_MEMORY_H
#define QS_OBJECT_MEMORY_H

#include "qm/qm.h"

#include <cstddef>

namespace qs {

// ------------------------------------------------------------ shared limits
// Digits of a number written as text, in a JSON reply or a data file (an
// integer, a Decimal's coefficient): later interpreters refuse text to integer
// conversions beyond this, since the conversion takes quadratic time.
constexpr Py_ssize_t kMaxNumberDigits = 4300;

// ------------------------------------------------------------ the allocators
// A block of `n` bytes from the small-object allocator (PyObject_Malloc):
// up to 512 bytes, its size class (a multiple of 16 bytes with 64-bit
// pointers, 8 with 32-bit ones) and its share of the 4 KiB pool that holds
// blocks of that class (the pool's header holds none, nor its tail too
// short for one) and of the pool's arena; larger requests are heap blocks.
double small_block(std::size_t n);

// What a block from PyObject_Malloc of `first` bytes takes once
// PyObject_Realloc made it `now` bytes: a small block that shrinks keeps its
// size class while `now` is above three quarters of it, else moves to a block
// of `now` bytes; a heap block is resized in place.
double resized_small_block(std::size_t first, std::size_t now);

// A block of `n` bytes from the C library's heap (malloc; PyMem_Malloc is
// malloc): a header and a rounding.  Linux (glibc): a header of one size_t,
// the whole rounded to 16 bytes, 4 size_t at least (measured on 64 and 32
// bits).  Windows (the C runtime's heap, HeapAlloc): a header of two
// pointers, the whole rounded to two pointers (8 and 8 bytes on 32 bits).
double heap_block(std::size_t n);

// ------------------------------------------------------------ the objects
// An int, a float: taken from blocks of about 1,000 bytes from the heap,
// each a link and as many objects as fit; the share of one.
double int_bytes();
double float_bytes();
// A long of at most `digits` decimal digits.
double decimal_long_bytes(Py_ssize_t digits);
// A byte text of `n` bytes.
double string_bytes(Py_ssize_t n);
// A unicode text of `units` code units whose buffer was made for
// `first_units` and then resized (a decoder sizes it by its input).
double unicode_bytes(Py_ssize_t units, Py_ssize_t first_units);
// A tuple of `items` items (one or more).
double tuple_bytes(Py_ssize_t items);
// A list without its items, its array of `allocated` item slots.
double list_bytes();
double list_items_bytes(Py_ssize_t allocated);
// A dictionary without a table of its own (it holds PyDict_MINSIZE slots),
// its table of `slots` slots when larger.
double dict_bytes();
double dict_table_bytes(Py_ssize_t slots);
// A set's table of `slots` slots (none of its own up to PySet_MINSIZE).
double set_table_bytes(Py_ssize_t slots);

// The table of a dictionary or set that `used` keys were added to one by
// one, as it grows (to the power of two above four times its keys, twice
// past 50,000, each time two thirds of it are filled): its slots, and those
// of the table before its last growth (PyDict_MINSIZE when it never grew:
// the table inside the object), which the growth held at once.
struct TableSlots {
    Py_ssize_t now;
    Py_ssize_t before;
};
TableSlots grown_table(Py_ssize_t used);

// What an object takes: itself and the buffer it owns (a list's items, a
// dictionary's or set's table, a unicode text's code units, a bytearray's
// bytes); its size and items as they are now.
double object_bytes(PyObject* o);

}  // namespace qs

#endif  // QS_OBJECT_MEMORY_H
