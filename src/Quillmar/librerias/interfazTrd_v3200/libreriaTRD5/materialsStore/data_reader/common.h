// What every part of the data-file reader shares: how a reading stops, and
// the arithmetic of its counts.  No concern of its own: the cost model
// (costs.h), the equal hashes (equal_hashes.h), the reader of the opcodes
// (reader.h) and the bounds of the nesting (nesting.h) speak through it.
#ifndef MATERIALSSTORE_DATA_READER_COMMON_H
#define MATERIALSSTORE_DATA_READER_COMMON_H

#include "qm/qm.h"

#include <cstdint>
#include <string>

namespace materialsstore {
namespace reading {

// Why the reading stops: the file does what no writer writes, or asks too
// much (Refusal: `why` is a Spanish phrase), or the stream is broken
// (Fault: the pickle module tells how; `ended` where the stream ended
// inside the opcode).  read_data_stream turns them into its Outcome.
struct Refusal {
    std::string why;
};
struct Fault {
    bool ended;
};

// A refusal, its text written as printf writes it (400 bytes at most).
[[noreturn]] void refuse(const char* fmt, ...);

// A Python error that the data caused (a conversion, a hash) is cleared;
// one of the interpreter itself (memory, an interruption) is thrown as
// qm::Error.
inline void clear_data_error() {
    if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError)) qm::fail();
    PyErr_Clear();
}

// Counts that stop at their largest value instead of wrapping.
inline std::uint64_t add_saturated(std::uint64_t a, std::uint64_t b) {
    return a > ~0ULL - b ? ~0ULL : a + b;
}
inline std::uint64_t mul_saturated(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > ~0ULL / b ? ~0ULL : a * b;
}
inline std::uint32_t narrowed(std::uint64_t n) {
    return n > 0xffffffffULL ? 0xffffffffU : static_cast<std::uint32_t>(n);
}

// A 64-bit mix of all the bits of `x` into each.
inline std::uint64_t mixed(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace reading
}  // namespace materialsstore

#endif  // MATERIALSSTORE_DATA_READER_COMMON_H
