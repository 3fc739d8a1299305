// The cost model's figures that only its own functions use: a Decimal's
// hash, a set's tables while it grows, an OrderedDict's key, the refusal of
// memory (see costs.h).
#include "costs.h"

#include <cstdio>

namespace materialsstore {
namespace reading {

namespace {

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

}  // namespace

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

// The most bytes of tables that a set takes while `n` distinct elements are
// added one by one: its last growth, when the old table and the new one
// are both held.
std::uint64_t set_tables_peak(std::uint64_t n) {
    const qs::TableSlots t = qs::grown_table(static_cast<Py_ssize_t>(n));
    return whole_bytes(qs::set_table_bytes(t.now) + qs::set_table_bytes(t.before));
}

std::uint64_t ordered_dict_key_bytes() {
    static const std::uint64_t bytes =
        whole_bytes(qs::list_bytes() + qs::list_items_bytes(3)) + 2 * 8 * sizeof(PyDictEntry);
    return bytes;
}

// The bytes the reader holds, within the file's budget.
std::string too_much_memory(std::int64_t size) {
    char what[200];
    std::snprintf(what, sizeof what, "har\xc3\xad" "a guardar al lector m\xc3\xa1s de %lu veces sus %lld bytes (y 1 MB)",
                  static_cast<unsigned long>(kHeldPerByte), static_cast<long long>(size));
    return what;
}

}  // namespace reading
}  // namespace materialsstore
